#pragma once
// The versions of development settings asked for files that are about to be
// opened: path -> version key.
//
// The converter's command line, its single-instance hand-over and dropped
// items say which version of a RAW file to open ("/v 3 photo.qm2"); they
// enter it here on the user-interface thread before the document is
// opened. The RAW reader, on its own thread, takes the entry of the path it
// reads (find and erase in one step) and opens that version; a path without
// an entry opens the file's current version. Entries of paths that are never
// read as RAW files stay for the life of the process.
//
// Every operation takes the map's lock, so any thread may use it. Looking a
// path up never creates an entry. Paths are kept absolute (a relative one
// against the working folder when it is given) and compared by the
// documents' spelling (bfDocumentIdentity, exactly, case counting), so the
// entry of a path reaches the document opened for it and no other.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "base/XpString.h"
#include "framework/BfDocumentPath.h"

class BfPendingVersions {
public:
    BfPendingVersions() = default;
    BfPendingVersions(const BfPendingVersions&) = delete;
    BfPendingVersions& operator=(const BfPendingVersions&) = delete;

    // Enters the version key for the path, replacing an earlier one.
    void set(const XpString& path, int32_t key);
    // The key entered for the path; nothing when there is none.
    std::optional<int32_t> find(const XpString& path) const;
    // The key entered for the path, and the entry erased; nothing (and no
    // change) when there is none.
    std::optional<int32_t> take(const XpString& path);
    // Erases the entry of the path, when there is one.
    void erase(const XpString& path);
    int32_t count() const;
    void clear();

private:
    mutable std::mutex m_lock;
    std::map<XpString, int32_t, BfDocumentPathLess> m_keys;
};

// The process's map, filled by the converter's start-up and main window and
// read by the RAW reader.
BfPendingVersions& pendingVersionByPath();
