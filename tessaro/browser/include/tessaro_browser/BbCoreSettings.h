#pragma once
// The converter browser's remembered values, in the "FileBrowser" sub key of
// the application's registry key. Nothing is kept in memory: every getter
// opens the key, reads one value and closes it; every setter writes one.
//
// Values and their defaults when absent (or when the key cannot be opened):
//   "Path"                folder shown last: the default folder unless it
//                         names an existing folder
//   "ViewMode"            0 thumbnails, 1 information, 2 details: 1
//   "SliderPos_<mode>"    tile-size slider per view mode: 0
//   "ShowOnlyRaw"         only RAW files are shown: true
//   "History" (list)      folders, most recent first: the existing ones,
//                         else the default folder alone
//   "Order"               sort key (a column identifier): 3, the name
//   "Column" (list)       details columns, identifier and width in turn;
//                         used when "ColumnExist" is present, else the 14
//                         default columns of width 140
// A value that is present but not a number reads 0, not its default. The
// default folder is the user's Pictures folder when it exists, else the
// Documents folder.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/XpString.h"

class XpRegistry;

namespace tessaro_browser {

class BbCoreSettings {
public:
    // Opens the settings key for reading or writing; null when it cannot.
    using KeyOpener = XpRegistry* (*)(bool writable);

    // On the application's "FileBrowser" key unless another key is given.
    explicit BbCoreSettings(KeyOpener opener = nullptr);
    virtual ~BbCoreSettings() = default;

    XpString path() const;
    void setPath(const XpString& path);
    static XpString defaultPath();
    int32_t viewMode() const;
    void setViewMode(int32_t mode);
    int32_t sliderPos(int32_t mode) const;
    void setSliderPos(int32_t mode, int32_t position);
    bool showOnlyRaw() const;
    void setShowOnlyRaw(bool on);
    std::vector<XpString> history() const;
    void setHistory(const std::vector<XpString>& folders);
    int32_t order() const;
    void setOrder(int32_t key);
    void columns(std::vector<int32_t>& ids, std::vector<int32_t>& widths) const;
    void setColumns(const std::vector<int32_t>& ids, const std::vector<int32_t>& widths);

    // Any other integer value of the key (the browser frame's placement).
    int32_t intValue(const XpString& name, int32_t absent) const { return readInt(name, absent); }
    void setIntValue(const XpString& name, int32_t value) { writeInt(name, value); }

    static std::vector<int32_t> defaultColumns();
    static constexpr int32_t kDefaultColumnWidth = 140;
    // The widths a stored column may have (its cell lies 10 pixels inside
    // each edge), and the columns read at most.
    static constexpr int32_t kMinColumnWidth = 20;
    static constexpr int32_t kMaxColumnWidth = 4000;
    static constexpr size_t kMaxColumns = 64;

private:
    int32_t readInt(const XpString& name, int32_t absent) const;
    void writeInt(const XpString& name, int32_t value);

    KeyOpener m_opener;
};

// The process's settings object.
BbCoreSettings& bbCoreSettings();

} // namespace tessaro_browser
