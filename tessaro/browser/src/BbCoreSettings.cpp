/*
 * Reads and writes the file browser's settings in the registry. Nothing is cached: a read or write
 * opens the key through m_opener, uses it and closes it at the end of the scope, so a value
 * changed elsewhere is seen at the next read. If the key cannot be opened, reads give their
 * defaults and writes do nothing. Stored folders are checked against the disk and stored column
 * widths against their range before they are handed out.
 */
#include "tessaro_browser/BbCoreSettings.h"

#include <algorithm>
#include <cstdlib>

#include "base/XpFileOperation.h"
#include "base/XpRegistry.h"
#include "base/XpSystem.h"
#include "framework/BfApplication.h"

namespace tessaro_browser {

namespace {

XpRegistry* applicationKey(bool writable)
{
    return writable ? bfOpenRegistryKey(u"FileBrowser") : bfOpenRegistryKeyReadOnly(u"FileBrowser");
}

// Closes the key when the scope ends.
class Key {
public:
    Key(BbCoreSettings::KeyOpener opener, bool writable) : m_key(opener(writable)) {}
    ~Key() { XpRegistry::Close(m_key); }
    // A copy would close the same key a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    XpRegistry* operator->() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }

private:
    XpRegistry* m_key;
};

// Leading blanks, an optional sign, digits up to the first other character;
// 0 without digits.
int32_t decimal(const XpString& text)
{
    const std::string narrow = text.ToUtf8();
    return static_cast<int32_t>(std::strtol(narrow.c_str(), nullptr, 10));
}

XpString number(int32_t value)
{
    XpString text;
    text.Format(u"%d", value);
    return text;
}

} // namespace

BbCoreSettings::BbCoreSettings(KeyOpener opener) : m_opener(opener ? opener : &applicationKey) {}

// Only the pictures folder is tested for existence. The documents folder is returned unchecked, so
// a caller may get a folder that is not there.
XpString BbCoreSettings::defaultPath()
{
    const XpString pictures = xpGetSpecialFolderPath(XP_FOLDER_PICTURES, false);
    if (!pictures.IsEmpty() && XpFileOperation::FolderExists(pictures))
        return pictures;
    return xpGetSpecialFolderPath(XP_FOLDER_DOCUMENTS, false);
}

// A missing value and an unreadable one differ. With ShowOnlyRaw missing, the default 1 turns it
// on; with text that is no number stored there, 0 is read and turns it off.
int32_t BbCoreSettings::readInt(const XpString& name, int32_t absent) const
{
    Key key(m_opener, false);
    if (!key || !key->HasValue(name))
        return absent;
    // Present but not a number: 0.
    return key->GetInt(name, 0);
}

void BbCoreSettings::writeInt(const XpString& name, int32_t value)
{
    Key key(m_opener, true);
    if (key)
        key->SetInt(name, value);
}

// A stored folder that is gone is passed over but stays stored, so it is used again once it is
// back.
XpString BbCoreSettings::path() const
{
    Key key(m_opener, false);
    const XpString stored = key ? key->GetString(u"Path", XpString()) : XpString();
    if (!stored.IsEmpty() && XpFileOperation::FolderExists(stored))
        return stored;
    return defaultPath();
}

void BbCoreSettings::setPath(const XpString& path)
{
    Key key(m_opener, true);
    if (key)
        key->SetString(u"Path", path);
}

int32_t BbCoreSettings::viewMode() const
{
    return readInt(u"ViewMode", 1);
}

void BbCoreSettings::setViewMode(int32_t mode)
{
    writeInt(u"ViewMode", mode);
}

int32_t BbCoreSettings::sliderPos(int32_t mode) const
{
    XpString name;
    // One value is kept for each mode: mode 2 is stored as SliderPos_2. setSliderPos() must build
    // the name in the same way.
    name.Format(u"%s_%d", u"SliderPos", mode);
    return readInt(name, 0);
}

void BbCoreSettings::setSliderPos(int32_t mode, int32_t position)
{
    XpString name;
    name.Format(u"%s_%d", u"SliderPos", mode);
    writeInt(name, position);
}

bool BbCoreSettings::showOnlyRaw() const
{
    return readInt(u"ShowOnlyRaw", 1) != 0;
}

void BbCoreSettings::setShowOnlyRaw(bool on)
{
    writeInt(u"ShowOnlyRaw", on ? 1 : 0);
}

std::vector<XpString> BbCoreSettings::history() const
{
    std::vector<XpString> kept;
    {
        Key key(m_opener, false);
        if (key)
            for (const XpString& folder : key->GetStringList(u"History", {}))
                if (!folder.IsEmpty() && XpFileOperation::FolderExists(folder))
                    kept.push_back(folder);
    }
    // The list handed out has at least one entry. The stored list is not changed by the folders
    // left out above.
    if (kept.empty())
        kept.push_back(defaultPath());
    return kept;
}

void BbCoreSettings::setHistory(const std::vector<XpString>& folders)
{
    Key key(m_opener, true);
    if (key)
        key->SetStringList(u"History", folders);
}

int32_t BbCoreSettings::order() const
{
    return readInt(u"Order", 3);
}

void BbCoreSettings::setOrder(int32_t key)
{
    writeInt(u"Order", key);
}

// The file system accessor starts from this list as well when it picks the tags to read, so a
// change here also affects what its records hold.
std::vector<int32_t> BbCoreSettings::defaultColumns()
{
    return {0, 3, 2, 36867, 7, 33437, 37377, 34855, 37384, 37380, 37385, 40961, 271, 272};
}

// Both vectors come back with the same length, whatever they held before. The stored list
// alternates id and width: "3", "120", "2" gives one pair with id 3, and the last text without a
// partner is dropped. ColumnExist tells a list stored empty from one never stored; only the latter
// gets the default columns.
void BbCoreSettings::columns(std::vector<int32_t>& ids, std::vector<int32_t>& widths) const
{
    {
        Key key(m_opener, false);
        if (key && key->HasValue(u"ColumnExist")) {
            const std::vector<XpString> list = key->GetStringList(u"Column", {});
            // The layout sums the widths: a stored width outside the range a
            // header can have (a damaged or hand-edited store) is taken as
            // the default, and no more columns than a header holds are read.
            const size_t pairs = std::min<size_t>(list.size() / 2, kMaxColumns);
            ids.assign(pairs, 0);
            widths.assign(pairs, 0);
            for (size_t i = 0; i < pairs; ++i) {
                ids[i] = decimal(list[2 * i]);
                const int32_t width = decimal(list[2 * i + 1]);
                widths[i] = width >= kMinColumnWidth && width <= kMaxColumnWidth ? width : kDefaultColumnWidth;
            }
            return;
        }
    }
    ids = defaultColumns();
    widths.assign(ids.size(), kDefaultColumnWidth);
}

void BbCoreSettings::setColumns(const std::vector<int32_t>& ids, const std::vector<int32_t>& widths)
{
    std::vector<XpString> list;
    for (size_t i = 0; i < ids.size(); ++i) {
        list.push_back(number(ids[i]));
        // Ids without a width get the default one, which keeps the pairs in step: ids {3, 2} with
        // widths {120} store "3", "120", "2" and the default. Surplus widths are dropped.
        list.push_back(number(i < widths.size() ? widths[i] : kDefaultColumnWidth));
    }
    Key key(m_opener, true);
    if (!key)
        return;
    key->SetStringList(u"Column", list);
    // Set after the list, so the mark does not come before the data it vouches for.
    key->SetInt(u"ColumnExist", 1);
}

BbCoreSettings& bbCoreSettings()
{
    // Built at the first call, which C++ does once even if several threads arrive together.
    static BbCoreSettings settings;
    return settings;
}

} // namespace tessaro_browser
