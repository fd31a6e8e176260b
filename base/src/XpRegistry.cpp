#include "base/XpRegistry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "XpFsInternal.h"
#include "base/XpFileLock.h"
#include "base/XpIniElement.h"
#include "base/XpSystem.h"
#include "platform/XpUtf.h"

// The store. Each root is one property-list file holding the root key; a
// key is a dictionary with two dictionaries, "Keys" (sub-keys by name) and
// "Values" (values by name: integers, strings and data). The file is read
// once and read again whenever it changed on disk; each change happens under
// an exclusive lock on a lock file beside it, on the latest content, and is
// saved at once.

namespace {

constexpr char16_t kKeys[] = u"Keys";
constexpr char16_t kValues[] = u"Values";

// --- Where the files are ----------------------------------------------------

std::mutex g_lock;          // guards everything below and every store access
std::string g_storeFolder;  // set by SetStoreFolder; empty: the defaults

std::string joinPath(std::string folder, const char* name)
{
    if (folder.empty())
        return {};
    if (folder.back() != '/')
        folder += '/';
    return folder + name;
}

std::string storeFileFor(int32_t root)
{
    const char* file = root == XP_REGISTRY_LOCAL_MACHINE ? "LocalMachine.xml" : "CurrentUser.xml";
    if (!g_storeFolder.empty())
        return joinPath(g_storeFolder, file);
    if (const char* folder = std::getenv("XP_REGISTRY_DIR"); folder && *folder)
        return joinPath(folder, file);
    const int32_t special = root == XP_REGISTRY_LOCAL_MACHINE ? XP_FOLDER_COMMON_APPDATA : XP_FOLDER_APPDATA;
    const std::string base = xpGetSpecialFolderPath(special, false).ToUtf8();
    return joinPath(joinPath(base, "vize/registry"), file);
}

// Every missing level of the folder; false when one cannot be made.
bool makeFolders(const std::string& folder)
{
    struct stat status;
    if (::stat(folder.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode);
    const std::string parent = XpFsInternal::NativeFolderOf(folder);
    if (parent != folder && !makeFolders(parent))
        return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// --- Names ------------------------------------------------------------------

// The steps of a key path: '/' and '\' separate, empty steps are dropped.
std::vector<XpString> splitKeyPath(const XpString& path)
{
    std::vector<XpString> steps;
    const std::u16string_view text = path.GetView();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'/' || text[i] == u'\\') {
            if (i > start)
                steps.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return steps;
}

// A value name as stored: one name, '/' written as '\'.
XpString valueName(const XpString& name)
{
    XpString stored = name;
    stored.Replace(u"/", u"\\");
    return stored;
}

// The entry of a dictionary whose key equals the name, exactly or else
// without regard to case; null when none does.
XpIniElement* findNoCase(XpIniElement* dict, const XpString& name, XpString* storedName = nullptr)
{
    if (!dict || dict->GetType() != XP_INI_DICT)
        return nullptr;
    auto& entries = static_cast<XpIniDict*>(dict)->Entries();
    auto it = entries.find(name.GetView());
    if (it == entries.end()) {
        for (it = entries.begin(); it != entries.end(); ++it)
            if (it->first.GetLength() == name.GetLength() && it->first.CompareNoCase(name.GetString()) == 0)
                break;
        if (it == entries.end())
            return nullptr;
    }
    if (storedName)
        *storedName = it->first;
    return it->second.get();
}

// The dictionary under `name` in `parent`, added when missing and `create`
// is set; null otherwise.
XpIniElement* childDict(XpIniElement* parent, const XpString& name, bool create)
{
    XpIniElement* child = findNoCase(parent, name);
    if (!child && create && parent->Add(name.GetView(), XP_INI_DICT) == XP_OK)
        child = parent->Find(name.GetView());
    return child && child->GetType() == XP_INI_DICT ? child : nullptr;
}

// --- One store file ----------------------------------------------------------

class StoreFile {
public:
    explicit StoreFile(std::string path) : m_path(std::move(path)) {}

    // The key at the steps (the root for none); null when it is missing.
    XpIniElement* findKey(const std::vector<XpString>& steps, bool create)
    {
        XpIniElement* key = &m_tree;
        for (const XpString& step : steps) {
            XpIniElement* keys = childDict(key, kKeys, create);
            key = keys ? childDict(keys, step, create) : nullptr;
            if (!key)
                return nullptr;
        }
        return key;
    }

    // The "Keys" or "Values" dictionary of the key at the steps; null when
    // either is missing.
    XpIniElement* findSection(const std::vector<XpString>& steps, const char16_t* section)
    {
        XpIniElement* key = findKey(steps, false);
        return key ? key->Find(section) : nullptr;
    }

    // Brings the tree up to date with the file.
    void refresh()
    {
        struct stat status;
        if (::stat(m_path.c_str(), &status) != 0) {
            m_tree.Clear();
            m_loaded = true;
            m_damaged = false;
            m_identity = {};
            return;
        }
        const Identity identity = Identity::Of(status);
        if (m_loaded && identity == m_identity)
            return;
        const std::u16string path16 = xpUtf8ToUtf16(m_path);
        // A damaged file still gives what could be read from it.
        m_damaged = m_tree.Load(path16.c_str()) != XP_OK;
        m_loaded = true;
        m_identity = identity;
    }

    // Applies a change to the latest content and saves it; 0 or 0x8000.
    template <class Change>
    XpResult modify(Change&& change)
    {
        const std::string folder = XpFsInternal::NativeFolderOf(m_path);
        if (!makeFolders(folder))
            return XP_E_FAIL;
        XpFileLock lock;
        if (lock.TakeWaiting(XpString::FromUtf8(joinPath(folder, ".lock"))) != XP_OK)
            return XP_E_FAIL;

        refresh();
        if (m_damaged) {
            // Keep the unreadable file for inspection and start afresh, so
            // that one bad file does not end all settings.
            ::rename(m_path.c_str(), (m_path + ".damaged").c_str());
            m_tree.Clear();
            m_damaged = false;
        }
        bool changed = false;
        XpResult result = change(changed);
        if (result == XP_OK && changed) {
            const std::u16string path16 = xpUtf8ToUtf16(m_path);
            result = m_tree.Save(path16.c_str()) == XP_OK ? XP_OK : XP_E_FAIL;
        }
        // Whatever happened, the next access compares with the file again;
        // a change that was not saved is thrown away there.
        m_loaded = result == XP_OK;
        if (m_loaded) {
            struct stat status;
            if (::stat(m_path.c_str(), &status) == 0)
                m_identity = Identity::Of(status);
            else
                m_loaded = false;
        }

        return result;
    }

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        time_t seconds = 0;
        long nanoseconds = 0;
        bool operator==(const Identity&) const = default;

        static Identity Of(const struct stat& status)
        {
            return {status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
        }
    };

    std::string m_path;
    XpIniDict m_tree;
    bool m_loaded = false;
    bool m_damaged = false;
    Identity m_identity;
};

StoreFile& storeFile(const std::string& path)
{
    static std::map<std::string, std::unique_ptr<StoreFile>> files;
    auto& file = files[path];
    if (!file)
        file = std::make_unique<StoreFile>(path);
    return *file;
}

// The value of an open key, read under the lock; null when it is missing.
XpIniElement* findValue(StoreFile& store, const std::vector<XpString>& steps, const XpString& name)
{
    store.refresh();
    return findNoCase(store.findSection(steps, kValues), valueName(name));
}

// Replaces or adds a value in the key's "Values"; false when that fails.
// `fill` sets the new node. The empty name is refused: a property list
// cannot hold an empty key.
template <class Fill>
bool putValue(XpIniElement& key, const XpString& name, int32_t type, Fill&& fill)
{
    if (name.IsEmpty())
        return false;
    XpIniElement* values = childDict(&key, kValues, true);
    if (!values)
        return false;
    XpString stored = valueName(name);
    if (findNoCase(values, stored, &stored))
        values->Remove(stored.GetView());
    if (values->Add(stored.GetView(), type) != XP_OK)
        return false;
    return fill(*values->Find(stored.GetView()));
}

} // namespace

// --- XpRegistry ----------------------------------------------------------------

XpRegistry::~XpRegistry()
{
    CloseKey();
}

XpRegistry* XpRegistry::Open(const XpString& path, int32_t root, int32_t access)
{
    auto* key = new (std::nothrow) XpRegistry;
    if (key && key->OpenKey(path, root, access) != XP_OK) {
        delete key;
        return nullptr;
    }
    return key;
}

XpRegistry* XpRegistry::OpenSubKey(const XpRegistry* parent, const XpString& name, int32_t access)
{
    if (!parent || !parent->IsOpen())
        return nullptr;
    if ((access & XP_REGISTRY_READ_WRITE) == 0)
        access = parent->m_access;
    try {
        return Open(parent->m_path + u"/" + name, parent->m_root, access);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void XpRegistry::Close(XpRegistry* key)
{
    delete key;
}

void XpRegistry::SetStoreFolder(const XpString& folder)
{
    std::lock_guard guard(g_lock);
    g_storeFolder = folder.ToUtf8();
}

namespace {

// Removes the entry `name` (matched without regard to case) from the section
// ("Keys" or "Values") of the key at the steps.
XpResult removeEntry(int32_t root, const std::vector<XpString>& steps, const char16_t* section, const XpString& name)
{
    std::lock_guard guard(g_lock);
    const std::string file = storeFileFor(root);
    if (file.empty())
        return XP_E_FAIL;
    StoreFile& store = storeFile(file);
    return store.modify([&](bool& changed) {
        XpIniElement* entries = store.findSection(steps, section);
        XpString stored;
        if (!findNoCase(entries, name, &stored))
            return XP_E_FAIL;
        changed = entries->Remove(stored.GetView()) == XP_OK;
        return changed ? XP_OK : XP_E_FAIL;
    });
}

} // namespace

XpResult XpRegistry::DeleteKey(const XpString& path, int32_t root)
{
    try {
        std::vector<XpString> steps = splitKeyPath(path);
        if (steps.empty())
            return XP_E_FAIL;
        const XpString last = steps.back();
        steps.pop_back();
        return removeEntry(root, steps, kKeys, last);
    } catch (const std::bad_alloc&) {
        return XP_E_FAIL;
    }
}

XpResult XpRegistry::DeleteValue(const XpString& path, int32_t root)
{
    try {
        // Split at the last separator, whichever is used.
        const std::u16string_view text = path.GetView();
        const std::size_t split = text.find_last_of(u"/\\");
        if (split == std::u16string_view::npos)
            return XP_E_FAIL;
        const std::vector<XpString> steps = splitKeyPath(XpString(text.substr(0, split)));
        return removeEntry(root, steps, kValues, XpString(text.substr(split + 1)));
    } catch (const std::bad_alloc&) {
        return XP_E_FAIL;
    }
}

XpResult XpRegistry::OpenKey(const XpString& path, int32_t root, int32_t access)
{
    CloseKey();
    if ((access & XP_REGISTRY_READ_WRITE) == 0)
        return XP_E_FAIL;
    try {
        std::vector<XpString> steps = splitKeyPath(path);
        std::lock_guard guard(g_lock);
        std::string file = storeFileFor(root);
        if (file.empty())
            return XP_E_FAIL;
        StoreFile& store = storeFile(file);
        store.refresh();
        if (!store.findKey(steps, false)) {
            if ((access & XP_REGISTRY_WRITE) == 0)
                return XP_E_FAIL;
            const XpResult created = store.modify([&](bool& changed) {
                changed = true;
                return store.findKey(steps, true) ? XP_OK : XP_E_FAIL;
            });
            if (created != XP_OK)
                return XP_E_FAIL;
        }
        m_storeFile = std::move(file);
        m_keys = std::move(steps);
        m_path = path;
        m_root = root;
        m_access = access;
        m_open = true;
        return XP_OK;
    } catch (const std::bad_alloc&) {
        return XP_E_FAIL;
    }
}

XpResult XpRegistry::CloseKey()
{
    if (!m_open)
        return XP_E_FAIL;
    m_open = false;
    m_storeFile.clear();
    m_keys.clear();
    return XP_OK;
}

bool XpRegistry::HasValue(const XpString& name) const
{
    if (!m_open)
        return false;
    std::lock_guard guard(g_lock);
    const XpIniElement* value = findValue(storeFile(m_storeFile), m_keys, name);
    if (!value)
        return false;
    // A text always holds at least its terminating zero.
    return value->GetType() != XP_INI_DATA || !static_cast<const XpIniMemChunk*>(value)->Bytes().empty();
}

bool XpRegistry::GetBool(const XpString& name, bool defaultValue) const
{
    return GetInt(name, defaultValue ? 1 : 0) != 0;
}

int32_t XpRegistry::GetInt(const XpString& name, int32_t defaultValue) const
{
    if (!m_open)
        return defaultValue;
    std::lock_guard guard(g_lock);
    const XpIniElement* value = findValue(storeFile(m_storeFile), m_keys, name);
    int32_t number = 0;
    if (!value || value->GetType() != XP_INI_INT || value->GetInt(number) != XP_OK)
        return defaultValue;
    return number;
}

XpString XpRegistry::GetString(const XpString& name, const XpString& defaultValue) const
{
    if (!m_open)
        return defaultValue;
    std::lock_guard guard(g_lock);
    const XpIniElement* value = findValue(storeFile(m_storeFile), m_keys, name);
    XpString text;
    if (!value || value->GetString(text) != XP_OK)
        return defaultValue;
    return text;
}

bool XpRegistry::GetBinary(const XpString& name, void* buffer, uint32_t* size) const
{
    if (!m_open || !size)
        return false;
    std::lock_guard guard(g_lock);
    const XpIniElement* value = findValue(storeFile(m_storeFile), m_keys, name);
    if (!value || value->GetType() != XP_INI_DATA)
        return false;
    const auto bytes = static_cast<const XpIniMemChunk*>(value)->Bytes();
    if (bytes.size() > UINT32_MAX || (buffer && bytes.size() > *size))
        return false;
    if (buffer && !bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    *size = static_cast<uint32_t>(bytes.size());
    return true;
}

namespace {

// A change of one open key: 0x8000 unless the key is open for writing and
// still exists.
template <class Change>
XpResult changeKey(bool open, int32_t access, const std::string& file, const std::vector<XpString>& steps,
                   Change&& change)
{
    if (!open || (access & XP_REGISTRY_WRITE) == 0)
        return XP_E_FAIL;
    try {
        std::lock_guard guard(g_lock);
        StoreFile& store = storeFile(file);
        return store.modify([&](bool& changed) {
            XpIniElement* key = store.findKey(steps, false);
            if (!key)
                return XP_E_FAIL;
            changed = true;
            return change(*key) ? XP_OK : XP_E_FAIL;
        });
    } catch (const std::bad_alloc&) {
        return XP_E_FAIL;
    }
}

bool putInt(XpIniElement& key, const XpString& name, int32_t value)
{
    return putValue(key, name, XP_INI_INT, [&](XpIniElement& node) { return node.SetInt64(value) == XP_OK; });
}

bool putString(XpIniElement& key, const XpString& name, const XpString& text)
{
    return putValue(key, name, XP_INI_STRING,
                    [&](XpIniElement& node) { return static_cast<XpIniString&>(node).SetString(text) == XP_OK; });
}

} // namespace

XpResult XpRegistry::SetBool(const XpString& name, bool value)
{
    return SetInt(name, value ? 1 : 0);
}

XpResult XpRegistry::SetInt(const XpString& name, int32_t value)
{
    return changeKey(m_open, m_access, m_storeFile, m_keys,
                     [&](XpIniElement& key) { return putInt(key, name, value); });
}

XpResult XpRegistry::SetString(const XpString& name, const XpString& text)
{
    return changeKey(m_open, m_access, m_storeFile, m_keys,
                     [&](XpIniElement& key) { return putString(key, name, text); });
}

XpResult XpRegistry::SetBinary(const XpString& name, const void* data, uint32_t size)
{
    if (!data && size)
        return XP_E_FAIL;
    return changeKey(m_open, m_access, m_storeFile, m_keys, [&](XpIniElement& key) {
        return putValue(key, name, XP_INI_DATA, [&](XpIniElement& node) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            return static_cast<XpIniMemChunk&>(node).SetBytes({bytes, size}) == XP_OK;
        });
    });
}

namespace {

// The names in the section ("Keys" or "Values") of an open key.
std::vector<XpString> listNames(const std::string& file, const std::vector<XpString>& steps, const char16_t* section)
{
    try {
        std::lock_guard guard(g_lock);
        StoreFile& store = storeFile(file);
        store.refresh();
        const XpIniElement* dict = store.findSection(steps, section);
        std::vector<XpString> names;
        if (!dict || dict->GetType() != XP_INI_DICT)
            return names;
        for (const auto& entry : static_cast<const XpIniDict*>(dict)->Entries()) {
            if (entry.first.GetLength() > XpRegistry::kMaxNameLength)
                break;
            names.push_back(entry.first);
        }
        return names;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace

std::vector<XpString> XpRegistry::EnumSubKeys() const
{
    return m_open ? listNames(m_storeFile, m_keys, kKeys) : std::vector<XpString>();
}

std::vector<XpString> XpRegistry::EnumValues() const
{
    return m_open ? listNames(m_storeFile, m_keys, kValues) : std::vector<XpString>();
}

XpResult XpRegistry::SetStringList(const XpString& name, const std::vector<XpString>& list)
{
    if (list.size() > static_cast<std::size_t>(INT32_MAX))
        return XP_E_FAIL;
    return changeKey(m_open, m_access, m_storeFile, m_keys, [&](XpIniElement& key) {
        if (!putInt(key, name + u"Count", static_cast<int32_t>(list.size())))
            return false;
        XpString entry;
        for (std::size_t i = 0; i < list.size(); ++i) {
            entry.Format(u"%s%d", name, static_cast<int32_t>(i));
            if (!putString(key, entry, list[i]))
                return false;
        }
        return true;
    });
}

std::vector<XpString> XpRegistry::GetStringList(const XpString& name, const std::vector<XpString>& defaults) const
{
    if (!m_open)
        return defaults;
    try {
        std::lock_guard guard(g_lock);
        StoreFile& store = storeFile(m_storeFile);
        store.refresh();
        XpIniElement* values = store.findSection(m_keys, kValues);
        const XpIniElement* countValue = findNoCase(values, valueName(name + u"Count"));
        if (!countValue || (countValue->GetType() == XP_INI_DATA &&
                            static_cast<const XpIniMemChunk*>(countValue)->Bytes().empty()))
            return defaults;
        int32_t count = 0;
        if (countValue->GetType() != XP_INI_INT || countValue->GetInt(count) != XP_OK)
            count = 0;
        count = std::min(count, kMaxListLength);

        std::vector<XpString> list;
        list.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
        XpString entry;
        for (int32_t i = 0; i < count; ++i) {
            entry.Format(u"%s%d", name, i);
            const XpIniElement* value = findNoCase(values, valueName(entry));
            XpString text;
            if (!value || value->GetString(text) != XP_OK)
                text = static_cast<std::size_t>(i) < defaults.size() ? defaults[static_cast<std::size_t>(i)] : XpString();
            list.push_back(text);
        }
        return list;
    } catch (const std::bad_alloc&) {
        return defaults;
    }
}
