/*
 * Turns a rendered 8-bit RGB pixmap into a JPEG through m_jpeg, and reads tag data through that
 * same object. The outer class only hands a new implementation to its base. The pixmap kind named
 * by pixmapType() is the one write() accepts.
 */
#include "framework/BfDocumentWriterJPEG.h"

#include "base/XpFile.h"
#include "base/XpMemoryFile.h"
#include "framework/BfApplication.h"
#include "framework/BfPixmap.h"

BfDocumentWriterImplJPEG::BfDocumentWriterImplJPEG(bool refresh, int32_t colorSpace, int32_t areaMode,
                                                   int32_t quality)
    : BfDocumentWriterImpl(refresh, colorSpace, areaMode), m_jpeg(colorSpace == 2, quality, bfApplicationName())
{
}

int32_t BfDocumentWriterImplJPEG::pixmapType() const
{
    return BfPixmap::kTypeRgb8;
}

XpResult BfDocumentWriterImplJPEG::write(const BfPixmap& pixmap, const XpSharedPtr<XpTiffTagManager>& tags,
                                         XpFile& file, const XpRect& crop, bool removeFrameTag)
{
    // The cast yields null for a missing pixel object as well as for another pixel kind, so both
    // stop here before the encoder is called.
    const auto* pixels = dynamic_cast<const XpPixmapRgb8*>(pixmap.pixels());
    if (!pixels)
        return XP_E_INVALID_ARG;
    const std::unique_ptr<XpMemoryFile> profile = embeddedProfile();
    return m_jpeg.WriteImage(*pixels, tags, file, this, crop, documentOrientation(), profile.get(), removeFrameTag);
}

XpSharedPtr<XpTiffTagManager> BfDocumentWriterImplJPEG::readTagManager(const XpString& path)
{
    return m_jpeg.ReadTagManager(path);
}

BfDocumentWriterJPEG::BfDocumentWriterJPEG(bool refresh, int32_t colorSpace, int32_t areaMode, int32_t quality)
    : BfDocumentWriter(new BfDocumentWriterImplJPEG(refresh, colorSpace, areaMode, quality))
{
}
