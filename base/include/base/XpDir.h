#pragma once
// Folders and their enumeration.
//
// XpAbstractDir holds the filter of an enumeration (kinds of entries and a
// simple name pattern) and the operations that work over any enumeration:
// the total size of a folder's contents and its number of entries. XpDir
// enumerates a folder on disk and hands out each entry as a new object: an
// XpDir for a sub-folder, an XpFile (closed) for anything else.
//
// Symbolic links are never followed by an enumeration: a link, whatever it
// points to, is handed out as a file. So GetSize, CountEntries and every
// walk over a folder tree stay inside the tree and end even where links form
// loops; a link to a picture still reads as that picture.
//
// An XpDir with a running enumeration belongs to one thread; the entries it
// hands out are independent objects that may outlive it. The order of the
// entries is the system's (callers sort where they need to).

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/XpAbstractFile.h"
#include "base/XpSharedPtr.h"

// Filter flags of FindFirst. When more than one of the three name tests is
// set, the first in this order decides. Names compare exactly (with case).
inline constexpr int32_t XP_DIR_FOLDERS = 0x1;        // accept folders
inline constexpr int32_t XP_DIR_FILES = 0x2;          // accept files
inline constexpr int32_t XP_DIR_ALL = 0x3;
inline constexpr int32_t XP_DIR_NAME_EQUALS = 0x100;  // the name equals the pattern
inline constexpr int32_t XP_DIR_NAME_BEGINS = 0x200;  // the name begins with the pattern
inline constexpr int32_t XP_DIR_NAME_ENDS = 0x400;    // the name ends with the pattern

class XpAbstractDir : public XpAbstractFSObj {
public:
    // Empty path, filter XP_DIR_ALL, empty pattern.
    XpAbstractDir() = default;

    bool IsFile() const override { return false; }
    bool IsDirectory() const override { return true; }

    // Starts (or restarts) an enumeration with the filter; 0 also when no
    // entry is accepted.
    virtual XpResult FindFirst(int32_t flags, const XpString& pattern) = 0;
    // The next accepted entry; empty at the end, and after it until
    // FindFirst starts again.
    virtual XpSharedPtr<XpAbstractFSObj> FindNext() = 0;
    // Ends the enumeration; 0x8101 when none is running.
    virtual XpResult FindClose() = 0;

    // The total size of the folder's contents, sub-folders included (entries
    // whose size is unknown add nothing); -1 when the folder cannot be
    // enumerated. Replaces any running enumeration of this object.
    int64_t GetSize() const override;
    // The number of entries of the folder, with recursive those of every
    // sub-folder as well; 0 when the folder cannot be enumerated. Replaces any
    // running enumeration of this object.
    virtual int64_t CountEntries(bool recursive);

    // The filter: whether an entry of this kind and name is accepted.
    virtual bool MatchEntry(bool isFolder, std::u16string_view name) const;

    int32_t GetFilterFlags() const { return m_flags; }
    XpString GetPattern() const { return m_pattern; }

protected:
    XpAbstractDir(const XpAbstractDir&) = default;
    XpAbstractDir& operator=(const XpAbstractDir&) = default;

    void SetFilter(int32_t flags, const XpString& pattern)
    {
        m_flags = flags;
        m_pattern = pattern;
    }

private:
    // The enumeration state (filter here, position in subclasses) is mutable:
    // GetSize, a query, runs an enumeration of its own.
    mutable int32_t m_flags = XP_DIR_ALL;
    mutable XpString m_pattern;
};

class XpDir : public XpAbstractDir {
public:
    // The path may end with a separator or not.
    explicit XpDir(const XpString& path);
    // Ends a running enumeration.
    ~XpDir() override;

    XpDir(const XpDir&) = delete;
    XpDir& operator=(const XpDir&) = delete;

    // The last component of the path without what follows its last full
    // stop: a folder named "photos.old" has the title "photos".
    XpString GetTitle() const override;
    // As for a file: 0x8105 when the path cannot be examined.
    XpResult GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const override;
    bool IsReadOnly() const override;
    bool IsHidden() const override;

    // 0x8106 for a missing folder (or a path that is not a folder), 0x8108
    // when access is denied, 0x810B with too many open files, 0x8401 out of
    // memory.
    XpResult FindFirst(int32_t flags, const XpString& pattern) override;
    XpSharedPtr<XpAbstractFSObj> FindNext() override;
    XpResult FindClose() override;

private:
    struct Enumeration;

    // Moves to the next accepted entry, or marks the end.
    void Advance();

    mutable std::unique_ptr<Enumeration> m_enumeration; // null when none runs (mutable: see XpAbstractDir)
};
