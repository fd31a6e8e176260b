#pragma once
// What a bus log gained since the last look: a marker posted now arrives
// after everything posted before it, so the entries up to the marker are
// complete without waiting for a guessed time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/XpTestLog.h"
#include "browser/XfApplication.h"
#include "browser/XfNotification.h"

namespace browsertest {

class PostedSince {
public:
    // `log` holds the code of every notification on the bus, as text.
    explicit PostedSince(const xpfixtures::Log& log) : m_log(log) {}

    std::vector<std::string> take()
    {
        const int32_t code = kFirstMarker + m_markersUsed++;
        const std::string marker = std::to_string(code);
        browser::postXfNotification(XpSharedPtr<BfNotification>(
            new browser::XfNotificationInternal({}, {}, code, {}, false, true)));
        EXPECT_TRUE(m_log.waitFor(marker));
        const auto entries = m_log.entries();
        std::vector<std::string> out;
        for (size_t i = m_consumed; i < entries.size(); ++i) {
            m_consumed = i + 1;
            if (entries[i] == marker)
                break;
            out.push_back(entries[i]);
        }
        return out;
    }

private:
    static constexpr int32_t kFirstMarker = 1000;
    const xpfixtures::Log& m_log;
    int32_t m_markersUsed = 0;
    size_t m_consumed = 0;
};

} // namespace browsertest
