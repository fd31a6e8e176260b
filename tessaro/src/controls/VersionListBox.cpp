/*
 * Lists the versions of the view's document, one row for each. An item stores only the version's
 * id and a size hint; the delegate reads the text and thumbnail from the document, under its read
 * lock, whenever a row is painted. refresh() therefore rebuilds the items only when the ids
 * differ, and otherwise moves the selection or just repaints. The selection follows the version
 * applied in the document, and a changed selection is announced by a posted message.
 */
#include "tessaro/controls/VersionListBox.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTransform>

#include "base/XpGeometry.h"
#include "framework/BfApplication.h"
#include "framework/BfCommand.h"
#include "framework/BfDocument.h"
#include "framework/BfVersionList.h"
#include "framework/BfView.h"
#include "ui/UiCommandIds.h"
#include "ui/UiDc.h"
#include "ui/UiString.h"
#include "ui/UiWindowMessage.h"

namespace {

// The document's access lock, read side, for one scope.
class ReadLock {
public:
    // Locking in the constructor and unlocking in the destructor releases the lock on an early
    // return as well. It is not copyable, since a copy would unlock a second time.
    explicit ReadLock(BfDocument& document) : m_document(document) { m_document.lockRead(); }
    ~ReadLock() { m_document.unlockRead(); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    BfDocument& m_document;
};

// The row of a version, and its thumbnail (a copy) when asked for.
VersionListBox::Row readRow(const BfView* view, int32_t versionId, QImage* thumbnail)
{
    VersionListBox::Row row;
    const XpSharedPtr<BfDocument> document = view ? view->document() : XpSharedPtr<BfDocument>();
    if (!document)
        return row;
    // Declared after the shared pointer, so it is destroyed first: the lock is given back while
    // the document is still held.
    ReadLock lock(*document);
    const BfVersionList& versions = document->versions();
    const XpSharedPtr<BfVersionData> version = versions.findVersion(versionId);
    if (!version)
        return row;
    // Set only once the version is known to exist. An id whose version has gone leaves it as
    // constructed, and the delegate then draws no content.
    row.found = true;
    row.unsaved = document->commandHistory().hasUnsavedChangeOfVersion(versionId);
    const XpSharedPtr<XpPixmapBgra> pixels = version->thumbnail();
    const XpPlaneBase* plane = pixels ? pixels->GetPlane(0) : nullptr;
    // A thumbnail counts only with data and a positive size. The picture handed out is a deep
    // copy, because it is drawn after the lock has been released.
    if (plane && plane->GetData() && plane->GetWidth() > 0 && plane->GetHeight() > 0) {
        row.hasThumbnail = true;
        // Kept as the file stores the picture; shown turned as the window
        // shows it (quarter turns counter-clockwise).
        if (thumbnail) {
            *thumbnail = uiImageOfRows(XpPixelRows{plane->GetData(), plane->GetWidth(), plane->GetHeight(),
                                                   int32_t(plane->GetStride())})
                             .copy();
            // Only the low two bits count as quarter turns. Qt's positive angles turn clockwise on
            // screen, hence the minus sign: 1 gives -90 degrees, and a 150 x 100 picture becomes
            // 100 x 150.
            if (const int32_t turns = document->imageInformation().orientation() & 3)
                *thumbnail = thumbnail->transformed(QTransform().rotate(-90.0 * turns));
        }
    }
    // Short date, a blank, hours and minutes.
    row.lines << uiToQString(version->modifiedTime().Format(0, 1));
    // This line and the next are independent, so a row has one to three lines. The constructor
    // sizes the rows for three.
    if (versionId == 0)
        row.lines << uiText(u"Strings/VersionStack/AsShot");
    if (versionId == versions.currentVersionId())
        row.lines << uiText(u"Strings/VersionStack/Current");
    return row;
}

class VersionRowDelegate : public QStyledItemDelegate {
public:
    explicit VersionRowDelegate(VersionListBox& box) : QStyledItemDelegate(&box), m_box(box) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), m_box.itemHeight());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect target = option.rect;
        if (target.isEmpty())
            return;
        // Drawn aside and copied in one piece, in the device pixels of the
        // screen, so that the thumbnail and the text stay sharp at any scale.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The image is allocated in device pixels, then told its ratio so that the code below can
        // keep to logical units. At a ratio of 1.5, a 200 x 60 row gets a 300 x 90 image. Its
        // pixels start uninitialised, so it must be filled before anything else is drawn.
        QImage row(target.size() * ratio, QImage::Format_RGB32);
        row.setDevicePixelRatio(ratio);
        const QPalette& colours = m_box.palette();
        if (!index.isValid()) {
            row.fill(colours.color(QPalette::Base));
            painter->drawImage(target.topLeft(), row);
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        const QColor background = colours.color(selected ? QPalette::Highlight : QPalette::Base);
        const QColor foreground = colours.color(selected ? QPalette::HighlightedText : QPalette::Text);
        row.fill(background);
        QPainter p(&row);
        QImage thumbnail;
        // Reads the version afresh at each paint, so a plain viewport update is enough to show
        // changed content. The lock is held only inside readRow(), not while drawing.
        const VersionListBox::Row content = readRow(m_box.view(), index.data(Qt::UserRole).toInt(), &thumbnail);
        if (content.found) {
            p.setFont(m_box.font());
            p.setPen(foreground);
            const int32_t h = target.height();
            if (content.unsaved)
                p.drawText(QRect(0, 0, VersionListBox::kMarkWidth, h), Qt::AlignCenter, QStringLiteral("*"));
            const int32_t boxWidth = m_box.thumbnailWidth();
            if (!thumbnail.isNull()) {
                int32_t w = 0;
                int32_t fh = 0;
                // The fitted picture is centred in the thumbnail box: with a box 48 wide and a
                // picture 40 wide, it starts 4 pixels in, after the mark's column.
                xpFitSize(thumbnail.width(), thumbnail.height(), boxWidth, h, w, fh);
                if (w > 0 && fh > 0) {
                    UiDc dc(p);
                    dc.setStretchMode(XP_STRETCH_HALFTONE);
                    dc.stretchImage(QRect(VersionListBox::kMarkWidth + (boxWidth - w) / 2, (h - fh) / 2, w, fh),
                                    thumbnail, thumbnail.rect());
                }
            }
            // Text starts after the full box width even when there is no thumbnail, so it lines up
            // from row to row.
            const int32_t left = boxWidth + VersionListBox::kMarkWidth + VersionListBox::kTextGap;
            p.drawText(QRect(left, 0, std::max(target.width() - left, 0), h), Qt::AlignLeft | Qt::AlignTop,
                       content.lines.join(QLatin1Char('\n')));
        }
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.rect = QRect(QPoint(0, 0), target.size());
            focus.palette = colours;
            focus.backgroundColor = background;
            focus.state = option.state;
            m_box.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, &m_box);
        }
        // Painting on the image has to end before the image serves as the source of the copy.
        p.end();
        painter->drawImage(target.topLeft(), row);
    }

