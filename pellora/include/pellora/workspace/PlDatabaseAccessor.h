#pragma once
// PlDatabaseAccessor: the database accessor of a pellora workspace.
//
// A workspace is an explicit list of files, not a folder tree: the accessor
// keeps one record per file the user added in a flat database of its own,
// keyed by the file's path, each record numbered with an id from the
// database's counter. It answers the browser library's questions about keys
// and records, adds files one by one or by walking folders, removes records
// (posting kind-4 notifications), and writes ratings and orientations into
// the image files. Reading file information, tags and pictures is its base's.
//
// One record per file: a file is known by its resolved path (links and
// ".." followed) and, while it exists, by its identity on its device
// (XpFileOperation::IsSameFile), so that a file reached a second way
// (through a link, a folder given again under another name, a hard link)
// is the record it has already; the first record of a file stays, keeping
// the path the user gave.
//
// Accepted files: JPEG (by name and by content), TIFF, QMT, QM2 and VZK,
// while the type is also among the working types, whose paths a workspace
// file can hold. Hidden files (a name
// beginning with a full stop) are not imported from folders; a folder walk
// does not follow links to folders and enters no folder twice.
//
// Threads: key and record queries from any thread, each under the
// database's lock; readContents on the command worker; imports, removals,
// ratings and orientation changes on the user-interface thread, where
// `count` is also kept. Notifications are delivered on the core's sender.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "browser/BbContentsFlat.h"
#include "browser/BbDatabaseAccessorOnFileSystem.h"

namespace pellora {

class PlDatabaseAccessor : public browser::BbDatabaseAccessorOnFileSystem {
public:
    using BbDatabaseAccessorOnFileSystem::BbDatabaseAccessorOnFileSystem;
    // Empties the database first.
    ~PlDatabaseAccessor() override;

    // --- Keys and records -------------------------------------------------------
    // A key of exactly one path is valid; its path, else the empty text.
    bool isValidKey(const browser::BbContentsKey& key) const override;
    XpString getKeyPath(const browser::BbContentsKey& key) const override;
    bool contains(const browser::BbContentsKey& key) const override;
    XpSharedPtr<browser::BbContents> findContents(const browser::BbContentsKey& key) const override;
    // Every record in the database's order, in a new vector.
    XpSharedPtr<browser::BbContentsVector> getAllContents() const override;
    // The first record of the id in the database's order; empty when none.
    XpSharedPtr<browser::BbContents> findById(int32_t id) const;
    // A view of the whole workspace for the browser and the workspace file.
    XpSharedPtr<browser::BbDatabaseView> createFullView() const;
    static browser::BbContentsKey makeKey(const XpString& path);
    // The key of the record that holds the file the path names, under the
    // path it was added with: the path's own key when the workspace holds
    // it, else the key of the record whose file resolves to the same path
    // or is the same file on its device now; an empty key (no path) when
    // no record holds the file.
    browser::BbContentsKey recordKeyOf(const XpString& path) const;
    // The record of the file the path names (recordKeyOf); empty when none.
    XpSharedPtr<browser::BbContents> findRecordOf(const XpString& path) const;
    // A file the workspace can take now: it exists, can be opened and is
    // not empty.
    static bool isReadableFile(const XpString& path);

    // --- Adding -------------------------------------------------------------------
    // A record of the file with path 0, its type by name and the id; empty
    // when none can be made.
    XpSharedPtr<browser::BbContents> createContents(const XpString& path, int32_t id) const;
    // True when the key is in the database already, or is now: a valid key
    // naming an existing file (not a folder) of an accepted type gets a
    // record with the next id. False for a file another record holds under
    // another path (recordKeyOf).
    bool addContents(const browser::BbContentsKey& key);
    // The same for the base's door: 0, or 0xC002 when refused.
    XpResult addContents(const XpString& path) override;
    // Adds the file and queues its enumeration; true and `count` one more
    // when both succeed. A file already there, under this path or another
    // one of it, is enumerated and counted again under the path it has.
    bool addItem(const XpString& path);
    // Adds a file read back from a workspace with the facts and id of the
    // record loaded from it (later ids lie above it), then as addItem.
    // False for an empty record or a path already in the workspace. (A
    // workspace that holds one file twice, under two paths, keeps both,
    // since only the user takes an item out: the first is found by
    // recordKeyOf.)
    bool addItemFromWorkspace(const XpString& path, const XpSharedPtr<browser::BbContents>& loaded);
    // Adds the files of the folder (and with recursive, of its sub-folders):
    // true when any file was accepted. The files named as pictures that it
    // cannot take (empty, unreadable) are appended to `refused` (when given),
    // so that one import tells of them once, by name (tellRefusedFiles);
    // files of other kinds (a workspace saved in the folder, documents) are
    // passed over without a word. False when the folder cannot be read.
    bool importFiles(const XpString& folder, bool recursive, std::vector<XpString>* refused);
    // One warning naming the refused files (up to kPlNamedRefusedFiles of
    // them, then how many more); nothing for none.
    static void tellRefusedFiles(const std::vector<XpString>& paths);

