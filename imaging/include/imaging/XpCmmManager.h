#pragma once
// Colour management: the display's ICC profile, the profiles installed on the
// machine, and XpCmmManager, a colour transform from a source colour space
// (the standard sRGB space or an ICC profile file) to a destination ICC
// profile file that converts 32-bit BGRA pixmaps in place.
//
// The configuration takes the display profile as the default monitor
// profile; the development framework converts rendered tiles from the
// working space's profile to the monitor profile through one manager per
// conversion step; the colour settings list the installed profiles.
//
// A manager has no lock: one thread uses it at a time. Transform spreads its
// rows over the worker threads itself.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/XpResult.h"
#include "base/XpString.h"

class XpPixmapBase;
class XpCmsProfile;
class XpCmsTransform;

// Rendering intents of SetIntent.
inline constexpr int32_t XP_INTENT_BUSINESS = 1;          // saturation
inline constexpr int32_t XP_INTENT_GRAPHICS = 2;          // relative colorimetric
inline constexpr int32_t XP_INTENT_IMAGES = 4;            // perceptual
inline constexpr int32_t XP_INTENT_ABS_COLORIMETRIC = 8;  // absolute colorimetric

// The display profile as {description, path}: the text of the profile's
// "desc" tag and the full path of its file. Both are empty when the desktop
// assigns no profile; the description alone is empty when the file cannot be
// read as a profile or has no description. The display is the primary one,
// or the one that shows the window (a native window id of the windowing
// system).
std::pair<XpString, XpString> xpGetMonitorProfileName(uint64_t window = 0);

// Fills paths with the full paths of the profiles installed in the machine's
// colour folders (files ending in ".icc" or ".icm" in any case, sub-folders
// included), sorted by UTF-16 code values, so that upper-case names come
// before lower-case ones. Missing or unreadable folders are passed over. 0,
// also when there are none; 0x8401 when memory runs out (paths is then
// empty).
XpResult xpGetInstalledColorProfiles(std::vector<XpString>& paths);
// The same over the given folders.
XpResult xpGetInstalledColorProfiles(std::vector<XpString>& paths, const std::vector<XpString>& folders);

class XpCmmManager {
public:
    // Source sRGB, intent images (4), no destination and so no transform.
    XpCmmManager();
    // The default manager, then SetSourceProfile, SetDestinationProfile and
    // (for the second) SetIntent.
    XpCmmManager(const XpString& sourcePath, const XpString& destinationPath);
    XpCmmManager(const XpString& sourcePath, const XpString& destinationPath, int32_t intent);
    virtual ~XpCmmManager();

    XpCmmManager(const XpCmmManager&) = delete;
    XpCmmManager& operator=(const XpCmmManager&) = delete;

    // The source becomes the ICC profile file at path; rebuilds.
    void SetSourceProfile(const XpString& path);
    // The destination becomes the ICC profile file at path; rebuilds. A file
    // that cannot be opened is not reported here: the manager has no
    // transform, and Transform answers 0x8800.
    void SetDestinationProfile(const XpString& path);
    void SetProfiles(const XpString& sourcePath, const XpString& destinationPath);
    // 1, 2, 4 or 8 (XP_INTENT_...) is stored and the transform rebuilt; any
    // other value is ignored.
    void SetIntent(int32_t intent);
    // Builds the transform anew from the current settings; none when either
    // profile cannot be opened or the two do not make a transform.
    void RebuildTransform();

    // Converts the whole pixmap in place (alpha kept). 0; 0x8800 without a
    // transform or for a pixmap that is not 32-bit BGRA.
    XpResult Transform(XpPixmapBase& pixmap);
    // Converts the rectangle (x, y, width, height) of the pixmap in place,
    // clipped to the pixmap: 0 also when nothing of it lies inside; 0x8800
    // as for Transform, and then nothing is converted.
    XpResult TransformRect(XpPixmapBase& pixmap, int32_t x, int32_t y, int32_t width, int32_t height);

    int32_t GetIntent() const { return m_intent; }
    // Empty while the source is sRGB.
    XpString GetSourceProfile() const { return m_sourcePath; }
    bool IsSourceSrgb() const { return !m_sourceIsFile; }
    XpString GetDestinationProfile() const { return m_destinationPath; }
    bool HasTransform() const { return m_transform != nullptr; }

private:
    XpResult Convert(XpPixmapBase& pixmap, int32_t x, int32_t y, int32_t width, int32_t height);

    bool m_sourceIsFile = false;
    XpString m_sourcePath;
    int32_t m_intent = XP_INTENT_IMAGES;
    XpString m_destinationPath;
    std::unique_ptr<XpCmsProfile> m_destination;   // null until one is opened
    std::unique_ptr<XpCmsTransform> m_transform;   // null until built
};
