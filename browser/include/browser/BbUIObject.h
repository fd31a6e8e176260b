#pragma once
// The tree of UI objects through which a browser view shows its records.
//
// A style builds the tree: a list (BbUIObjectComposite, or the groupable
// BbUIObjectCompositeWithGroups) of tiles (BbUIObjectContents), one per
// record and, for a RAW file with versions, one more per version. An
// arranger gives every object its bounds and display level, visitors
// (BbUIObjectVisitor.h) hit-test, select, commit and scroll it, the sorter
// reorders and groups a list's children, and the filter manager hides tiles
// through flag 0x10.
//
// Geometry moves through a cycle: arrange (bounds, display level), commit
// (the previous bounds and level take the new ones), draw (with the previous
// ones). The item tile of a record and its version tiles share one list of
// per-version selection bits; every flag operation copies the selected bit
// into that list at the object's version index, quietly (the bits are read
// when needed, nobody listens to them).
//
// Objects are shared through XpSharedPtr: a list owns its children, styles
// and views share them. The tree has no lock of its own: it is used on the
// user-interface thread, the canvas's refresh thread and the notification
// thread, always under the view's lock and then the style's lock.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "browser/BbContentsKey.h"
#include "uikit/LfValue.h"

namespace browser {

class BbContents;
class BbUIObjectVisitor;

// The selection bits of a record's versions, shared by its item tile and its
// version tiles.
class VersionSelectedState : public LfValue<std::vector<bool>, 0, 1> {
public:
    using LfValue::LfValue;
};

// Flag bits of an object.
inline constexpr uint32_t bbObjectSelected = 0x1;
inline constexpr uint32_t bbObjectHover = 0x4;
inline constexpr uint32_t bbObjectFocus = 0x8;
inline constexpr uint32_t bbObjectFiltered = 0x10;          // hidden by the filter
inline constexpr uint32_t bbObjectSelectable = 0x100;
inline constexpr uint32_t bbObjectClickAction = 0x200;      // acts on a single click
inline constexpr uint32_t bbObjectDoubleClickAction = 0x1000;
inline constexpr uint32_t bbObjectMomentary = 0x2000;       // selected only while pressed
inline constexpr uint32_t bbObjectRightPressAction = 0x4000;

// Events whose action an object may answer.
inline constexpr int32_t kBbEventRightPress = 1024;
inline constexpr int32_t kBbEventDoubleClick = 4096;

// The action a group header answers for a right press.
inline constexpr int32_t kBbGroupHeaderAction = 29;

// A sort or group key: a property id and its direction.
struct BbSortKey {
    int32_t id = 0;
    uint8_t ascending = 1;   // nonzero: small values first

    bool operator==(const BbSortKey&) const = default;
};

using BbUIObjectVector = std::vector<XpSharedPtr<class BbUIObject>>;

class BbUIObject {
public:
    BbUIObject() = default;
    virtual ~BbUIObject() = default;
    BbUIObject(const BbUIObject&) = delete;
    BbUIObject& operator=(const BbUIObject&) = delete;

    // Flags, action code and value back to 0, every version bit cleared.
    virtual void resetState();
    // The action the view posts for an event; asked only when the object's
    // matching flag is set. 0 here.
    virtual int32_t getActionCode(int32_t event) const;
    virtual int32_t getActionValue(int32_t event) const;
    // Calls exactly one visit operation of the visitor; lists go on with
    // their children.
    virtual void accept(BbUIObjectVisitor& visitor) = 0;

    // --- Geometry -------------------------------------------------------------
    const XpRect& getBounds() const { return m_bounds; }
    void setBounds(const XpRect& bounds) { m_bounds = bounds; }
    const XpRect& getPreviousBounds() const { return m_previousBounds; }
    void setPreviousBounds(const XpRect& bounds) { m_previousBounds = bounds; }
    // 0 to 255; above 0 means displayed.
    int32_t getDisplayLevel() const { return m_displayLevel; }
    void setDisplayLevel(int32_t level) { m_displayLevel = level; }
    int32_t getPreviousDisplayLevel() const { return m_previousDisplayLevel; }
    void setPreviousDisplayLevel(int32_t level) { m_previousDisplayLevel = level; }
    bool isDisplayed() const { return m_displayLevel > 0; }