private:
    VersionListBox& m_box;
};

} // namespace

VersionListBox::VersionListBox(BfView* view, QWidget* parent)
    : QListWidget(parent), m_view(view), m_font(QApplication::font())
{
    setFont(m_font);
    // Three lines of text with the font's leading between them; the
    // thumbnail box four times the character height wide.
    const QFontMetrics metrics(m_font);
    const int32_t charHeight = std::max(QFontInfo(m_font).pixelSize(), 1);
    // What the line height adds to the character height. With a line height of 16 and a pixel size
    // of 12, the leading is 4, a row is 3 * 16 + 2 * 4 = 56 high and the thumbnail box is 48 wide.
    const int32_t leading = std::max(metrics.height() - charHeight, 0);
    m_itemHeight = 3 * metrics.height() + 2 * leading;
    m_thumbnailWidth = 12 * charHeight / 3;
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The view does not take ownership of a delegate; it is freed because its constructor makes
    // this box its parent.
    setItemDelegate(new VersionRowDelegate(*this));
}

// Gives -1 for a row that does not exist; refresh() treats negative ids as no version.
int32_t VersionListBox::versionIdAt(int32_t row) const
{
    const QListWidgetItem* entry = item(row);
    return entry ? entry->data(Qt::UserRole).toInt() : -1;
}

