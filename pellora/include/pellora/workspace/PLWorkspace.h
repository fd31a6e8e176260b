#pragma once
// PLWorkspace: the current workspace of pellora as a file: its path (or the
// untitled name), the header with the window, thumbnail, sort, filter and
// preview settings, one record per preview pane, and the reading and
// writing of the workspace file (PlWorkspaceFormat.h). The items are not
// held here but in the program's database accessor: saving takes them from
// it, loading hands them to it.
//
// While a named workspace is current the object holds an advisory lock on
// its file (XpFileLock), so that a second pellora does not take the same
// workspace as its own; `clear`, `releaseFile` and the next save let it go.
//
// User-interface thread only.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "base/XpFileLock.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "pellora/workspace/PlWorkspaceFormat.h"

class XpFile;

namespace browser {
class BbContents;
}

namespace pellora {

class PlDatabaseAccessor;

// The header block of the workspace.
class PLWorkspaceHeaderInfo : public PlWorkspaceHeaderData {
public:
    virtual ~PLWorkspaceHeaderInfo() = default;
    void clear() { static_cast<PlWorkspaceHeaderData&>(*this) = PlWorkspaceHeaderData(); }
};

// The record of one preview pane.
class PLMagnifierWindowInfoData {
public:
    PLMagnifierWindowInfoData() = default;
    explicit PLMagnifierWindowInfoData(const PlWorkspacePaneData& data) : record(data) {}
    PlWorkspacePaneData record;
};

// The records of the panes, in pane order.
class PLMagnifierWindowInfo {
public:
    virtual ~PLMagnifierWindowInfo() = default;
    // The record at the index; empty outside the list.
    XpSharedPtr<PLMagnifierWindowInfoData> getAt(int32_t index) const;
    // Replaces the list by rows x columns empty records (none when either
    // is 0 or below).
    void resize(int32_t rows, int32_t columns);
    void append(const PlWorkspacePaneData& record);
    int32_t getCount() const { return int32_t(m_records.size()); }
    void clear() { m_records.clear(); }

private:
    std::vector<XpSharedPtr<PLMagnifierWindowInfoData>> m_records;
};

class PLWorkspace {
public:
    // An untitled workspace; sets the untitled name from the texts
    // "Strings/WSP/DefaultFileName" and "Strings/WSP/Extension" when they
    // are there.
    PLWorkspace();
    // clear.
    virtual ~PLWorkspace();
    PLWorkspace(const PLWorkspace&) = delete;
    PLWorkspace& operator=(const PLWorkspace&) = delete;

    // The name of an untitled workspace ("Untitled.PLW" until a workspace
    // takes it from the texts).
    static XpString getDefaultName();

    const XpString& getPath() const { return m_path; }
    void setPath(const XpString& path) { m_path = path; }
    // True when the path is not the untitled name (compared with case: two
    // names differing in case are two files).
    bool hasOwnPath() const;

    PLWorkspaceHeaderInfo& getHeader() { return m_header; }
    PLMagnifierWindowInfo& getMagnifierInfo() { return m_magnifierInfo; }
    // The program's accessor; null before pellora's browser side started.
    PlDatabaseAccessor* getDatabaseAccessor() const;

    // Releases the file, takes the untitled name, zeroes the header, empties
    // the pane records and lets the accessor drop every item.
    void clear();
    // clear; true.
    bool reset();

    // Writes the workspace into the file: header, pane records (rows x
    // columns of the header, empty ones for panes without a record), the
    // items of the accessor in the order of their ids. The file is written
    // beside the target and put in its place at the end, so a failed save
    // leaves the old file whole. Not as a copy: the workspace is named by
    // the path afterwards and holds it. False when anything failed (also
    // when another holder has the target, without an accessor, or when an
    // item's path is too long for the format: unsavedItems names those);
    // the workspace then keeps its name and its hold.
    // The file records the folder it is saved in, or with `savedAs` the
    // folder of that workspace file (an image saved elsewhere to be
    // compared with the workspace's own file records the same folder).
    bool save(const XpString& path, bool asCopy, const XpString& savedAs = XpString());
    // The paths of the items the last save could not write (empty when it
    // wrote them all).
    const std::vector<XpString>& unsavedItems() const { return m_unsaved; }
    // The code of the file operation that made the last save fail (0 when
    // it succeeded, or failed for another reason): 0x8108 for a file or
    // folder that may not be written, 0x8109 for a full disk, ...
    XpResult saveFailure() const { return m_saveFailure; }
    bool saveCurrent(bool asCopy) { return save(m_path, asCopy); }

