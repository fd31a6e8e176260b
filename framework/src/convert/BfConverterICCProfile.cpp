/*
 * Transforms a tile's pixels in place from the image's colour space to a destination profile.
 * prepare has to run first: it finds the source profile through the colour space of the image's
 * best pixmap and sets both profiles in the colour manager. convert then applies the transform to
 * the tile, or leaves the pixels alone and still returns XP_OK when no transform exists.
 */
#include "framework/convert/BfConverterICCProfile.h"

#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "framework/BfDocument.h"
#include "framework/BfImage.h"
#include "framework/BfTile.h"
#include "imaging/XpCmmManager.h"
#include "imaging/XpColorSpace.h"
#include "BfConvertPixels.h"

BfConverterICCProfile::BfConverterICCProfile() : m_cmm(new XpCmmManager) {}

BfConverterICCProfile::BfConverterICCProfile(const XpString& profileFolder)
    : m_profileFolder(profileFolder), m_cmm(new XpCmmManager)
{
}

BfConverterICCProfile::~BfConverterICCProfile() = default;

XpString BfConverterICCProfile::sourceProfileName(int32_t colorSpace)
{
    return xpColorSpaceProfileFileName(colorSpace);
}

XpResult BfConverterICCProfile::prepare(XpSharedPtr<BfDocument> document, int32_t imageIndex, const void* parameters)
{
    if (!parameters)
        return XP_E_MISSING_OBJECT;
    if (!document)
        return XP_E_COLOR_TRANSLATION;
    // The caller has to pass a null-terminated char16_t string; the cast from void checks nothing.
    const XpString destination(static_cast<const char16_t*>(parameters));
    // Without a full-size pixmap the image's colour space is not known yet.
    const XpSharedPtr<BfPixmap> best = document->image(imageIndex).bestPixmap(BfImage::kLevelFull);
    const XpString name = best ? sourceProfileName(best->colorSpace()) : XpString();
    if (name.IsEmpty())
        return XP_E_COLOR_TRANSLATION;

    XpString path;
    // Without a profile folder the name is resolved relative to the program. With one, the file
    // has to exist there, otherwise path stays empty.
    if (m_profileFolder.IsEmpty()) {
        path = xpGetProgramRelativePath(name);
    } else {
        const XpString candidate = m_profileFolder + XpString(u"/") + name;
        if (XpFileOperation::FileExists(candidate))
            path = candidate;
    }
    // An empty path skips SetProfiles and prepare still returns XP_OK, so hasTransform is the way
    // to learn whether pixels will change.
    if (!path.IsEmpty())
        m_cmm->SetProfiles(path, destination);
    return XP_OK;
}

XpString BfConverterICCProfile::sourceProfilePath() const
{
    return m_cmm->HasTransform() ? m_cmm->GetSourceProfile() : XpString();
}

bool BfConverterICCProfile::hasTransform() const
{
    return m_cmm->HasTransform();
}

XpResult BfConverterICCProfile::convert(XpSharedPtr<BfDocument> document, XpSharedPtr<BfTile> source,
                                        XpSharedPtr<BfTile>)
{
    const XpSharedPtr<BfPixmap> pixmap = bf_convert_pixels::inPlacePixmap(document, source);
    if (!pixmap)
        return XP_E_MISSING_OBJECT;
    XpRect r;
    r.Intersect(source->rect(), document->image(0).pixmapRect(pixmap->type(), pixmap->level()));
    // TransformRect takes a corner and a size: columns 10..30 are passed as 10 and 20.
    if (!r.IsEmpty() && pixmap->pixels() && m_cmm->HasTransform())
        m_cmm->TransformRect(*pixmap->pixels(), r.left, r.top, r.Width(), r.Height());
    return XP_OK;
}
