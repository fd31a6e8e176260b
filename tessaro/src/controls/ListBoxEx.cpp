/*
 * A list of programs in rows of fixed height, with an icon, a line of text and a pointer to the
 * export parameters. addApplication stores these in the item under separate roles. RowDelegate
 * reads the text and icon back when it paints, and applicationAt returns the pointer.
 */
#include "tessaro/controls/ListBoxEx.h"

#include <algorithm>

#include <QIcon>
#include <QPainter>
#include <QStyledItemDelegate>

#include "framework/BfExportParameters.h"
#include "tessaro/controls/ControlImages.h"

namespace {

constexpr int kApplicationRole = Qt::UserRole + 1;
constexpr int kIconSize = 32;

QIcon ProgramIcon(const BfExportParameters* application)
{
    if (!application)
        return QIcon();
    XpString path;
    application->getPath(path);
    return tessaroProgramIcon(path);
}

class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), ListBoxEx::kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPalette& pal = option.palette;
        QColor text = pal.color(QPalette::Active, QPalette::WindowText);
        QColor back = pal.color(QPalette::Active, QPalette::Base);
        // Disabled is tested before selected, so a disabled row does not take the highlight.
        // Enabled rows use the Active colours whatever the window's state, so a selection looks
        // the same when the list loses the focus.
        if (!(option.state & QStyle::State_Enabled) || !(index.flags() & Qt::ItemIsEnabled)) {
            text = pal.color(QPalette::Disabled, QPalette::Text);
        } else if (option.state & QStyle::State_Selected) {
            text = pal.color(QPalette::Active, QPalette::HighlightedText);
            back = pal.color(QPalette::Active, QPalette::Highlight);
        }
        const QRect item = option.rect;
        painter->fillRect(item, back);
        const QRect textArea(item.left() + ListBoxEx::kTextLeft, item.top(),
                             item.width() - ListBoxEx::kTextLeft - 1, item.height());
        // Text that does not fit ends in an ellipsis. A row narrower than the text's left edge
        // would give a negative width, which is raised to 0.
        const QString shown = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                            std::max(textArea.width(), 0));
        painter->setPen(text);
        painter->drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs, shown);
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull())
            icon.paint(painter, QRect(item.topLeft(), QSize(kIconSize, kIconSize)));
    }
};

} // namespace

ListBoxEx::ListBoxEx(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new RowDelegate(this));
    setUniformItemSizes(true);
    setIconSize(QSize(kIconSize, kIconSize));
}

int32_t ListBoxEx::addApplication(const QString& text, const BfExportParameters* application)
{
    // Built with the list as its parent, the item is already in the list and owned by it, so row
    // can find its index below.
    auto* item = new QListWidgetItem(text, this);
    // Only the address is kept: the list does not own the application, which must outlive the use
    // of what applicationAt returns.
    item->setData(kApplicationRole, QVariant::fromValue(reinterpret_cast<quintptr>(application)));
    item->setData(Qt::DecorationRole, ProgramIcon(application));
    item->setSizeHint(QSize(0, kRowHeight));
    return row(item);
}

const BfExportParameters* ListBoxEx::applicationAt(int32_t index) const
{
    const QListWidgetItem* it = item(index);
    // Null means either no such row or a row added without an application.
    return it ? reinterpret_cast<const BfExportParameters*>(it->data(kApplicationRole).value<quintptr>()) : nullptr;
}

QIcon ListBoxEx::iconAt(int32_t index) const
{
    const QListWidgetItem* it = item(index);
    return it ? it->data(Qt::DecorationRole).value<QIcon>() : QIcon();
}
