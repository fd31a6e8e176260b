#pragma once
// BfDocumentWriterTIFF: saves a document as a TIFF file (see
// BfDocumentWriter) from a full-size development of 8 or 16 bits per
// sample.

#include "framework/BfDocumentWriter.h"
#include "imaging/XpImageIoTiff.h"

class BfDocumentWriterImplTIFF final : public BfDocumentWriterImpl {
public:
    // The image writer marks Adobe RGB output for colour space 2 and names
    // the program as its software; 16 bits per sample, any other value 8.
    BfDocumentWriterImplTIFF(bool refresh, int32_t colorSpace, int32_t areaMode, int32_t bitsPerSample);

    // 1 for 8 bits per sample, 2 for 16.
    int32_t pixmapType() const override;
    XpResult write(const BfPixmap& pixmap, const XpSharedPtr<XpTiffTagManager>& tags, XpFile& file,
                   const XpRect& crop, bool removeFrameTag) override;
    XpSharedPtr<XpTiffTagManager> readTagManager(const XpString& path) override;

    int32_t bitsPerSample() const { return m_bitsPerSample; }

private:
    const int32_t m_bitsPerSample;
    XpImageIoTiff m_tiff;
};

class BfDocumentWriterTIFF final : public BfDocumentWriter {
public:
    BfDocumentWriterTIFF(bool refresh, int32_t colorSpace, int32_t areaMode, int32_t bitsPerSample);
};
