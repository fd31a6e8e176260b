/*
 * Converts BGRA pixmaps in place from one colour profile to another, and finds the display's
 * profile and those installed in colour folders. The manager holds an open destination profile, a
 * source path and an intent; a change to one of them rebuilds the cached transform. Both transform
 * calls end in one routine that clips the rectangle and spreads its rows over parallel bands. A
 * destination profile must have been set first: without a transform, conversion returns
 * XP_E_COLOR_TRANSLATION.
 */
#include "imaging/XpCmmManager.h"

#include <algorithm>
#include <new>

#include "XpParallel.h"
#include "base/XpDir.h"
#include "base/XpFile.h"
#include "imaging/XpIccProfile.h"
#include "imaging/XpPixmap.h"
#include "platform/XpCms.h"
#include "platform/XpDesktopColor.h"

namespace {

// Rough cost of one pixel for the band splitter, in sample operations.
constexpr int64_t kWorkPerPixel = 16;
// Sub-folders below a colour folder that are still searched.
constexpr int32_t kMaxFolderDepth = 8;

// XP_INTENT_IMAGES has no case of its own and gets Perceptual through the default.
XpCmsIntent engineIntent(int32_t intent)
{
    switch (intent) {
    case XP_INTENT_BUSINESS:
        return XpCmsIntent::Saturation;
    case XP_INTENT_GRAPHICS:
        return XpCmsIntent::RelativeColorimetric;
    case XP_INTENT_ABS_COLORIMETRIC:
        return XpCmsIntent::AbsoluteColorimetric;
    default:
        return XpCmsIntent::Perceptual;
    }
}

bool isProfileName(const XpString& path)
{
    // The length test must come first, as it keeps path[n - 4] in range. Case is ignored for ASCII
    // letters, so ".ICM" matches.
    const int32_t n = path.GetLength();
    if (n < 4 || path[n - 4] != u'.')
        return false;
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    const char16_t a = lower(path[n - 3]), b = lower(path[n - 2]), c = lower(path[n - 1]);
    return a == u'i' && b == u'c' && (c == u'c' || c == u'm');
}

// Appends to paths, depth first; a folder that cannot be listed is skipped without an error. The
// starting folder has depth 0, and the limit also ends the descent if folders link back to
// themselves.
void collectProfiles(const XpString& folder, int32_t depth, std::vector<XpString>& paths)
{
    XpDir dir(folder);
    if (dir.FindFirst(XP_DIR_ALL, XpString()) != XP_OK)
        return;
    while (XpSharedPtr<XpAbstractFSObj> entry = dir.FindNext()) {
        if (entry->IsDirectory()) {
            if (depth < kMaxFolderDepth)
                collectProfiles(entry->GetPath(), depth + 1, paths);
        } else if (isProfileName(entry->GetPath())) {
            paths.push_back(entry->GetPath());
        }
    }
    dir.FindClose();
}

// The conversion steps 4 bytes per pixel and uses a BGRA8 transform, so other layouts must not get
// past this test.
bool isBgra32(const XpPlaneBase& plane)
{
    return plane.GetBitsPerPixel() == 32 && plane.GetBitsPerSample() == 8 && plane.GetSamplesPerPixel() == 4 &&
           plane.GetChannelMask() == (XP_CHANNEL_RED | XP_CHANNEL_GREEN | XP_CHANNEL_BLUE | XP_CHANNEL_ALPHA);
}

} // namespace

// --- Display and installed profiles ---------------------------------------------