    // Whether a workspace file can hold the path (at most 1,025 units):
    // files whose paths it cannot hold are refused when added, and kept
    // until takeRefusedLongPaths hands them to the importer, which tells the
    // user once per import, naming them (tellRefusedLongPaths).
    static bool fitsWorkspace(const XpString& path);
    std::vector<XpString> takeRefusedLongPaths();
    bool hasRefusedLongPaths() const { return !m_tooLong.empty(); }
    static void tellRefusedLongPaths(const std::vector<XpString>& paths);

    // Files accepted for enumeration since the count was last set.
    int32_t getCount() const { return m_count; }
    void setCount(int32_t count) { m_count = count; }

    // --- Removing -------------------------------------------------------------------
    // Removes the record of the key and posts a kind-4 notification with
    // it: 0, or 0xC306 when the key is not in the database.
    XpResult removeContents(const browser::BbContentsKey& key);
    // Each record's key in turn: the last failure, or 0.
    XpResult removeContents(const XpSharedPtr<browser::BbContentsVector>& records) override;
    // Empties the database (ids go on from where they were) and, when it
    // held records, posts one kind-4 notification with all of them.
    void removeAll();

    // --- Reading and writing ---------------------------------------------------------
    // The file information and the tags of the record; 0 whatever they
    // answered (the worker's enumeration).
    XpResult readContents(const XpSharedPtr<browser::BbContents>& contents, int32_t argument) override;
    // The record takes the rating (-3 none, 0 to 4 stars), whatever the
    // file answers, so that the workspace keeps it;
    // then it is written into the file in place (stars + 1, 0 for none) and
    // "done" (code 0) is posted so that the tile is drawn again. Answers 0
    // when the file holds the rating now, else the code of a file that was
    // not changed: 0xC306 gone, 0xC308 read-only, 0xC30B access denied,
    // 0xC309 no writer for the type, 0xC30C no rating field (the camera
    // wrote none; "no rating" is then what the file holds, and succeeds),
    // ... The caller tells the user (PlRatingFailures).
    XpResult setRating(const XpSharedPtr<browser::BbContents>& contents, int32_t rating) override;
    // Turns the file's orientation by the rotation code (quarter turns)
    // and answers the write's code. After a write that succeeded: the tags
    // are read again, the keeper drops the record's pictures of every
    // version, the version previews turn with the file, and "done" with code
    // 0x401 asks the browser to refresh the record's tiles. A failed write
    // changes and posts nothing.
    XpResult updateFile(const XpSharedPtr<browser::BbContents>& contents, int32_t rotation) override;
    // The record takes the size and dates its file has on disk now (after a
    // write into it), so that a saved workspace holds what the disk does;
    // nothing when the file cannot be opened.
    static void takeFileFacts(const XpSharedPtr<browser::BbContents>& contents);
    // The keeper forgets the record's pictures of every version, so that
    // they are read from the file again.
    void dropPictures(const XpSharedPtr<browser::BbContents>& contents) const;

    // Whether the record's rating lives in the workspace only: the last
    // rating given could not be written into its file (setRating), or the
    // workspace holds a rating its file does not (found when the file is
    // read, as after a workspace is opened). Its tile carries a mark. Any
    // thread.
    bool isRatingInWorkspaceOnly(const browser::BbContents& contents) const;

    // Called (user-interface thread) after each change of the items made
    // through the accessor: a rating given, a record removed.
    void setEditListener(std::function<void()> listener) { m_editListener = std::move(listener); }

protected:
    // JPEG by name, JPEG by content, TIFF, QMT, QM2, VZK.
    std::vector<int32_t> collectRoots() override;

private:
    // Device and node.
    using FolderIdentity = std::pair<uint64_t, uint64_t>;
    using FileNode = std::pair<uint64_t, uint64_t>;

    // How a file is known: its resolved path (UTF-8), and its device and
    // node while it can be examined.
    struct FileMarks {
        std::string resolved;
        std::optional<FileNode> node;
    };
    static FileMarks marksOf(const XpString& path);

