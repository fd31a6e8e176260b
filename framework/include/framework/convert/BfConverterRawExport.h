#pragma once
// BfConverterRawExport: the full-size export of a RAW image in one step.
// It develops the whole full-size level of the document's RAW file the way
// the RAW converter (BfConverter_RawQmt_To_Moriva) does, with the engine's
// new kernels, but on the engine's export form
// (vize_moriva::ParallelDeveloper::developTiles): each thread develops its
// tiles into tile-sized planes of its own, and every developed tile goes
// at once through the output converter of the destination's type (the one
// the converter factory chooses after an engine pixmap, without turning or
// histogram) into the destination pixmap. The engine's full-size result
// and work planes are never made, and the developed tiles the document's
// view relies on are left as they are; the bytes written are those of the
// chain RAW data -> engine result -> destination.
//
// prepare takes a copy of the image's settings and the "UseSIMD" switch of
// the configuration; the parameters are not read. convert takes the
// destination tile's pixmap (a full-size RGB pixmap of the RAW level's
// size, the source tile is not read) and answers 0 when every pixel was
// written, all its tiles then marked done; 0x8402 when the destination
// pixmap is gone; 0x8401 when memory runs out; 0x8000 without settings or
// RAW file, when the output converter cannot be made or fails, when a tile
// fails to develop, or when the conversion was cancelled (the destination's
// tiles then stay as they were, not done). On the way it posts the share of
// the tiles written, below 100 %, as the document's progress (a
// BfNotificationProgress of code bfNotificationUpdateRect, as the
// controller tells a conversion's progress).
//
// Threads: convert runs on one worker and develops on one thread per
// processor; cancel comes from any thread and stops the develop after the
// tiles in hand.

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/XpSharedPtr.h"
#include "framework/BfConverter.h"

namespace vize_moriva {
class UserAdjuster;
}

class BfConverterRawExport : public BfConverter {
public:
    // threadCount below 1: one thread per processor.
    explicit BfConverterRawExport(int32_t threadCount = 0);
    ~BfConverterRawExport() override;

    XpResult prepare(XpSharedPtr<BfDocument> document, int32_t imageIndex, const void* parameters) override;
    XpResult convert(XpSharedPtr<BfDocument> document, XpSharedPtr<BfTile> source,
                     XpSharedPtr<BfTile> destination) override;
    // Stops a running convert; 0.
    XpResult cancel() override;

    bool hasAdjuster() const { return m_adjuster != nullptr; }

private:
    const int32_t m_threadCount;
    std::unique_ptr<vize_moriva::UserAdjuster> m_adjuster;
    bool m_useSimd = false;
    int32_t m_imageIndex = 0;
    std::atomic<bool> m_cancelled{false};
};
