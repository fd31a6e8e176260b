/*
 * Runs a supplied read function on a worker thread and passes each outcome, with its serial, to
 * the answer callback on that same thread. There is one waiting slot: ask overwrites it and
 * cancels the decode under way, so the newest region wins. m_lock guards the slot, the serial and
 * the flags, while the atomic m_cancel can be polled during a read without it; read is a decoder
 * for JPEG files.
 */
#include "pellora/preview/PreviewRegionReader.h"

#include <memory>
#include <utility>

#include "base/XpFile.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpPixmap.h"

namespace pellora {

PreviewRegionReader::PreviewRegionReader(Answer answer, Read read) : m_answer(std::move(answer)), m_read(std::move(read))
{
    m_worker = std::thread([this]() { run(); });
}

// Blocks until the current read and its answer return, so the answer callback must not destroy the
// reader.
PreviewRegionReader::~PreviewRegionReader()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
        m_waiting.reset();
        m_cancel = true;
    }
    m_wakeUp.notify_all();
    m_worker.join();
}

uint64_t PreviewRegionReader::ask(const PreviewRegion& region)
{
    uint64_t serial = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_waiting = region;
        // If two more requests arrive while serial 1 decodes, 1 is answered as cancelled and 3 is
        // read next; 2 gets no answer.
        serial = ++m_serial;
        if (m_decoding)
            m_cancel = true;
    }
    m_wakeUp.notify_all();
    return serial;
}

void PreviewRegionReader::cancel()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_waiting.reset();
    if (m_decoding)
        m_cancel = true;
}

void PreviewRegionReader::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wakeUp.wait(lock, [this]() { return m_stop || m_waiting.has_value(); });
        if (m_stop)
            return;
        const PreviewRegion region = *m_waiting;
        // Taken under the same lock as the region, so the serial is that region's.
        const uint64_t serial = m_serial;
        m_waiting.reset();
        m_cancel = false;
        m_decoding = true;
        lock.unlock();
        XpResult result = XP_OK;
        XpSharedPtr<XpPixmapBase> pixels = m_read(region, result, m_cancel);
        // A cancel that comes as the read ends still discards its pixels.
        if (m_cancel) {
            pixels = XpSharedPtr<XpPixmapBase>();
            result = XP_E_IMAGE_CANCELLED;
        }
        m_answer(serial, pixels, result);
        lock.lock();
        m_decoding = false;
    }
}

XpSharedPtr<XpPixmapBase> PreviewRegionReader::read(const PreviewRegion& region, XpResult& result,
                                                    const std::atomic<bool>& cancel)
{
    XpFile file;
    if ((result = file.OpenPath(region.path, XP_FILE_READ, XP_SHARE_READ)) != XP_OK)
        return XpSharedPtr<XpPixmapBase>();
    XpImageIoJpeg jpeg;
    XpSize upright(0, 0);
    if ((result = jpeg.GetStoredSize(file, 0, upright, false)) != XP_OK)
        return XpSharedPtr<XpPixmapBase>();
    if (upright != region.pictureSize) {
        // Replaced underneath by another picture.
        result = XP_E_NOT_SUPPORTED;
        return XpSharedPtr<XpPixmapBase>();
    }
    std::unique_ptr<XpPixmapBgra> pixels = jpeg.ReadRegion(file, 0, region.rect, region.eighths, &cancel);
    result = jpeg.GetLastError();
    if (!pixels) {
        if (result == XP_OK)
            result = XP_E_FILE_DATA;
        return XpSharedPtr<XpPixmapBase>();
    }
    return XpSharedPtr<XpPixmapBase>(pixels.release());
}

} // namespace pellora
