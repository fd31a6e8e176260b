#pragma once
// BfDocumentReaderTIFF: reads a TIFF document (see BfDocumentReader).
//
// The image is decoded once as 16-bit RGB into level 3 (a file a few bytes
// short may be repaired with the user's consent); level 1 is it resampled to
// fit 640 x 640 (never enlarged), level 0 a third of level 1 (at least one
// pixel each way).

#include "base/XpGeometry.h"
#include "framework/BfDocumentReader.h"
#include "imaging/XpImageIoTiff.h"

class BfDocumentReaderTIFF final : public BfDocumentReader {
public:
    BfDocumentReaderTIFF();
    ~BfDocumentReaderTIFF() override;

    // The sizes of levels 1 and 0 of a w x h image.
    static void levelSizes(int32_t width, int32_t height, XpSize& preview, XpSize& small);

protected:
    XpResult read(XpImageIoProgressCallback* progress) override;

private:
    XpImageIoTiff m_tiff;
};
