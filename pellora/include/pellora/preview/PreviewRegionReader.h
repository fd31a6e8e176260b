#pragma once
// PreviewRegionReader: reads the part of a large JPEG that a pane shows
// closer than its preview holds, on a worker thread of its own.
//
// A preview keeps a picture of more pixels than the preview reader's limit
// at a reduced size; a pane zoomed in further asks for the part it shows
// (with a margin for panning) at the decoded scale its zoom needs. Only the
// newest question is answered: one asked while another waits replaces it,
// and an answer for an older one is the asker's to drop (by its serial).
// A question asked while another is decoded, and the destructor, stop that
// decode at its next batch of rows: it is answered as cancelled. The reader
// holds at most the region it is decoding.
//
// Threads: ask and the destructor on any one thread (the pane's); the
// answer runs on the worker and must not block on the asker.

#include <atomic>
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
    // The size of the upright picture (turned by its EXIF orientation), as
    // the asker knows it: a file of another size gives no pixels.
    XpSize pictureSize;
    // The decoded scale in eighths (1 to 8) and the part of the upright
    // picture at that scale.
    int32_t eighths = 8;
    XpRect rect;
    friend bool operator==(const PreviewRegion&, const PreviewRegion&) = default;
};

class PreviewRegionReader {
public:
    // serial: what ask returned. pixels: the region's pixels (BGRA, rect's
    // size), empty on failure with the reason in result (0x8607: cancelled).
    using Answer = std::function<void(uint64_t serial, const XpSharedPtr<XpPixmapBase>& pixels, XpResult result)>;
    // How a region is read on the worker: read, or a stand-in.
    using Read = std::function<XpSharedPtr<XpPixmapBase>(const PreviewRegion& region, XpResult& result,
                                                         const std::atomic<bool>& cancel)>;

    explicit PreviewRegionReader(Answer answer, Read read = &PreviewRegionReader::read);
    // Cancels the decode in progress and waits for it to stop at its next
    // batch of rows (answered as cancelled, but never again).
    ~PreviewRegionReader();
    PreviewRegionReader(const PreviewRegionReader&) = delete;
    PreviewRegionReader& operator=(const PreviewRegionReader&) = delete;

    // Asks for the region; a question still waiting is dropped, one being
    // decoded cancelled. The serial of this question (counting up from 1).
    uint64_t ask(const PreviewRegion& region);
    // Drops the question waiting and cancels the one being decoded: the
    // asker wants neither any more.
    void cancel();

    // The pixels of the region read at once on the calling thread, turned
    // upright as the preview is: empty on failure (result says why), or
    // once cancel is set (XP_E_IMAGE_CANCELLED).
    static XpSharedPtr<XpPixmapBase> read(const PreviewRegion& region, XpResult& result,
                                          const std::atomic<bool>& cancel);

private:
    void run();

    const Answer m_answer;
    const Read m_read;
    // Set to stop the decode in progress; cleared (the lock held) as the
    // worker takes a question.
    std::atomic<bool> m_cancel{false};
    std::mutex m_lock;
    std::condition_variable m_wakeUp;
    std::optional<PreviewRegion> m_waiting;
    uint64_t m_serial = 0;
    bool m_decoding = false;
    bool m_stop = false;
    std::thread m_worker; // last: started when everything above is set
};

} // namespace pellora
