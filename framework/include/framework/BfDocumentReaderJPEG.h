#pragma once
// BfDocumentReaderJPEG: reads a JPEG document (see BfDocumentReader).
//
// The image is decoded three times through the decoder's scaling: whole
// into level 3, and at 1/r and 1/2r into levels 1 and 0, where r = 1 for an
// image narrower than 1280 pixels, 2 below 1920, else 4. The pixels are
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

protected:
    XpResult read(XpImageIoProgressCallback* progress) override;

private:
    XpImageIoJpeg m_jpeg;
};