std::pair<XpString, XpString> xpGetMonitorProfileName(uint64_t window)
{
    // Returns description and path in that order. If the file cannot be opened the path still
    // comes back with an empty description; if memory runs out both are empty.
    try {
        const XpString path = XpString::FromUtf8(xpDisplayProfilePath(window));
        XpString description;
        if (!path.IsEmpty()) {
            // ICC profiles store their numbers in big-endian order.
            XpFile file(path, XP_ORDER_BIG_ENDIAN);
            if (file.Open(XP_FILE_READ, XP_SHARE_READ) == XP_OK) {
                // A profile that fails to read part-way keeps the tags read
                // before; a missing "desc" tag gives the empty text.
                icc_profile profile;
                profile.read(file);
                description = profile.getTag(XpStringA("desc")).getTextDescription().getText().ToWide();
            }
        }
        return {description, path};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

XpResult xpGetInstalledColorProfiles(std::vector<XpString>& paths, const std::vector<XpString>& folders)
{
    paths.clear();
    try {
        for (const XpString& folder : folders)
            collectProfiles(folder, 0, paths);
        // Sorting makes the order independent of how the folders are listed. Duplicates stay, for
        // instance when a folder is given twice.
        std::sort(paths.begin(), paths.end());
    } catch (const std::bad_alloc&) {
        // A failed search leaves an empty list, not a partial one.
        paths.clear();
        return XP_E_OUT_OF_MEMORY;
    }
    return XP_OK;
}

XpResult xpGetInstalledColorProfiles(std::vector<XpString>& paths)
{
    paths.clear();
    std::vector<XpString> folders;
    try {
        for (const std::string& folder : xpColorProfileFolders())
            folders.push_back(XpString::FromUtf8(folder));
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
    return xpGetInstalledColorProfiles(paths, folders);
}

// --- XpCmmManager ------------------------------------------------------------

XpCmmManager::XpCmmManager() = default;

XpCmmManager::XpCmmManager(const XpString& sourcePath, const XpString& destinationPath)
{
    // With no destination yet, this call builds nothing; the transform comes from the next one.
    SetSourceProfile(sourcePath);
    SetDestinationProfile(destinationPath);
}

XpCmmManager::XpCmmManager(const XpString& sourcePath, const XpString& destinationPath, int32_t intent)
    : XpCmmManager(sourcePath, destinationPath)
{
    SetIntent(intent);
}

XpCmmManager::~XpCmmManager() = default;

void XpCmmManager::SetSourceProfile(const XpString& path)
{
    // Until this is set, sRGB is the source. The file itself is opened on each rebuild, so a bad
    // path shows up as a missing transform.
    m_sourceIsFile = true;
    m_sourcePath = path;
    RebuildTransform();
}

void XpCmmManager::SetDestinationProfile(const XpString& path)
{
    // The old profile goes first, so a failed open cannot leave it in use under the new path.
    m_destination.reset();
    m_destinationPath = path;
    try {
        m_destination = XpCmsProfile::OpenFile(path.ToUtf8());
    } catch (const std::bad_alloc&) {
        m_destination.reset();
    }
    RebuildTransform();
}

void XpCmmManager::SetProfiles(const XpString& sourcePath, const XpString& destinationPath)
{
    SetSourceProfile(sourcePath);
    SetDestinationProfile(destinationPath);
}

void XpCmmManager::SetIntent(int32_t intent)
{
    // An unknown intent is ignored, and the current intent and transform stay.
    if (intent != XP_INTENT_BUSINESS && intent != XP_INTENT_GRAPHICS && intent != XP_INTENT_IMAGES &&
        intent != XP_INTENT_ABS_COLORIMETRIC)
        return;
    m_intent = intent;
    RebuildTransform();
}

void XpCmmManager::RebuildTransform()
{
    // Dropped before anything can fail, so that a failed rebuild makes Convert report an error
    // instead of using outdated profiles.
    m_transform.reset();
    if (!m_destination)
        return;
    try {
        std::unique_ptr<XpCmsProfile> source =
            m_sourceIsFile ? XpCmsProfile::OpenFile(m_sourcePath.ToUtf8()) : XpCmsProfile::CreateSrgb();
        if (source)
            m_transform = XpCmsTransform::CreateBgra8(*source, *m_destination, engineIntent(m_intent));
    } catch (const std::bad_alloc&) {
        m_transform.reset();
    }
}

XpResult XpCmmManager::Transform(XpPixmapBase& pixmap)
{
    return Convert(pixmap, 0, 0, pixmap.GetWidth(), pixmap.GetHeight());
}

XpResult XpCmmManager::TransformRect(XpPixmapBase& pixmap, int32_t x, int32_t y, int32_t width, int32_t height)
{
    return Convert(pixmap, x, y, width, height);
}

XpResult XpCmmManager::Convert(XpPixmapBase& pixmap, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const XpPlaneBase* plane = pixmap.GetPlane(0);
    if (!m_transform || !plane || !plane->GetData() || pixmap.GetPlaneCount() != 1 || !isBgra32(*plane))
        return XP_E_COLOR_TRANSLATION;

    // Clip in 64 bits: x + width may pass the 32-bit range.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + std::max(width, 0), plane->GetWidth());
    const int64_t bottom = std::min<int64_t>(int64_t(y) + std::max(height, 0), plane->GetHeight());
    // An empty or fully clipped rectangle is a success, but only after the transform and pixel
    // format have passed. On a plane 100 wide, x = -10 with width 30 leaves columns 0 to 19.
    if (left >= right || top >= bottom)
        return XP_OK;

    const size_t stride = static_cast<size_t>(plane->GetStride());
    const auto columns = static_cast<int32_t>(right - left);
    uint8_t* origin = plane->GetRow(static_cast<int32_t>(top)) + left * 4;
    const XpCmsTransform& transform = *m_transform;
    // The bands cover separate rows, so they write to different memory while sharing one const
    // transform. The lambda captures locals by reference, so all bands must finish before this
    // call returns.
    xpParallelBands(static_cast<int32_t>(bottom - top), int64_t(columns) * kWorkPerPixel,
                    [&](int32_t first, int32_t last) {
                        transform.Apply(origin + size_t(first) * stride, columns, last - first, stride);
                    });
    return XP_OK;
}