    // --- Flags ------------------------------------------------------------------
    uint32_t getFlags() const { return m_flags; }
    bool isSelected() const { return (m_flags & bbObjectSelected) != 0; }
    bool isVisible() const { return (m_flags & bbObjectFiltered) == 0; }
    bool hasFlags(uint32_t mask) const { return (m_flags & mask) != 0; }
    void setFlags(uint32_t flags);
    // flags = ((flags | set) & ~clear) ^ toggle: clearing wins over setting.
    void changeFlags(uint32_t set, uint32_t clear, uint32_t toggle);
    // The same; true when the flags changed.
    bool modifyFlags(uint32_t set, uint32_t clear, uint32_t toggle);
    void setSelected(bool selected);
    void toggleSelected();

    // --- Action -----------------------------------------------------------------
    void setAction(int32_t code, int32_t value)
    {
        m_actionCode = code;
        m_actionValue = value;
    }
    int32_t getActionCodeField() const { return m_actionCode; }
    int32_t getActionValueField() const { return m_actionValue; }

    // --- Versions ---------------------------------------------------------------
    // -1 for the item itself, 0, 1, ... for that version of its record.
    int32_t getVersionIndex() const { return m_versionIndex; }
    void setVersionIndex(int32_t index) { m_versionIndex = index; }
    // The selection bits; bind a version tile's to its item tile's.
    VersionSelectedState& versionSelection() { return m_versionSelection; }
    const VersionSelectedState& versionSelection() const { return m_versionSelection; }

private:
    // Copies the selected bit into the version bits at the version index.
    void mirrorSelection();

    VersionSelectedState m_versionSelection;
    uint32_t m_flags = 0;
    int32_t m_actionCode = 0;
    int32_t m_actionValue = 0;
    XpRect m_bounds;
    int32_t m_displayLevel = 0;
    XpRect m_previousBounds;
    int32_t m_previousDisplayLevel = 0;
    int32_t m_versionIndex = -1;
};

// A tile: one record, or one version of it.
class BbUIObjectContents : public BbUIObject {
public:
    explicit BbUIObjectContents(const XpSharedPtr<BbContents>& contents) : m_contents(contents) {}

    void accept(BbUIObjectVisitor& visitor) override;

    const XpSharedPtr<BbContents>& getContents() const { return m_contents; }
    // The record's key; empty without a record.
    BbContentsKey getLocation() const;
    // The date of the version shown in the caption, read once from the
    // record's version previews; empty for the item tile, for version 0 and
    // when the record has no such version.
    XpString getVersionDateText();
    // Extra extent of the caption, set by the arranger.
    int32_t getCaptionOffset() const { return m_captionOffset; }
    void setCaptionOffset(int32_t offset) { m_captionOffset = offset; }

private:
    const XpSharedPtr<BbContents> m_contents;
    int32_t m_captionOffset = 0;
    XpString m_versionDateText;
};

// A list of objects in display order.
class BbUIObjectComposite : public BbUIObject {
public:
    void accept(BbUIObjectVisitor& visitor) override;

    virtual void add(const XpSharedPtr<BbUIObject>& child);
    // Before position index; at the count appends, beyond it nothing.
    virtual void insert(const XpSharedPtr<BbUIObject>& child, int32_t index);
    // Nothing for an index outside the list.
    virtual void removeAt(int32_t index);
    // The first child that is this object; nothing when there is none.
    virtual void remove(const XpSharedPtr<BbUIObject>& child);
    virtual void clear();
    // Orders the children by the key (stable).
    virtual void sort(const BbSortKey& key);

