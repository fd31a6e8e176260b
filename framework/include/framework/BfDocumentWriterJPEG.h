#pragma once
// BfDocumentWriterJPEG: saves a document as a JPEG file (see
// BfDocumentWriter) from an 8-bit RGB full-size development.

#include "framework/BfDocumentWriter.h"
#include "imaging/XpImageIoJpeg.h"

class BfDocumentWriterImplJPEG final : public BfDocumentWriterImpl {
public:
    // The image writer marks Adobe RGB output for colour space 2, writes at
    // the quality (1 to 100) and names the program as its software.
    BfDocumentWriterImplJPEG(bool refresh, int32_t colorSpace, int32_t areaMode, int32_t quality);

    int32_t pixmapType() const override;
    XpResult write(const BfPixmap& pixmap, const XpSharedPtr<XpTiffTagManager>& tags, XpFile& file,
                   const XpRect& crop, bool removeFrameTag) override;
    XpSharedPtr<XpTiffTagManager> readTagManager(const XpString& path) override;

    const XpImageIoJpeg& imageWriter() const { return m_jpeg; }

private:
    XpImageIoJpeg m_jpeg;
};

class BfDocumentWriterJPEG final : public BfDocumentWriter {
public:
    BfDocumentWriterJPEG(bool refresh, int32_t colorSpace, int32_t areaMode, int32_t quality);
};
