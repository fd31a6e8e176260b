#pragma once
// Work shared among threads inside the engine's core.

#include <cstdint>
#include <vector>

#include "base/XpThread.h"

namespace vize_moriva {

// Runs body(k) for k = 0 .. count - 1, body(0) on the calling thread and
// the others on threads of their own; a thread that cannot be started
// runs its share on the caller's thread afterwards.
template <typename Body>
void runOnThreads(int32_t count, Body& body)
{
    struct Share {
        Body* body;
        int32_t index;
        static uint32_t run(void* argument)
        {
            auto* share = static_cast<Share*>(argument);
            (*share->body)(share->index);
            return 0;
        }
    };
    std::vector<Share> shares;
    for (int32_t k = 0; k < count; ++k)
        shares.push_back(Share{&body, k});
    std::vector<XpThread*> started(static_cast<size_t>(count), nullptr);
    for (int32_t k = 1; k < count; ++k)
        started[k] = XpThread::Create(&Share::run, &shares[k]);
    body(0);
    for (int32_t k = 1; k < count; ++k) {
        if (started[k])
            XpThread::Join(started[k]);
        else
            body(k);
    }
}

} // namespace vize_moriva
