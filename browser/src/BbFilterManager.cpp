/*
 * Keeps track of the filter criteria and marks each tile that fails them with bbObjectFiltered.
 * Criteria are stored under the lock and the manager is then flagged as changed; the next apply
 * turns them into a tree of expression nodes and walks the tiles with it. The tree answers for a
 * single BbContents record at a time, and the rule for version stacks is added after it, tile by
 * tile. Methods here call each other while they hold the lock, so it must be one that the same
 * thread can take again.
 */
#include "browser/BbFilterManager.h"

#include <functional>

#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "browser/XfApplication.h"
#include "browser/XfNotification.h"
#include "engine/core/RawVersionPreviewList.h"

namespace browser {

namespace {

// --- Expression nodes ---------------------------------------------------------------

template <class T>
using Node = std::unique_ptr<BbUIFilterExpression<T>>;

// A constant.
template <class T>
class ValueNode final : public BbUIFilterExpression<T> {
public:
    // The value is fixed for the life of the node, so a later change of the criteria needs a new
    // tree.
    explicit ValueNode(T value) : m_value(value) {}
    T evaluate(const BbContents&) const override { return m_value; }
    Node<T> clone() const override { return std::make_unique<ValueNode>(m_value); }

private:
    const T m_value;
};

// A field of the record.
template <class T, T (BbContents::*Getter)() const>
class ContentsNode final : public BbUIFilterExpression<T> {
public:
    // The getter is a template argument and not a member, so the node has no state and clone can
    // simply make a new one.
    T evaluate(const BbContents& contents) const override { return (contents.*Getter)(); }
    Node<T> clone() const override { return std::make_unique<ContentsNode>(); }
};

struct MatchFileType {
    bool operator()(XpFileType type, XpFileType wanted) const { return type == wanted; }
};
struct MatchFileTypeMask {
    // One common bit is enough: type 0x6 passes mask 0x2, while type 0x4 does not.
    bool operator()(XpFileType type, XpFileType mask) const { return (type & mask) != 0; }
};
struct MatchFileTypeGroup {
    // The group is held in bits 8 to 15 of the type, so 0x1203 belongs to group 0x12.
    bool operator()(XpFileType type, XpFileTypeGroup group) const { return ((type >> 8) & 0xFF) == group; }
};

// An operation on two operands; both are evaluated whatever the first
// answers.
template <class Op, class A, class B>
class BinaryNode final : public BbUIFilterExpression<bool> {
public:
    // Takes ownership of both operands. Neither may be null, since evaluate and clone use them
    // without a test.
    BinaryNode(Node<A> left, Node<B> right) : m_left(std::move(left)), m_right(std::move(right)) {}
    bool evaluate(const BbContents& contents) const override
    {
        const A left = m_left->evaluate(contents);
        const B right = m_right->evaluate(contents);
        return Op()(left, right);
    }
    // Clones the operands as well, so the copy shares no node with this tree.
    Node<bool> clone() const override { return std::make_unique<BinaryNode>(m_left->clone(), m_right->clone()); }

private:
    const Node<A> m_left;
    const Node<B> m_right;
};

// Whether the search text occurs in a field, without regard to letter case.
class ContainStringNode final : public BbUIFilterExpression<bool> {
public:
    ContainStringNode(const XpString& search, Node<XpString> field) : m_search(search), m_field(std::move(field)) {}
    // Tries each place where the text could begin and compares a piece of the same length there. A
    // field of 10 characters and a search of 4 give the starts 0 to 6. buildExpression makes this
    // node only for text that is not empty.
    bool evaluate(const BbContents& contents) const override
    {
        const XpString field = m_field->evaluate(contents);
        const int32_t n = m_search.GetLength();
        const int32_t m = field.GetLength();
        if (m < n)
            return false;
        XpString window;
        for (int32_t at = 0; at <= m - n; ++at) {
            // The piece is copied out because CompareNoCase compares whole strings; given the
            // field itself, it would match only where the text runs to the end of the field.
            window.Assign(field.GetString() + at, n);
            if (window.CompareNoCase(m_search.GetString()) == 0)
                return true;
        }
        return false;
    }
    Node<bool> clone() const override { return std::make_unique<ContainStringNode>(m_search, m_field->clone()); }

private:
    const XpString m_search;
    const Node<XpString> m_field;
};

using RatingNode = ContentsNode<BbRanking, &BbContents::getRating>;
using FileTypeNode = ContentsNode<XpFileType, &BbContents::getFileType>;
using DisplayNameNode = ContentsNode<XpString, &BbContents::getDisplayName>;
using CameraMakeNode = ContentsNode<XpString, &BbContents::getCameraMake>;
using CameraModelNode = ContentsNode<XpString, &BbContents::getCameraModel>;

// Joins a condition to an expression: the condition alone when there is none.
template <class Op>
Node<bool> join(Node<bool> expression, Node<bool> condition)
{
    // Lets a chain be started from nothing, as buildExpression does with its text fields. Both
    // arguments are used up by the call.
    if (!expression)
        return condition;
    return std::make_unique<BinaryNode<Op, bool, bool>>(std::move(expression), std::move(condition));
}

// Rating and exactness of the thumbnail browser's find modes.
void ratingOfChoice(int32_t choice, BbRanking& rating, bool& exact)
{
    // With exact the rating must be equal, without it the rating is a lower limit. Choice 3 gives
    // exactly 2, choice 8 gives 2 or more, and -1 gives -3 or more.
    if (choice == -1) {
        rating = -3;
        exact = false;
    } else if (choice >= 1 && choice <= 5) {
        rating = choice - 1;
        exact = true;
    } else if (choice >= 6 && choice <= 9) {
        rating = choice - 6;
        exact = false;
    } else {
        rating = -3;   // 0 and any unknown choice: records without rating
        exact = true;
    }
}

} // namespace

// --- BbFilterManager -----------------------------------------------------------------

BbFilterManager::~BbFilterManager() = default;

bool BbFilterManager::notify(XpSharedPtr<BfNotification>)
{
    return false;
}

bool BbFilterManager::apply(BbUIObject* object)
{
    // Held over the rebuild and the whole walk, so that no other thread can replace the expression
    // while tiles are being judged by it.
    XpSingleLock guard(&m_lock);
    if (isChanged()) {
        buildExpression();
        // Cleared only after the tree has been built. A change from another thread waits for the
        // lock and sets the flag again, which leads to a rebuild in the next apply.
        setChanged(false);
    }
    // The level is passed on to the derived class; the manager for contents takes no notice of it.
    applyToTree(object, 1);
    return true;
}

bool BbFilterManager::isChanged() const
{
    XpSingleLock guard(&m_lock);
    return m_changed;
}

void BbFilterManager::setChanged(bool changed)
{
    XpSingleLock guard(&m_lock);
    m_changed = changed;
}

void BbFilterManager::setExpression(std::unique_ptr<BbUIFilterExpression<bool>> expression)
{
    XpSingleLock guard(&m_lock);
    // The manager owns the expression, and the previous one is destroyed here, so no pointer
    // obtained from expression() may be kept beyond the lock.
    m_expression = std::move(expression);
}

// --- BbFilterManagerForContents ------------------------------------------------------------

void BbFilterManagerForContents::setCriteria(int32_t choice, bool notify)
{
    {
        // Rating and exactness are written under one lock, since either is meaningless with the
        // other's old value. Text, file types and the version setting stay as they were.
        XpSingleLock guard(&lock());
        ratingOfChoice(choice, m_criteria.rating, m_criteria.exact);
    }
    // The flag is set after the criteria are stored. In the opposite order an apply in between
    // would clear the flag for the old criteria, and the new ones would never reach the tree.
    changed(notify);
}

void BbFilterManagerForContents::setShowVersions(bool show, bool notify)
{
    {
        XpSingleLock guard(&lock());
        m_criteria.showVersions = show;
    }
    changed(notify);
}

void BbFilterManagerForContents::setCriteria(const BbFilterCriteria& criteria, bool notify)
{
    {
        XpSingleLock guard(&lock());
        m_criteria = criteria;
    }
    changed(notify);
}

BbFilterCriteria BbFilterManagerForContents::getCriteria() const
{
    XpSingleLock guard(&lock());
    // Returns a copy, so the caller can read or edit it without the lock and hand it back through
    // setCriteria.
    return m_criteria;
}

void BbFilterManagerForContents::setView(const IBbFilterView* view)
{
    XpSingleLock guard(&lock());
    // Null is allowed: changes are then still recorded, but changed() posts nothing.
    m_view = view;
}

void BbFilterManagerForContents::changed(bool notify)
{
    // Done even without a notification, so a quiet change takes effect at the next apply. The
    // notify argument decides only whether others hear of it.
    setChanged(true);
    if (!notify)
        return;
    // Fetched under the lock but used after it, so that the lock taken here is released before the
    // notification is posted.
    XpSharedPtr<XfObject> subject;
    {
        XpSingleLock guard(&lock());
        if (!m_view)
            return;
        subject = m_view->getFilterSubject();
    }
    postXfNotification(XpSharedPtr<BfNotification>(new XfNotificationInternal(
        subject, XpSharedPtr<XfPointer>(new XfPointer(this)), kBbFilterChangedCode, XpSharedPtr<XfObject>(), false,
        true)));
}

void BbFilterManagerForContents::showAll(BbUIObject* object)
{
    // Lifts the filter from the object, or from the direct children if it is a composite. The
    // criteria are left alone, so the next apply can hide the same tiles again.
    if (auto* list = dynamic_cast<BbUIObjectComposite*>(object)) {
        for (const XpSharedPtr<BbUIObject>& child : list->children()) {
            if (child)
                child->modifyFlags(0, bbObjectFiltered, 0);
        }
    } else if (object) {
        object->modifyFlags(0, bbObjectFiltered, 0);
    }
}

// Returns how many children were gone through, hidden and empty ones included, and not how many
// passed.
int32_t BbFilterManagerForContents::applyToTree(BbUIObject* object, int32_t)
{
    XpSingleLock guard(&lock());
    // One level: the contents list holds the tiles directly.
    if (auto* list = dynamic_cast<BbUIObjectComposite*>(object)) {
        for (const XpSharedPtr<BbUIObject>& child : list->children())
            applyToObject(child.get());
        return list->getChildCount();
    }
    if (!object)
        return 0;
    applyToObject(object);
    return 1;
}

// Builds the tree from the criteria by joining one condition after another with "and". The rating
// test is always present, so the result is never null. Choice 8 with the text "abc" on the display
// name gives: rating at least 2, and the name contains "abc".
void BbFilterManagerForContents::buildExpression()
{
    XpSingleLock guard(&lock());
    // A reference and no copy, so the lock must be held until the last criterion has been read.
    const BbFilterCriteria& c = m_criteria;
    Node<bool> expression;
    if (c.exact)
        expression = std::make_unique<BinaryNode<std::equal_to<BbRanking>, BbRanking, BbRanking>>(
            std::make_unique<RatingNode>(), std::make_unique<ValueNode<BbRanking>>(c.rating));
    else
        expression = std::make_unique<BinaryNode<std::greater_equal<BbRanking>, BbRanking, BbRanking>>(
            std::make_unique<RatingNode>(), std::make_unique<ValueNode<BbRanking>>(c.rating));

    if (!c.text.IsEmpty()) {
        // The fields are joined with "or" in a tree of their own first. Joined directly to the
        // main expression, a match in one field would let a record through in spite of its rating.
        Node<bool> anyField;
        if (c.textFields & bbFilterDisplayName)
            anyField = join<std::logical_or<bool>>(
                std::move(anyField), std::make_unique<ContainStringNode>(c.text, std::make_unique<DisplayNameNode>()));
        if (c.textFields & bbFilterCameraMake)
            anyField = join<std::logical_or<bool>>(
                std::move(anyField), std::make_unique<ContainStringNode>(c.text, std::make_unique<CameraMakeNode>()));
        if (c.textFields & bbFilterCameraModel)
            anyField = join<std::logical_or<bool>>(
                std::move(anyField), std::make_unique<ContainStringNode>(c.text, std::make_unique<CameraModelNode>()));
        // Text without a chosen field leaves this empty, and the text then has no influence.
        if (anyField)
            expression = join<std::logical_and<bool>>(std::move(expression), std::move(anyField));
    }
    // The value 0x1000000 turns this test off, so no node is made for it.
    if (c.fileType != 0x1000000)
        expression = join<std::logical_and<bool>>(
            std::move(expression), std::make_unique<BinaryNode<MatchFileType, XpFileType, XpFileType>>(
                                       std::make_unique<FileTypeNode>(), std::make_unique<ValueNode<XpFileType>>(c.fileType)));
    // Here 0x30000000 is the value that leaves the test out. A mask of 0 does not: it makes a test
    // that no type can pass.
    if (c.fileTypeMask != 0x30000000)
        expression = join<std::logical_and<bool>>(
            std::move(expression),
            std::make_unique<BinaryNode<MatchFileTypeMask, XpFileType, XpFileType>>(
                std::make_unique<FileTypeNode>(), std::make_unique<ValueNode<XpFileType>>(XpFileType(c.fileTypeMask))));
    if (c.fileTypeGroup != 0)
        expression = join<std::logical_and<bool>>(
            std::move(expression),
            std::make_unique<BinaryNode<MatchFileTypeGroup, XpFileType, XpFileTypeGroup>>(
                std::make_unique<FileTypeNode>(), std::make_unique<ValueNode<XpFileTypeGroup>>(c.fileTypeGroup)));
    setExpression(std::move(expression));
}

void BbFilterManagerForContents::applyToObject(BbUIObject* tile)
{
    if (!tile)
        return;
    XpSingleLock guard(&lock());
    const auto* contentsTile = dynamic_cast<const BbUIObjectContents*>(tile);
    // A tile that is no contents tile, or has no record, skips both tests below and ends up shown.
    const XpSharedPtr<BbContents> contents = contentsTile ? contentsTile->getContents() : XpSharedPtr<BbContents>();
    bool hidden = false;
    if (expression() && contents)
        hidden = !expression()->evaluate(*contents);

    // The record's version count, as the styles count the version tiles
    // they make, and not the stored previews: a record whose versions are
    // not known yet (0 or less) has no version tiles and keeps its item
    // tile, and so does a file read to store no versions.
    if (contents && contents->hasVersionStack()) {
        const int32_t versions = contents->getVersionCount();
        const bool isVersion = tile->getVersionIndex() >= 0;
        // A record with 3 versions shows either its item tile (index -1) or the version tiles 0 to
        // 2, never both. The rule only ever sets hidden, so it cannot bring back a tile that the
        // expression has rejected.
        if (!m_criteria.showVersions) {
            if (isVersion)
                hidden = true;
        } else if (!isVersion && versions > 0) {
            hidden = true;
        }
    }
    // The flag is either set or cleared, so a tile hidden by an earlier filter appears again once
    // it passes. The other flags are not touched.
    tile->modifyFlags(hidden ? bbObjectFiltered : 0, hidden ? 0 : bbObjectFiltered, 0);
}

} // namespace browser
