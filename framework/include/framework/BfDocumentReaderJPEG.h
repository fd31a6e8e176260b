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

protected:
    XpResult read(XpImageIoProgressCallback* progress) override;

private:
    XpImageIoJpeg m_jpeg;
};
