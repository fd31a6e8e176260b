/*
 * Holds the program's settings and the list of recent workspaces, newest first, and moves them to
 * and from an ini file. Loading takes an entry only if its type and range fit and otherwise leaves
 * the value in memory, so resetDefaults() has to run first where defaults are wanted. save()
 * writes a fresh dictionary, while saveHistory() replaces only the list in the existing file. A
 * file that exists but cannot be read is set aside under another name, and m_unreadable remembers
 * when that did not work, so that saving tries again before it writes.
 */
#include "pellora/common/LfConfiguration.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/XpFileOperation.h"
#include "base/XpIniElement.h"
// The default workspace's name is never stored as the last workspace opened.
#include "pellora/common/PlSettingRanges.h"
#include "pellora/common/PlWorkspaceName.h"

namespace pellora {

namespace {

// The dictionary comes from Create and goes back through Release, not delete; the holder does this
// on every return path.
struct DictDeleter {
    void operator()(XpIniDict* dict) const { XpIniDict::Release(dict); }
};
using DictHolder = std::unique_ptr<XpIniDict, DictDeleter>;

// The entry of exactly the type, else nothing: a value of another type
// leaves the setting as it was.
const XpIniElement* entryOf(const XpIniDict& dict, const char16_t* key, int32_t type)
{
    const XpIniElement* element = dict.Find(key);
    return element && element->GetType() == type ? element : nullptr;
}

// The setting is assigned only after a successful read, so a missing or wrongly typed entry
// changes nothing.
bool readBool(const XpIniDict& dict, const char16_t* key, LfConfiguration::BoolValue& value)
{
    bool b = false;
    const XpIniElement* element = entryOf(dict, key, XP_INI_BOOL);
    if (!element || element->GetBool(b) != XP_OK)
        return false;
    value = b;
    return true;
}

// A 32-bit integer; false for a missing entry, another type or a number
// beyond 32 bits.
bool readInt(const XpIniDict& dict, const char16_t* key, int32_t& out)
{
    const XpIniElement* element = entryOf(dict, key, XP_INI_INT);
    int64_t value = 0;
    if (!element || element->GetInt64(value) != XP_OK || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = int32_t(value);
    return true;
}

// A number the test refuses is treated like a missing one: ViewMode 7 fails the range 0 to 4, and
// the mode stays as it was.
template <class Value, class Valid>
void readChecked(const XpIniDict& dict, const char16_t* key, Value& value, Valid valid)
{
    int32_t n = 0;
    if (readInt(dict, key, n) && valid(n))
        value = n;
}

void putBool(XpIniDict& dict, const char16_t* key, bool value)
{
    dict.Add(key, XP_INI_BOOL, value ? 1 : 0);
}

// Takes 64 bits so that a window size or a scaled zoom is not cut before it is stored.
void putInt(XpIniDict& dict, const char16_t* key, int64_t value)
{
    dict.Add(key, XP_INI_INT, value);
}

} // namespace

LfConfiguration::LfConfiguration(const XpString& settingsFilePath) : m_settingsFilePath(settingsFilePath) {}

LfConfiguration::~LfConfiguration() = default;

// Changes values in memory only; the history, the file and the state of an unreadable file stay as
// they are.
void LfConfiguration::resetDefaults()
{
    m_workspacePath = XpString();
    m_windowRect = XpRect(0, 0, 800, 600);
    m_windowMaxMode = false;
    m_windowMinMode = false;
    m_viewMode = 1;
    m_layoutMode = true;
    m_thumbnailMode = 1;
    m_layoutThumbWidth = 200;
    m_thumbnailCollapse = false;
    m_showToolbar = true;
    m_showVersion = false;
    m_sortMode = 0;
    m_findMode = -1;
    m_previewMode = true;
    m_previewZoomRatio = 1.0;
    m_gridMode = 0;
    m_scrollFlag = true;
    m_previewThumbSync = true;
    m_paletteNavigation = true;
    m_paletteImageInfo = false;
    m_paletteDevelopmentInfo = false;
    m_paletteHistogramInfo = false;
    m_workspaceEmpty = true;
}

// Gives 0x8400 without a dictionary and 0x8100 if the file could not be set aside or written.
XpResult LfConfiguration::save()
{
    DictHolder dict(XpIniDict::Create());
    if (!dict)
        return 0x8400;
    XpIniDict& d = *dict;
    d.Add(u"WorkSpacePath", XP_INI_STRING, m_workspacePath.get());
    putInt(d, u"ViewMode", m_viewMode.get());
    putInt(d, u"LayoutThumbWidth", m_layoutThumbWidth.get());
    putBool(d, u"ThumbnailCollapse", m_thumbnailCollapse.get());
    putInt(d, u"SortMode", m_sortMode.get());
    putInt(d, u"FindMode", m_findMode.get());
    putBool(d, u"PreviewMode", m_previewMode.get());
    // The ratio as an integer, so that the file reads the same everywhere.
    const double zoom = m_previewZoomRatio.get();
    // Truncated toward zero, so a part smaller than one step of the scale is lost. NaN and
    // infinity become 0, which load() refuses, leaving the ratio it already has.
    const double scaled = std::isfinite(zoom) ? std::trunc(zoom * kZoomScale) : 0.0;
    // The limits lie just inside the 64-bit range, about 9.22e18, because converting a double
    // beyond it is undefined.
    putInt(d, u"PreviewZoomRatio", scaled >= -9.2e18 && scaled <= 9.2e18 ? int64_t(scaled) : 0);
    putInt(d, u"ThumbnailMode", m_thumbnailMode.get());
    putInt(d, u"GridMode", m_gridMode.get());
    putBool(d, u"ScrollFlag", m_scrollFlag.get());
    putBool(d, u"PreviewThumbSync", m_previewThumbSync.get());
    putBool(d, u"PaletteNavigation", m_paletteNavigation.get());
    putBool(d, u"PaletteImageInfo", m_paletteImageInfo.get());
    putBool(d, u"PaletteDevelopmentInfo", m_paletteDevelopmentInfo.get());
    putBool(d, u"LayoutMode", m_layoutMode.get());
    putBool(d, u"ShowToolbar", m_showToolbar.get());
    putBool(d, u"ShowVersion", m_showVersion.get());
    putBool(d, u"PaletteHistogramInfo", m_paletteHistogramInfo.get());
    putBool(d, u"WindowMaxMode", m_windowMaxMode.get());
    putBool(d, u"WindowMinMode", m_windowMinMode.get());
    const XpRect rect = m_windowRect.get();
    putInt(d, u"WindowPositionX", rect.left);
    putInt(d, u"WindowPositionY", rect.top);
    // Stored as a size, not as the right edge: 0 to 800 gives 800. Widening first matters for far
    // edges: from -2000000000 to 2000000000 is 4000000000, too much for 32 bits.
    putInt(d, u"WindowSizeW", int64_t(rect.right) - rect.left);
    putInt(d, u"WindowSizeH", int64_t(rect.bottom) - rect.top);
    putHistory(d);

    // An unreadable file is the user's old settings: never written over.
    if (m_unreadable && XpFileOperation::FileExists(m_settingsFilePath) && !setAside())
        return 0x8100;
    // From here no unreadable file stands under this name: there was none, it has gone, or it was
    // just set aside.
    m_unreadable = false;
    if (d.Save(m_settingsFilePath.GetString()) != XP_OK)
        return 0x8100;
    return XP_OK;
}

void LfConfiguration::putHistory(XpIniDict& d) const
{
    // saveHistory() passes a dictionary loaded from the file, which may already hold a list; it is
    // removed so that the new one starts empty.
    d.Remove(u"WorkSpaceHistory");
    d.Add(u"WorkSpaceHistory", XP_INI_ARRAY);
    if (XpIniElement* history = d.Find(u"WorkSpaceHistory")) {
        for (const XpString& path : m_history) {
            // Inserting at the count appends, which keeps the newest path first in the file. A
            // path whose insert fails is left out and the rest go on.
            const int32_t at = history->Count();
            if (history->Insert(at, XP_INI_DICT) == XP_OK)
                if (XpIniElement* entry = history->At(at))
                    entry->Add(u"Path", XP_INI_STRING, path);
        }
    }
}

XpResult LfConfiguration::saveHistory()
{
    DictHolder dict(XpIniDict::Create());
    if (!dict)
        return 0x8400;
    // No file to keep entries of (missing, unreadable, or one kept aside
    // as unreadable): the whole settings, as a save writes them, which
    // never writes over a file that is the user's unreadable old settings.
    if (m_unreadable || dict->Load(m_settingsFilePath.GetString()) != XP_OK)
        return save();
    // The other entries stay as the file had them, so settings changed in memory since the last
    // save are not written here.
    putHistory(*dict);
    return dict->Save(m_settingsFilePath.GetString()) == XP_OK ? XP_OK : 0x8100;
}

XpResult LfConfiguration::load()
{
    DictHolder dict(XpIniDict::Create());
    if (!dict) {
        m_lastLoadResult = 0x8400;
        return m_lastLoadResult;
    }
    XpIniDict& d = *dict;
    if (d.Load(m_settingsFilePath.GetString()) != XP_OK) {
        // The user's old settings are kept, under another name, at once:
        // whatever the program saves later cannot take their place.
        if (XpFileOperation::FileExists(m_settingsFilePath)) {
            // The notice is raised even if setting aside fails; the path then stays empty, which
            // tells the taker that no kept copy has a name. A missing file gives the same result
            // code but no notice.
            m_unreadableNotice = true;
            m_setAsidePath = XpString();
            // Stays true only while the unreadable file still has the settings file's name, which
            // is what makes save() try again.
            m_unreadable = !setAside();
        }
        m_lastLoadResult = 0x8100;
        return m_lastLoadResult;
    }
    m_unreadable = false;

    if (const XpIniElement* path = entryOf(d, u"WorkSpacePath", XP_INI_STRING)) {
        XpString text;
        if (path->GetString(text) == XP_OK)
            m_workspacePath = text;
    }
    // Each test repeats the values the setting may take, so a hand-edited or damaged number never
    // gets into memory.
    readChecked(d, u"ViewMode", m_viewMode, [](int32_t v) { return v >= 0 && v <= 4; });
    readChecked(d, u"LayoutThumbWidth", m_layoutThumbWidth,
                [](int32_t v) { return v >= 1 && v <= kPlwMaxThumbnailWidth; });
    readChecked(d, u"SortMode", m_sortMode, [](int32_t v) { return v >= 0 && v <= 3; });
    readBool(d, u"PreviewMode", m_previewMode);
    readChecked(d, u"ThumbnailMode", m_thumbnailMode, [](int32_t v) { return v == 0 || v == 1; });
    // Only these four values pass; 75 lies between two of them and is refused all the same.
    readChecked(d, u"GridMode", m_gridMode, [](int32_t v) { return v == 0 || v == 50 || v == 100 || v == 200; });
    readBool(d, u"ScrollFlag", m_scrollFlag);
    readBool(d, u"PreviewThumbSync", m_previewThumbSync);
    readBool(d, u"PaletteNavigation", m_paletteNavigation);
    readBool(d, u"PaletteImageInfo", m_paletteImageInfo);
    readBool(d, u"PaletteDevelopmentInfo", m_paletteDevelopmentInfo);
    readBool(d, u"LayoutMode", m_layoutMode);
    readBool(d, u"ShowToolbar", m_showToolbar);
    readBool(d, u"ShowVersion", m_showVersion);
    readBool(d, u"PaletteHistogramInfo", m_paletteHistogramInfo);
    readBool(d, u"WindowMaxMode", m_windowMaxMode);
    readBool(d, u"WindowMinMode", m_windowMinMode);

    int32_t zoom = 0;
    // The test for a positive number drops the 0 that save() writes for a ratio it could not
    // express.
    if (readInt(d, u"PreviewZoomRatio", zoom) && zoom > 0) {
        const double ratio = zoom / kZoomScale;
        if (ratio >= kPlwMinZoom && ratio <= kPlwMaxZoom)
            m_previewZoomRatio = ratio;
    }

    // The rectangle only when its size is a window's (the position is put
    // on a screen by the main window).
    int32_t x = 0, y = 0, w = 0, h = 0;
    // Failed reads are not checked: a missing position counts as 0, and a missing size stays 0 and
    // fails the minimum below.
    readInt(d, u"WindowPositionX", x);
    readInt(d, u"WindowPositionY", y);
    readInt(d, u"WindowSizeW", w);
    readInt(d, u"WindowSizeH", h);
    // The edges are summed in 64 bits before the 32-bit sums of the next line: x 2147483000 with a
    // width of 800 gives 2147483800, above 2147483647, and the rectangle is refused.
    if (w >= kMinWindowWidth && h >= kMinWindowHeight && int64_t(x) + w <= INT32_MAX && int64_t(y) + h <= INT32_MAX)
        m_windowRect = XpRect(x, y, x + w, y + h);

    // Cleared only once the file has been read, so a failed load keeps the list in memory.
    m_history.clear();
    if (const XpIniElement* history = entryOf(d, u"WorkSpaceHistory", XP_INI_ARRAY)) {
        // Malformed or empty entries are skipped without counting toward the limit; what lies
        // beyond it, the oldest paths, is not read.
        for (int32_t i = 0; i < history->Count() && int32_t(m_history.size()) < kMaxHistory; ++i) {
            const XpIniElement* entry = history->At(i);
            const XpIniElement* path = entry && entry->GetType() == XP_INI_DICT ? entry->Find(u"Path") : nullptr;
            XpString text;
            if (path && path->GetType() == XP_INI_STRING && path->GetString(text) == XP_OK && !text.IsEmpty())
                m_history.push_back(text);
        }
    }
    // "ThumbnailCollapse" and "FindMode" are written but always start from
    // their defaults.
    m_lastLoadResult = XP_OK;
    return XP_OK;
}

bool LfConfiguration::setAside()
{
    XpString keptAs;
    // On failure m_setAsidePath is left alone, and the caller decides what the failure means.
    if (setAsideUnreadableFile(m_settingsFilePath, keptAs) != XP_OK)
        return false;
    m_setAsidePath = keptAs;
    return true;
}

// The notice is given once for each failed load that raised it, while the path is handed out on
// every call.
bool LfConfiguration::takeUnreadableNotice(XpString& keptAs)
{
    keptAs = m_setAsidePath;
    const bool notice = m_unreadableNotice;
    m_unreadableNotice = false;
    return notice;
}

void LfConfiguration::addToHistory(const XpString& path)
{
    // The default workspace and an empty path never enter the list this way.
    if (path.IsEmpty() || path == plDefaultWorkspaceName())
        return;
    // A known path moves to the front and the list keeps its length: A, B, C becomes C, A, B when
    // C is added. Only a new path can push the oldest off the end of a full list.
    const auto found = std::find(m_history.begin(), m_history.end(), path);
    if (found != m_history.end())
        m_history.erase(found);
    else if (int32_t(m_history.size()) >= kMaxHistory)
        m_history.pop_back();
    m_history.push_front(path);
}

void LfConfiguration::removeFromHistory(const XpString& path)
{
    if (path == plDefaultWorkspaceName())
        return;
    // A path that is not listed changes nothing. The list changes in memory only, until a save
    // writes it.
    const auto found = std::find(m_history.begin(), m_history.end(), path);
    if (found != m_history.end())
        m_history.erase(found);
}

} // namespace pellora