    // With the database's lock held: the key of the record that holds the
    // file of the path (whose marks are given), empty when none; noting and
    // forgetting a record's file. A node is taken for the record's file only
    // while that file still is the path's (a file written anew by a rename
    // has another node, and its old node may be given to another file).
    browser::BbContentsKey recordKeyOfFile(const FileMarks& marks, const XpString& path) const;
    void noteFile(const FileMarks& marks, const browser::BbContentsKey& key);
    void forgetFile(const browser::BbContentsKey& key);
    // The record's file as it is now (after a write, or read again by the
    // worker): its node is noted again.
    void noteFileAgain(const XpSharedPtr<browser::BbContents>& contents);

    bool importFolder(const XpString& folder, bool recursive, std::vector<XpString>& refused,
                      std::set<FolderIdentity>& visited);
    // Posts a notification about records on the core's sender.
    void postRemoved(const XpSharedPtr<browser::BbContentsVector>& records) const;
    void postDone(const XpSharedPtr<browser::BbContents>& contents, int32_t code) const;
    // The stored rating written into the record's file and read back.
    static XpResult writeRating(const browser::BbContents& contents, uint32_t stored);
    // The tags read again; a rating the record has stays when the file
    // holds none.
    void readTagsKeepingRating(const XpSharedPtr<browser::BbContents>& contents);

    browser::BbContentsFlat m_flat;
    // Each record's file by its resolved path (UTF-8) and by its node, and
    // back; under the database's lock.
    std::map<std::string, browser::BbContentsKey> m_files;
    std::map<FileNode, browser::BbContentsKey> m_nodes;
    std::map<browser::BbContentsKey, FileMarks> m_marksOf;
    int32_t m_count = 0;
    std::function<void()> m_editListener;
    std::vector<XpString> m_tooLong;
    // The records whose rating lives in the workspace only; a lock of its
    // own, which the tiles' painter takes under the view's.
    void markRatingInWorkspaceOnly(const browser::BbContentsKey& key, bool only);
    mutable std::mutex m_workspaceOnlyLock;
    std::set<browser::BbContentsKey> m_ratingInWorkspaceOnly;   // guarded by m_workspaceOnlyLock
};

// The paths in their order, each file or folder once: a path that names
// what an earlier one names (its resolved path, or its device and node:
// XpFileOperation::IsSameFile) is left out.
std::vector<XpString> plOncePerFile(const std::vector<XpString>& paths);

// How many refused files an import's warning names.
inline constexpr size_t kPlNamedRefusedFiles = 10;

// The files' names (with wholePaths, their paths as shown), quoted and
// separated by commas: the first `named` of them, then how many more there
// are.
XpString plNamesOfFiles(const std::vector<XpString>& paths, size_t named, bool wholePaths = false);

// Box type of the warning about files a command left out because they
// cannot be reached now (warning, OK).
inline constexpr int32_t kPlBoxTypeUnreachable = 0x2001;

// One warning naming the files a command left out because they cannot be
// reached now (a drive not mounted, a folder renamed); nothing for none.
void plTellUnreachableFiles(const std::vector<XpString>& paths);

// The text of the key `one` for one file (its name for "%s"), or of the key
// `several` for more (their count for "%d", then the first one's name for
// "%s"); empty for none.
XpString plTextNamingFiles(const std::vector<XpString>& paths, const char16_t* one, const char16_t* several);
// The text of the key `one` for one file (its name for "%s"), or of the key
// `several` for more (plNamesOfFiles of them for "%s"); empty for none.
XpString plTextListingFiles(const std::vector<XpString>& paths, const char16_t* one, const char16_t* several,
                            size_t named);

// The files one rating command could not write its rating into: the
// workspace keeps the rating, and the user is told every time, by the
// files' paths, why the files do not hold it: on the notice board
// (sayPlNotice), which stops nothing and takes no click.
class PlRatingFailures {
public:
    // The file's answer to the write (0 adds nothing).
    void add(XpResult code, const XpString& path);
    bool empty() const { return m_noField.empty() && m_notWritten.empty(); }
    // One notice naming the files: those without a place for a rating and
    // those that could not be written, by their paths (so that the folder
    // shows); nothing when every file took it.
    void report() const;
    // The notice's text; empty when every file took it.
    XpString text() const;

private:
    std::vector<XpString> m_noField;
    std::vector<XpString> m_notWritten;
};

} // namespace pellora
