#pragma once
// XpRegistry: one open key of the settings registry.
//
// The registry is a tree of keys; each key holds named, typed values:
// 32-bit integers (which also carry booleans), texts and byte blocks. The
// framework keeps its per-user settings below "Software/Vize Corporation/..."
// through it, and the programs look up each other's installations.
//
// Key paths are written with '/' between the keys ('\' is accepted as well);
// empty steps are ignored. Key and value names are matched without regard to
// case and keep the spelling they were created with. A value name is one name:
// a '/' in it is stored as '\'.
//
// Two roots: XP_REGISTRY_CURRENT_USER (0, and every value but 1) and
// XP_REGISTRY_LOCAL_MACHINE (1). Each root is a property-list file:
//   current user   <user settings folder>/vize/registry/CurrentUser.xml
//   local machine  <settings folder of all users>/vize/registry/LocalMachine.xml
// ($XDG_CONFIG_HOME or ~/.config, and the first of $XDG_CONFIG_DIRS or
// /etc/xdg). The environment variable XP_REGISTRY_DIR, or SetStoreFolder,
// puts both files into one folder instead (tests use this). Every change
// rewrites the file through a temporary file and a rename, under a lock file
// that serialises the programs of the suite; a change made by another
// process is seen at the next call.
//
// String lists are stored as name + "Count" (an integer) and the values
// name + "0", name + "1", ...
//
// Setters and openers answer 0 or 0x8000; getters answer their default (or
// false) whenever the key is not open, the value is missing or of another
// type. A key opened for reading only refuses every change. An object is
// used by one thread at a time; any number of objects may be open on the
// same keys in any threads and processes.

#include <cstdint>
#include <string>
#include <vector>

#include "base/XpResult.h"
#include "base/XpString.h"

inline constexpr int32_t XP_REGISTRY_CURRENT_USER = 0;
inline constexpr int32_t XP_REGISTRY_LOCAL_MACHINE = 1;

// Access bits.
inline constexpr int32_t XP_REGISTRY_READ = 1;
inline constexpr int32_t XP_REGISTRY_WRITE = 2;
inline constexpr int32_t XP_REGISTRY_READ_WRITE = 3;

class XpRegistry {
public:
    XpRegistry() = default;
    virtual ~XpRegistry();

    XpRegistry(const XpRegistry&) = delete;
    XpRegistry& operator=(const XpRegistry&) = delete;

    // A new object with the key opened by OpenKey; null when it cannot be
    // opened. Free it with Close.
    static XpRegistry* Open(const XpString& path, int32_t root, int32_t access);
    // The key parent path + "/" + name under the parent's root; an access of
    // 0 takes the parent's. Null when the parent is null or not open, or when
    // the key cannot be opened.
    static XpRegistry* OpenSubKey(const XpRegistry* parent, const XpString& name, int32_t access);
    // Closes the key and deletes the object; null is allowed.
    static void Close(XpRegistry* key);

    // Deletes the key with all its sub-keys and values; 0, or 0x8000 when it
    // does not exist or cannot be deleted. The root itself cannot be deleted.
    static XpResult DeleteKey(const XpString& path, int32_t root);
    // Deletes the value named by the path's last step from the key named by
    // the steps before it; 0 or 0x8000.
    static XpResult DeleteValue(const XpString& path, int32_t root);

    // The folder of both store files; the empty text returns to the default
    // folders. Open objects keep the files they were opened on.
    static void SetStoreFolder(const XpString& folder);

    // Closes any open key, then opens the key. Access exactly read: the key
    // must exist. Access with the write bit: the key is created, with every
    // missing key above it, when it does not exist. No access bit: 0x8000.
    XpResult OpenKey(const XpString& path, int32_t root, int32_t access);
    // 0x8000 when no key is open.
    XpResult CloseKey();

    bool IsOpen() const { return m_open; }
    // The path as it was given to OpenKey.
    XpString GetKeyPath() const { return m_path; }
    int32_t GetRoot() const { return m_root; }
    int32_t GetAccess() const { return m_access; }

    // The value exists and holds data (an empty byte block does not count).
    bool HasValue(const XpString& name) const;
    bool GetBool(const XpString& name, bool defaultValue) const;
    int32_t GetInt(const XpString& name, int32_t defaultValue) const;
    XpString GetString(const XpString& name, const XpString& defaultValue) const;
    // A byte-block value into the buffer, with *size (in: the buffer's
    // bytes, out: the value's) updated: true. False when the value is of
    // another type or larger than the buffer. A null buffer asks for the
    // size only.
    bool GetBinary(const XpString& name, void* buffer, uint32_t* size) const;

    // Replace (or create) a value; 0 or 0x8000. A boolean is stored as the
    // integer 1 or 0. The empty name (a key's default value) is not kept
    // here: 0x8000.
    XpResult SetBool(const XpString& name, bool value);
    XpResult SetInt(const XpString& name, int32_t value);
    XpResult SetString(const XpString& name, const XpString& text);
    XpResult SetBinary(const XpString& name, const void* data, uint32_t size);

    // Names of the sub-keys and of the values in the order of their code
    // units; the listing ends before the first name of more than 255 units.
    std::vector<XpString> EnumSubKeys() const;
    std::vector<XpString> EnumValues() const;

    // Writes name + "Count" and one value per text, in one change; values of
    // a longer earlier list beyond the new count stay. 0 or 0x8000.
    XpResult SetStringList(const XpString& name, const std::vector<XpString>& list);
    // The list when name + "Count" exists: that many entries, a missing one
    // taking the default of its index (or the empty text); otherwise the
    // defaults. Counts above kMaxListLength are taken as kMaxListLength.
    std::vector<XpString> GetStringList(const XpString& name, const std::vector<XpString>& defaults) const;

    static constexpr int32_t kMaxListLength = 100000;
    static constexpr int32_t kMaxNameLength = 255;

private:
    bool m_open = false;
    XpString m_path;
    int32_t m_root = 0;
    int32_t m_access = XP_REGISTRY_READ;
    std::string m_storeFile;             // the root's file, fixed at OpenKey
    std::vector<XpString> m_keys;        // the steps of the key path
};
