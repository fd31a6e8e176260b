#pragma once
// The filter that decides which tiles a browser view shows.
//
// BbFilterManagerForContents keeps the criteria (a rating condition, an
// optional text searched without regard to letter case in chosen fields,
// and optional file-type conditions) and, when they changed, builds from
// them a small tree of typed expression nodes. Applying the filter to a list
// evaluates the tree for the record of each direct child and hides the tile
// (flag 0x10) or shows it again; it also decides whether a RAW record with
// versions shows its version tiles or its item tile. Setting criteria only
// marks the manager changed: the next apply rebuilds the expression once,
// however many changes came before it. Before the first apply there is no
// expression, every record passes, and only the version rule hides tiles.
//
// The application owns one manager and registers it on its bus right after
// itself; it receives every notification and ignores them all. The
// thumbnail browser sets criteria on the user-interface thread while a
// style may apply the filter on the canvas's refresh thread: criteria, the
// changed flag and the expression are all guarded by the manager's
// re-entrant lock, which apply holds for the whole rebuild and walk (always
// taken after the view's and the style's locks). A criteria change with
// notify set posts the filter notification (code 6) for the browser of the
// contents view, once such a view has registered; the view and its style
// answer it by applying the filter again.

#include <cstdint>
#include <memory>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "base/XpSyncObject.h"
#include "browser/XfObject.h"
#include "framework/IBfNotificationObserver.h"

namespace browser {

class BbContents;
class BbUIObject;

// The rating of a record: -3 none, 0 to 4 one to five stars.
using BbRanking = int32_t;
// A file-type code (class in bits 28-29, kind in bits 8-15).
using XpFileType = int32_t;
// A kind compared with bits 8 to 15 of a file type.
using XpFileTypeGroup = int32_t;

// The notification code a criteria change posts.
inline constexpr int32_t kBbFilterChangedCode = 6;

// Text fields searched for the search text.
enum bbFilterField : uint32_t {
    bbFilterDisplayName = 0x1,
    bbFilterCameraMake = 0x2,
    bbFilterCameraModel = 0x4,
};

struct BbFilterCriteria {
    XpString text;                       // empty: no text condition
    XpFileType fileType = 0x1000000;     // 0x1000000: any type
    uint32_t fileTypeMask = 0x30000000;  // 0x30000000: any class
    XpFileTypeGroup fileTypeGroup = 0;   // 0: any kind
    uint32_t textFields = bbFilterDisplayName;
    BbRanking rating = -3;
    bool exact = false;          // the rating must be equal; else at least
    bool showVersions = false;   // a record's versions show as tiles of their own
};

// A node of the filter's expression: evaluates to a T for a record.
template <class T>
class BbUIFilterExpression {
public:
    virtual ~BbUIFilterExpression() = default;
    virtual T evaluate(const BbContents& contents) const = 0;
    virtual std::unique_ptr<BbUIFilterExpression> clone() const = 0;
};

// The contents view as the filter sees it: it names the browser whose views
// the filter notification is about.
class IBbFilterView {
public:
    virtual ~IBbFilterView() = default;
    virtual XpSharedPtr<XfObject> getFilterSubject() const = 0;
};

class BbFilterManager : public IBfNotificationObserver {
public:
    BbFilterManager() = default;
    ~BbFilterManager() override;
    BbFilterManager(const BbFilterManager&) = delete;
    BbFilterManager& operator=(const BbFilterManager&) = delete;

    // Ignores every notification.
    bool notify(XpSharedPtr<BfNotification> notification) override;

    // Rebuilds the expression when the criteria changed, then applies it to
    // the object (a list: its direct children). True.
    virtual bool apply(BbUIObject* object);
    // Shows the object (a list: its direct children) whatever the criteria.
    virtual void showAll(BbUIObject* object) = 0;

    bool isChanged() const;
    void setChanged(bool changed);

protected:
    // With the lock held. The number of objects the filter was applied to.
    virtual int32_t applyToTree(BbUIObject* object, int32_t argument) = 0;
    // With the lock held: makes the expression from the criteria.
    virtual void buildExpression() {}

    // The expression; null before the first build.
    const BbUIFilterExpression<bool>* expression() const { return m_expression.get(); }
    void setExpression(std::unique_ptr<BbUIFilterExpression<bool>> expression);
    XpCriticalSection& lock() const { return m_lock; }

private:
    bool m_changed = true;
    std::unique_ptr<BbUIFilterExpression<bool>> m_expression;
    mutable XpCriticalSection m_lock;
};

class BbFilterManagerForContents : public BbFilterManager {
public:
    // The thumbnail browser's find mode: -1 every record, 0 only records
    // without rating, 1 to 5 exactly one to five stars, 6 to 9 at least one
    // to four stars; any other choice only records without rating.
    void setCriteria(int32_t choice, bool notify);
    void setShowVersions(bool show, bool notify);
    // Every criterion at once.
    void setCriteria(const BbFilterCriteria& criteria, bool notify);
    BbFilterCriteria getCriteria() const;
    // The contents view whose browser the filter notification names; null
    // to forget it.
    void setView(const IBbFilterView* view);

    void showAll(BbUIObject* object) override;

protected:
    int32_t applyToTree(BbUIObject* object, int32_t argument) override;
    void buildExpression() override;
    // Hides or shows one tile by the expression and the version rule.
    virtual void applyToObject(BbUIObject* tile);

private:
    // Marks the manager changed and, with notify, posts the notification.
    void changed(bool notify);

    BbFilterCriteria m_criteria;
    const IBbFilterView* m_view = nullptr;
};

} // namespace browser