    int32_t getChildCount() const { return static_cast<int32_t>(m_children.size()); }
    // Empty outside the list.
    XpSharedPtr<BbUIObject> getChild(int32_t index) const;
    void reserve(int32_t count);
    // The children themselves, for the sorter and the filter.
    BbUIObjectVector& children() { return m_children; }
    const BbUIObjectVector& children() const { return m_children; }

private:
    BbUIObjectVector m_children;
};

// The header of one group of a grouped list.
class BbUIObjectGroup : public BbUIObject {
public:
    void accept(BbUIObjectVisitor& visitor) override;
    // kBbGroupHeaderAction and 0 for a right press; 0 otherwise.
    int32_t getActionCode(int32_t event) const override;
    int32_t getActionValue(int32_t event) const override;

    int32_t getFirstIndex() const { return m_firstIndex; }
    void setFirstIndex(int32_t index) { m_firstIndex = index; }
    int32_t getCount() const { return m_count; }
    // Sets the shown count too.
    void setCount(int32_t count)
    {
        m_count = count;
        m_shownCount = count;
    }
    // How many of the group's children the arranger laid out.
    int32_t getShownCount() const { return m_shownCount; }
    void setShownCount(int32_t count) { m_shownCount = count; }
    const XpString& getLabel() const { return m_label; }
    void setLabel(const XpString& label) { m_label = label; }

private:
    int32_t m_firstIndex = 0;
    int32_t m_count = 0;
    int32_t m_shownCount = 0;
    XpString m_label;
};

// The same object as a group header, sharing its counter; empty for any
// other object.
XpSharedPtr<BbUIObjectGroup> dynamicCastToObjectGroup(const XpSharedPtr<BbUIObject>& object);

// Orders and groups the children of a list (BbUIObjectSorter.h).
class IBbUIObjectSorter {
public:
    virtual ~IBbUIObjectSorter() = default;
    // A new sorter of the same kind, owned by the caller.
    virtual std::unique_ptr<IBbUIObjectSorter> clone() const = 0;
    // Replaces the headers by one per group of the group key and orders the
    // children group by group, inside each group by the sort key.
    virtual void group(BbUIObjectVector& children, const BbSortKey& sortKey, BbUIObjectVector& headers,
                       const BbSortKey& groupKey) = 0;
    // Orders the children by the key; 0.
    virtual int32_t sort(BbUIObjectVector& children, const BbSortKey& key) = 0;
};

// A list that can be divided into groups, each with a header. Any change to
// the children makes the groups stale until the next grouping; while they
// are stale the list reports one group of every child.
class BbUIObjectCompositeWithGroups : public BbUIObjectComposite {
public:
    // Keeps a sorter of its own, a clone of the given one.
    explicit BbUIObjectCompositeWithGroups(const IBbUIObjectSorter& sorter);

    void accept(BbUIObjectVisitor& visitor) override;
    void add(const XpSharedPtr<BbUIObject>& child) override;
    void insert(const XpSharedPtr<BbUIObject>& child, int32_t index) override;
    void removeAt(int32_t index) override;
    void remove(const XpSharedPtr<BbUIObject>& child) override;
    void clear() override;
    // Groups again by the stored group key when there is one; otherwise
    // sorts as a plain list, leaving the headers as they are.
    void sort(const BbSortKey& key) override;
    // Groups the children and stores the group key.
    virtual void groupBy(const BbSortKey& sortKey, const BbSortKey& groupKey);

    // The list whose children are the headers.
    const XpSharedPtr<BbUIObjectComposite>& getGroupComposite() const { return m_groups; }
    const BbSortKey& getGroupKey() const { return m_groupKey; }
    bool isGroupValid() const { return m_groupsValid; }
    bool isGrouped() const { return m_groupsValid && m_groupKey.id != 0; }
    // The headers' number while the groups are valid, else 1.
    int32_t getGroupCount() const;
    // Header i while the groups are valid; otherwise, for 0, a new header of
    // every child without a label. Empty outside.
    XpSharedPtr<BbUIObject> getGroup(int32_t index) const;

private:
    std::unique_ptr<IBbUIObjectSorter> m_sorter;
    XpSharedPtr<BbUIObjectComposite> m_groups;
    BbSortKey m_groupKey;
    bool m_groupsValid = false;
};

} // namespace browser
