/*
 * Writes a rendered RGB pixmap as a TIFF with 8 or 16 bits per sample. The depth is settled once
 * in the constructor, and both pixmapType() and write() follow it, so the kind of pixmap asked for
 * is the kind the template helper casts to. Tags are read through the same m_tiff object.
 */
#include "framework/BfDocumentWriterTIFF.h"

#include "base/XpFile.h"
#include "base/XpMemoryFile.h"
#include "framework/BfApplication.h"
#include "framework/BfPixmap.h"

namespace {

int32_t supportedBits(int32_t bitsPerSample)
{
    // Any depth other than 16 falls back to 8, so 12 or 0 gives 8.
    return bitsPerSample == 16 ? 16 : 8;
}

template <class Pixels>
XpResult writeAs(XpImageIoTiff& tiff, const BfPixmap& pixmap, const XpSharedPtr<XpTiffTagManager>& tags,
                 XpFile& file, XpImageIoProgressCallback* progress, const XpRect& crop, int32_t rotation,
                 XpAbstractFile* profile)
{
    // A pixmap with no pixels or of the other depth gives null here and is refused.
    const auto* pixels = dynamic_cast<const Pixels*>(pixmap.pixels());
    if (!pixels)
        return XP_E_INVALID_ARG;
    return tiff.WriteImage(*pixels, tags, file, progress, crop, rotation, profile);
}

} // namespace

// m_tiff is built from m_bitsPerSample, so that member must stay declared before m_tiff: members
// are initialised in declaration order.
BfDocumentWriterImplTIFF::BfDocumentWriterImplTIFF(bool refresh, int32_t colorSpace, int32_t areaMode,
                                                   int32_t bitsPerSample)
    : BfDocumentWriterImpl(refresh, colorSpace, areaMode),
      m_bitsPerSample(supportedBits(bitsPerSample)),
      m_tiff(colorSpace == 2, m_bitsPerSample, bfApplicationName())
{
}

int32_t BfDocumentWriterImplTIFF::pixmapType() const
{
    return m_bitsPerSample == 16 ? BfPixmap::kTypeRgb16 : BfPixmap::kTypeRgb8;
}

XpResult BfDocumentWriterImplTIFF::write(const BfPixmap& pixmap, const XpSharedPtr<XpTiffTagManager>& tags,
                                         XpFile& file, const XpRect& crop, bool /*removeFrameTag*/)
{
    const std::unique_ptr<XpMemoryFile> profile = embeddedProfile();
    if (m_bitsPerSample == 16)
        return writeAs<XpPixmapRgb16>(m_tiff, pixmap, tags, file, this, crop, documentOrientation(), profile.get());
    return writeAs<XpPixmapRgb8>(m_tiff, pixmap, tags, file, this, crop, documentOrientation(), profile.get());
}

XpSharedPtr<XpTiffTagManager> BfDocumentWriterImplTIFF::readTagManager(const XpString& path)
{
    return m_tiff.ReadTagManager(path);
}

BfDocumentWriterTIFF::BfDocumentWriterTIFF(bool refresh, int32_t colorSpace, int32_t areaMode, int32_t bitsPerSample)
    : BfDocumentWriter(new BfDocumentWriterImplTIFF(refresh, colorSpace, areaMode, bitsPerSample))
{
}
