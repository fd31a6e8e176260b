#pragma once
// Contents records of the converter's file browser.
//
// Every folder and file the browser has met is one BbContents, named by its
// identity (BbUrl.h): a BbContentsComposite for a folder, which owns a set of
// children, or a BbContentsItem for a file. Records are made by the contents
// tree and the file-system accessor, filled by the background commands on
// the worker thread and read by the view on the user-interface thread and by
// the notification sender's thread; every field is read and written under
// the record's own lock (identity and name never change and need none).
//
// Records are held only through XpSharedPtr: a folder holds its children
// strongly and a child its parent weakly, so a subtree lives while its
// parent's set or any caller holds it. Pictures and properties are handed
// out as shared pointers and are replaced, never changed in place, so a
// caller may keep using one after the record took another.
//
// A folder's children set is never changed while someone else holds it: the
// folder copies it before a change when it has been handed out (children,
// notifications), so a holder iterates a stable set on any thread.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "base/XpDateTime.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "base/XpSyncObject.h"
#include "imaging/XpHistogram.h"
#include "tessaro_browser/BbProperty.h"

class BfStringsManager;
class XpPixmapBase;
class XpTiffTagManager;

namespace tessaro_browser {

class BbContents;
class BbContentsVisitor;

// File-type codes of the browser's records.
inline constexpr int32_t kBbFileTypeFolder = static_cast<int32_t>(0x80000001u);
inline constexpr int32_t kBbFileTypeJpeg = 0x10000101;
inline constexpr int32_t kBbFileTypeTiff = 0x10000201;
inline constexpr int32_t kBbFileTypeQmt = 0x10010401;
inline constexpr int32_t kBbFileTypeQm2 = 0x10010402;
inline constexpr int32_t kBbFileTypeVzk = 0x10030401;
inline constexpr int32_t kBbFileTypeOther = 0x01000000;

// Result codes of the browser's model and file operations.
inline constexpr XpResult kBbFailed = 0x8000;
inline constexpr XpResult kBbEmptyArgument = 0x8002;
inline constexpr XpResult kBbNoParentLevel = 0x8202;
inline constexpr XpResult kBbChildExists = 0x8204;

// The order of a children set: names in plain code-unit order, so names
// that differ only in letter case are different children.
struct LessContents {
    bool operator()(const XpSharedPtr<BbContents>& a, const XpSharedPtr<BbContents>& b) const;
};

using BbContentsSet = std::set<XpSharedPtr<BbContents>, LessContents>;
using BbContentsSetPtr = XpSharedPtr<BbContentsSet>;

class BbContents {
public:
    // The identity is the parent's identity followed by name, or name alone
    // without a parent; the parent is held weakly.
    BbContents(const XpString& name, const XpSharedPtr<BbContents>& parent);
    virtual ~BbContents();

    BbContents(const BbContents&) = delete;
    BbContents& operator=(const BbContents&) = delete;

    const XpString& identity() const { return m_identity; }
    const XpString& name() const { return m_name; }

    // The parent; empty when there is none or it is gone.
    XpSharedPtr<BbContents> parent() const;
    // The very record held by the parent's set; empty without a parent (or
    // once the parent dropped it).
    XpSharedPtr<BbContents> self() const;

    // Folder operations; a file has no children: empty, empty, 0x8000,
    // nothing, 0x8000.
    virtual XpSharedPtr<BbContents> findChild(const XpString& name) const;
    virtual BbContentsSetPtr children() const;
    virtual XpResult addChild(const XpSharedPtr<BbContents>& child);
    virtual void removeChild(const XpSharedPtr<BbContents>& child);
    virtual XpResult clearChildren();

    // Hands this record (its `self`) to the visitor, under the record's lock.
    virtual void accept(BbContentsVisitor& visitor) = 0;

    // A folder exactly when `children` answers a set.
    bool isFolder() const { return !children().IsNull(); }

    XpString path() const;
    void setPath(const XpString& path);
    XpString displayName() const;
    void setDisplayName(const XpString& name);
    uint64_t size() const;
    void setSize(uint64_t size);
    int32_t fileType() const;
    void setFileType(int32_t fileType);

    XpDateTime date() const;
    // Stores the date and replaces the last-write date property by one of it.
    void setDate(const XpDateTime& date);

    // .qmt, .qm2 or .vzk.
    bool isRaw() const;
    bool isQmtOrQm2() const;

    XpSharedPtr<XpPixmapBase> thumbnail() const;
    void setThumbnail(const XpSharedPtr<XpPixmapBase>& pixmap);
    XpSharedPtr<XpPixmapBase> largeImage() const;
    void setLargeImage(const XpSharedPtr<XpPixmapBase>& pixmap);
    // Drops thumbnail and large image (the file changed on disk).
    void clearImages();

    // A copy of the luminance histogram, and its replacement.
    XpHistogram histogram() const;
    void setHistogram(const XpHistogram& histogram);
    // A new width x height picture of the histogram; empty when it cannot be
    // drawn (a width below 2, a height below 1).
    XpSharedPtr<XpPixmapBase> histogramImage(int32_t width, int32_t height) const;

    // The property of that identifier, or an empty pointer.
    XpSharedPtr<BbPropertyBase> property(int32_t id) const;
    void setProperty(int32_t id, const XpSharedPtr<BbPropertyBase>& property);

    // Makes the properties of the given identifiers (the details columns)
    // from the file's tags, with texts from `strings` (the application's
    // string table unless given). Does nothing for an empty manager.
    void readTags(const XpSharedPtr<XpTiffTagManager>& tagManager, const std::vector<int32_t>& columns);
    void readTags(const XpSharedPtr<XpTiffTagManager>& tagManager, const std::vector<int32_t>& columns,
                  const BfStringsManager* strings);

protected:
    mutable XpCriticalSection m_lock;

private:
    const XpWeakPtr<BbContents> m_parent;
    const XpString m_identity;
    const XpString m_name;
    XpHistogram m_histogram;
    std::map<int32_t, XpSharedPtr<BbPropertyBase>> m_properties;
    XpString m_path;
    XpString m_displayName;
    uint64_t m_size = 0;
    XpDateTime m_date;
    int32_t m_fileType = 0;
    XpSharedPtr<XpPixmapBase> m_thumbnail;
    XpSharedPtr<XpPixmapBase> m_largeImage;
};

// A folder.
class BbContentsComposite final : public BbContents {
public:
    BbContentsComposite(const XpString& name, const XpSharedPtr<BbContents>& parent);

    XpSharedPtr<BbContents> findChild(const XpString& name) const override;
    BbContentsSetPtr children() const override;
    // 0 when added; 0x8204 when a child of that name exists (kept, and the
    // new one not).
    XpResult addChild(const XpSharedPtr<BbContents>& child) override;
    void removeChild(const XpSharedPtr<BbContents>& child) override;
    // A new empty set; holders of the old one keep it. Always 0.
    XpResult clearChildren() override;
    void accept(BbContentsVisitor& visitor) override;

private:
    // The set to change: the current one when nobody else holds it, else a
    // copy that replaces it.
    BbContentsSet& writableChildren();

    BbContentsSetPtr m_children;
};

// A file.
class BbContentsItem final : public BbContents {
public:
    BbContentsItem(const XpString& name, const XpSharedPtr<BbContents>& parent);

    void accept(BbContentsVisitor& visitor) override;
};

} // namespace tessaro_browser