    // Empties the workspace and reads the file: true when it is a whole
    // workspace (PlWorkspaceFormat.h); every item goes to the accessor in
    // file order (the sizes of the files that are there read from them).
    // Where its pictures are: a workspace opened in the folder it was saved
    // in takes the stored paths. One moved or copied elsewhere takes, for
    // each item below the folder it was saved in, the file at the same
    // place below its folder now when that file is there and the stored
    // one is not; when both are, the pictures question decides for all of
    // them (without one, or answered no, the stored paths stay). Items kept
    // apart from the workspace stay as stored. A file written before the
    // folder was recorded keeps every stored path that holds its file; for
    // the others it takes the files beside it under the folder below
    // which more than half of those are found.
    // An item whose file cannot be reached now keeps the facts the file
    // stored for it, so that a save writes it back unchanged; unreachable
    // lists them. The file is held afterwards. A save of a workspace into
    // the file's folder that was killed left its temporary behind: it is
    // swept first. False for a missing,
    // unreadable, held, foreign or damaged file (readFailure tells which),
    // which leaves an empty workspace named by the path and holding
    // nothing; the file is only read.
    bool load(const XpString& path);
    // Reads the file at the path through as load does, changing nothing of
    // this workspace: true when load would take it (readFailure tells why
    // not). What is open stays open until a file that can be opened is.
    bool check(const XpString& path);
    // The paths of the items the last load kept without their files, in
    // file order.
    const std::vector<XpString>& unreachableItems() const { return m_unreachable; }
    // Why the last load refused its file as a workspace (error None when
    // it did not read the file at all: missing, unreadable, held).
    struct PlwReadFailure {
        PlwReadError error = PlwReadError::None;
        uint64_t listedItems = 0;
        uint64_t wholeItems = 0;
    };
    const PlwReadFailure& readFailure() const { return m_readFailure; }

    // Asked while a workspace is read, when it was saved in another
    // folder and its pictures are found both where it was saved and
    // beside it now: true to take those beside it. Gets both folders.
    using PicturesQuestion = std::function<bool(const XpString& savedFolder, const XpString& folderNow)>;
    void setPicturesQuestion(PicturesQuestion question) { m_picturesQuestion = std::move(question); }

    // Takes the advisory lock on the path unless one is held: 0, or the
    // code of XpFileLock::Take.
    XpResult holdFile();
    void releaseFile() { m_heldFile.Release(); }
    bool isFileHeld() const { return m_heldFile.IsHeld(); }

    // The record of an item as the file stores it, and the record made from
    // a stored one (the size of a file that exists from the file system).
    static PlWorkspaceItemData itemDataOf(const browser::BbContents& contents);
    XpSharedPtr<browser::BbContents> contentsOf(const PlWorkspaceItemData& item) const;

private:
    bool writeTo(XpFile& file);
    // Reads the whole file into data; readFailure tells what was wrong.
    bool readFile(const XpString& path, PlWorkspaceFileData& data);
    // Points the items at the files the workspace opened at the path
    // means (see load).
    void placePictures(std::vector<PlWorkspaceItemData>& items, const XpString& workspacePath,
                       uint64_t savedFolderMark) const;

    PLWorkspaceHeaderInfo m_header;
    PLMagnifierWindowInfo m_magnifierInfo;
    XpString m_path;
    XpFileLock m_heldFile;
    std::vector<XpString> m_unsaved;
    XpResult m_saveFailure = XP_OK;
    std::vector<XpString> m_unreachable;
    PlwReadFailure m_readFailure;
    PicturesQuestion m_picturesQuestion;
};

} // namespace pellora