int32_t VersionListBox::selectedVersionId() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : selected.front()->data(Qt::UserRole).toInt();
}

VersionListBox::Row VersionListBox::rowOf(int32_t versionId) const { return readRow(m_view, versionId, nullptr); }

void VersionListBox::refresh()
{
    const XpSharedPtr<BfDocument> document = m_view ? m_view->document() : XpSharedPtr<BfDocument>();
    if (!document)
        return;
    // The ids are copied out so that the lock is released before any widget is touched; painting a
    // row takes the lock again.
    std::vector<int32_t> ids;
    int32_t applied = -1;
    {
        ReadLock lock(*document);
        const BfVersionList& versions = document->versions();
        for (int32_t i = 0; i < versions.count(); ++i)
            ids.push_back(versions.versionIdAt(i));
        applied = versions.appliedVersionId();
    }
    // Another document (a file opened again is another document, however
    // alike its stack) or another version edited than the one the rows last
    // showed as edited: the selection goes to the version edited now. Kept
    // by its row, it would highlight a version the palettes do not change.
    const bool sameDocument = m_shownDocument.sharesCounterWith(document);
    const bool sameApplied = sameDocument && m_shownApplied == applied;
    m_shownDocument = document;
    m_shownApplied = applied;
    bool sameRows = static_cast<int32_t>(ids.size()) == count();
    for (int32_t i = 0; sameRows && i < count(); ++i)
        sameRows = versionIdAt(i) == ids[size_t(i)];
    // Nothing moved, so the rows only need repainting, and a row the user has selected meanwhile
    // stays selected.
    if (sameRows && sameApplied) {
        viewport()->update();
        return;
    }

    // The selection before, by its version, and only in the same document.
    const int32_t previous = sameDocument ? selectedVersionId() : -1;
    const auto rowOfId = [&ids](int32_t id) {
        const auto at = std::find(ids.begin(), ids.end(), id);
        return at == ids.end() || id < 0 ? -1 : static_cast<int32_t>(at - ids.begin());
    };
    // The applied version comes first, then the one selected before. With ids 0, 3, 5 and 3
    // applied, row 1 is chosen; if the applied id is not listed and 5 was selected, row 2.
    int32_t selection = rowOfId(applied);
    if (selection < 0)
        selection = rowOfId(previous);
    const int32_t selectedId = selection >= 0 ? ids[size_t(selection)] : -1;

    // Read before clear(), which empties the list and loses the scroll position.
    const int32_t top = verticalScrollBar()->value();
    setUpdatesEnabled(false);
    {
        const QSignalBlocker blockList(this);
        // The selection model sends its own signals, so it is blocked as well as the list. The
        // view then misses the change too, which is why the viewport is updated at the end.
        const QSignalBlocker blockSelection(selectionModel());
        if (!sameRows) {
            clear();
            for (const int32_t id : ids) {
                auto* entry = new QListWidgetItem();
                entry->setData(Qt::UserRole, id);
                entry->setSizeHint(QSize(0, m_itemHeight));
                addItem(entry);
            }
            verticalScrollBar()->setValue(top);
        }
        // Clears the selection too where no row is chosen.
        clearSelection();
        setCurrentRow(selection);
    }
    // Stands in for the blocked signals. It compares ids rather than rows, so a version that
    // merely moved to another row posts nothing. After a change of document, previous is -1 and
    // any chosen row posts.
    if (selectedId != previous)
        uiPostWindowMessage(uiMainWindow(), uiMsgReapplyPalettes);
    setUpdatesEnabled(true);
    viewport()->update();
}
