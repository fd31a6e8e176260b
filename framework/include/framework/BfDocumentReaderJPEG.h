#pragma once
// BfDocumentReaderJPEG: reads a JPEG document (see BfDocumentReader).
//
// The image is decoded three times through the decoder's scaling, each time
// straight into the level's engine planes: whole into level 3, and at 1/r
// and 1/2r into levels 1 and 0, where r = 1 for an image narrower than 1280
// pixels, 2 below 1920, else 4. An opener that shows the picture smaller
// (setReadLimits) gets level 3 at the reduced size that covers what it
// shows, and the other levels reduced from that. The pixels are
// stored as they are in the file (neither turned nor colour-converted): the
// document's orientation and colour space say how to show them.
//
// A full size of more than unreadFullSizePixels is not read at the open:
// level 3 is an engine pixmap of that size whose memory is not touched and
// whose tiles are not done, and readFullSize reads it when a conversion
// first needs it (a view zoomed past the smaller levels, an export, a
// print). A picture far larger than the screen then costs, while it is
// shown whole, what its smaller levels hold; shown at 100 %, its 8-bit rows
// and the tiles around the part in view.

#include <atomic>
#include <cstdint>

#include "framework/BfDocumentReader.h"
#include "imaging/XpImageIoJpeg.h"

class BfDocumentReaderJPEG final : public BfDocumentReader {
public:
    BfDocumentReaderJPEG();
    ~BfDocumentReaderJPEG() override;

    // The reductions of levels 3, 1 and 0 for an image w pixels wide.
    static void levelReductions(int32_t width, int32_t (&reductions)[3]);
    // The eighths at which level 3 of a picture stored at `stored` is read
    // for an opener that shows it at `cover` (in stored orientation) and
    // keeps at most maxPixels ((0, 0) and 0: no limit).
    static int32_t fullEighths(const XpSize& stored, const XpSize& cover, uint64_t maxPixels);

    // The full size beyond which level 3 is left unread at the open: 100
    // megapixels, whose working planes and display take 1 GB.
    static constexpr uint64_t kUnreadFullSizePixels = 100'000'000;
    static uint64_t unreadFullSizePixels();
    // For tests: another limit, for documents opened from now on.
    static void setUnreadFullSizePixels(uint64_t pixels);

    // What the full size is read for: a conversion of the whole level (an
    // export, a print), or a window that shows a part of it.
    enum class FullSizeUse { Whole, InView };
    // Reads the full size that the open of the JPEG document left unread;
    // 0 at once when nothing is left to read. For the whole level, straight
    // into its engine planes, every tile then done (or, when a window read
    // it before, widened from the rows the window read, band after band,
    // the rows then let go). For a window, into the document's
    // fullSizeBands, whose tiles the conversion steps widen one by one
    // (BfFullSizeBands); 0 at once when they are held. One read runs at a
    // time; a second caller waits for it. Runs on a convert worker without
    // the document's locks (nothing reads a tile of the level before it is
    // done); stops once `cancelled` is set (0x8115), leaving the level
    // unread. 0x8600 when the file no longer holds the picture that was
    // opened.
    static XpResult readFullSize(const XpSharedPtr<BfDocument>& document, FullSizeUse use,
                                 const std::atomic<bool>& cancelled);

protected:
    XpResult read(XpImageIoProgressCallback* progress) override;

private:
    XpImageIoJpeg m_jpeg;
};
