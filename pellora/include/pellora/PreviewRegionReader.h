#pragma once
// PreviewRegionReader: reads the part of a large JPEG that a pane shows
// closer than its preview holds, on a worker thread of its own.
//
// A preview keeps a picture of more pixels than the preview reader's limit
// at a reduced size; a pane zoomed in further asks for the part it shows
// (with a margin for panning) at the decoded scale its zoom needs. Only the
// newest question is answered: one asked while another waits replaces it,
// and an answer for an older one is the asker's to drop (by its serial).
// The reader holds at most the region it is decoding.
//
// Threads: ask and the destructor on any one thread (the pane's); the
// answer runs on the worker and must not block on the asker.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "base/XpGeometry.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"

class XpPixmapBase;

namespace pellora {

struct PreviewRegion {
    XpString path;
    // The stored size of the picture, as the asker knows it: a file of
    // another size gives no pixels.
    XpSize pictureSize;
    // The decoded scale in eighths (1 to 8) and the part of the picture at
    // that scale.
    int32_t eighths = 8;
    XpRect rect;
    friend bool operator==(const PreviewRegion&, const PreviewRegion&) = default;
};

class PreviewRegionReader {
public:
    // serial: what ask returned. pixels: the region's pixels (BGRA, rect's
    // size), empty on failure with the reason in result.
    using Answer = std::function<void(uint64_t serial, const XpSharedPtr<XpPixmapBase>& pixels, XpResult result)>;

    explicit PreviewRegionReader(Answer answer);
    // Waits for the decode in progress to end (answered, but never again).
    ~PreviewRegionReader();
    PreviewRegionReader(const PreviewRegionReader&) = delete;
    PreviewRegionReader& operator=(const PreviewRegionReader&) = delete;

    // Asks for the region; a question still waiting is dropped. The serial
    // of this question (counting up from 1).
    uint64_t ask(const PreviewRegion& region);

    // The pixels of the region read at once on the calling thread: empty on
    // failure (result says why). A picture the file turns by its EXIF
    // orientation is refused (XP_E_NOT_SUPPORTED): its regions lie
    // elsewhere in the file.
    static XpSharedPtr<XpPixmapBase> read(const PreviewRegion& region, XpResult& result);

private:
    void run();

    const Answer m_answer;
    std::mutex m_lock;
    std::condition_variable m_wakeUp;
    std::optional<PreviewRegion> m_waiting;
    uint64_t m_serial = 0;
    bool m_stop = false;
    std::thread m_worker; // last: started when everything above is set
};

} // namespace pellora
