/*
 * A palette listing the view's stored parameter sets, with buttons to apply, remove, show and save
 * them. A row's number is the set's index in the view's pool, so refresh() runs after each change
 * made here to keep the two in step. Selection changes go through updateButtons(), which runs the
 * mapped update handlers to enable or disable the buttons. The widest name sets the row width,
 * which is worked out again whenever the list is resized.
 */
#include "tessaro/dialogs/DlgParameterPool.h"

#include <algorithm>
#include <functional>

#include <QGridLayout>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/BfApplicationServices.h"
#include "framework/BfViewDevelopment.h"
#include "tessaro/dialogs/DlgParametersView.h"
#include "tessaro/dialogs/DlgSaveParameter.h"
#include "ui/UiCmdUI.h"
#include "ui/UiString.h"

namespace {

// The list of names, which removes the selected set on Delete while it has
// the keyboard focus, and lays its rows out again when its size changes.
class PoolList final : public QListWidget {
public:
    PoolList(QWidget* parent, std::function<void()> onDelete, std::function<void()> onResize)
        : QListWidget(parent), m_onDelete(std::move(onDelete)), m_onResize(std::move(onResize))
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The keypad modifier is masked out, so the keypad's Delete key works too. With Shift,
        // Ctrl or Alt held, the key goes on to the base class.
        if (event->key() == Qt::Key_Delete && (event->modifiers() & ~Qt::KeypadModifier) == 0) {
            m_onDelete();
            event->accept();
            return;
        }
        QListWidget::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        // The base class goes first, so that the callback measures the list after its own resize
        // handling.
        QListWidget::resizeEvent(event);
        m_onResize();
    }

private:
    std::function<void()> m_onDelete;
    std::function<void()> m_onResize;
};

QPushButton* makeButton(const char16_t* key, uint32_t id, QWidget* parent)
{
    auto* button = new QPushButton(uiText(key), parent);
    uiSetId(button, id);
    return button;
}

// The list's least size: a dozen rows of names of about twenty characters.
constexpr int32_t kListWidth = 200;
// Twelve rows in 168 pixels come to 14 pixels a row.
constexpr int32_t kListHeight = 168;

} // namespace

DlgParameterPool::DlgParameterPool(QWidget* owner, BfViewDevelopment* view, uint32_t controlId)
    : BaseDialogBar(owner, controlId), m_view(view)
{
    setWindowTitle(uiText(u"Palettes/ParameterPool"));
}

DlgParameterPool::~DlgParameterPool() = default;

bool DlgParameterPool::initDialogBar()
{
    if (!BaseDialogBar::initDialogBar())
        return false;
    // The controls exist already: a second call must not build them or map the commands again.
    if (m_list)
        return true;
    // Both callbacks capture this dialog, which is the list's parent. The second passes the stored
    // extent back in, so that only the visible width is measured anew.
    m_list = new PoolList(
        this, [this] { onRemove(); }, [this] { setHorizontalExtent(m_horizontalExtent); });
    uiSetId(m_list, kIdList);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setMinimumSize(kListWidth, kListHeight);

    auto* buttons = new QGridLayout;
    buttons->addWidget(makeButton(u"Strings/ParameterPool/Apply", kIdApply, this), 0, 0);
    buttons->addWidget(makeButton(u"Strings/ParameterPool/Remove", kIdRemove, this), 0, 1);
    buttons->addWidget(makeButton(u"Strings/ParameterPool/Show", kIdShow, this), 1, 0);
    buttons->addWidget(makeButton(u"Strings/ParameterPool/Save", kIdSave, this), 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    mapCommand(kIdApply, [this] { onApply(); });
    mapCommand(kIdRemove, [this] { onRemove(); });
    mapCommand(kIdShow, [this] { onShow(); });
    mapCommand(kIdSave, [this] { onSave(); });
    // The buttons that act on a set need a selected row; Save does not and stays enabled.
    const auto whileSelected = [this](UiCmdUI& item) { item.enable(selectedIndex() >= 0); };
    mapUpdate(kIdApply, whileSelected);
    mapUpdate(kIdRemove, whileSelected);
    mapUpdate(kIdShow, whileSelected);
    mapUpdate(kIdSave, [](UiCmdUI& item) { item.enable(true); });
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { updateButtons(); });

    connectControls();
    m_list->setFocusPolicy(Qt::StrongFocus);
    resize(sizeHint());
    refresh();
    return true;
}

void DlgParameterPool::setVisible(bool visible)
{
    BaseDialogBar::setVisible(visible);
    // Showing hands the keyboard back to the document window for every
    // control; the list keeps it when clicked, so that Delete reaches it.
    if (m_list)
        m_list->setFocusPolicy(Qt::StrongFocus);
}

// The selected row, or -1 when nothing is selected or the list has not been built.
int32_t DlgParameterPool::selectedIndex() const
{
    if (!m_list)
        return -1;
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->row(selected.first());
}

// Rebuilds the rows from the pool and keeps the selection by position, not by name. After removing
// row 1 of three, the set that followed is selected; after removing row 2, the last one left,
// min(2, 1) = 1.
void DlgParameterPool::refresh()
{
    if (!m_list)
        return;
    // Must be read before clear(), which drops the selection.
    const int32_t previous = selectedIndex();
    m_list->clear();
    const int32_t count = m_view ? m_view->parameterPoolCount() : 0;
    const QFontMetrics metrics(m_list->font());
    int32_t widest = 0;
    for (int32_t index = 0; index < count; ++index) {
        const QString name = uiToQString(m_view->parameterPoolAt(index).GetName());
        m_list->addItem(name);
        widest = std::max(widest, metrics.horizontalAdvance(name));
    }
    // Comes after the rows are added, because it sets the width on existing items.
    setHorizontalExtent(widest + kExtentMargin);
    if (previous >= 0 && count > 0)
        m_list->setCurrentRow(std::min(previous, count - 1));
    // Needed even where no row is selected again, so that the buttons match the new list.
    updateButtons();
}

void DlgParameterPool::setHorizontalExtent(int32_t extent)
{
    // Stored before the early return, so that a later resize uses the latest extent even if the
    // list was empty here.
    m_horizontalExtent = extent;
    if (m_list->count() == 0)
        return;
    // Each row is as wide as the extent (at least the visible width, so that
    // a selection spans the row): the list scrolls sideways that far.
    const int32_t height = m_list->sizeHintForRow(0);
    // An extent of 150 in a viewport of 200 gives rows of 200; an extent of 260 gives 260, and the
    // list scrolls.
    const int32_t width = std::max(extent, m_list->viewport()->width());
    for (int32_t row = 0; row < m_list->count(); ++row)
        m_list->item(row)->setSizeHint(QSize(width, height));
}

void DlgParameterPool::updateButtons()
{
    // A button that cannot be found is skipped.
    for (const uint32_t id : {kIdApply, kIdRemove, kIdShow, kIdSave}) {
        if (QWidget* button = uiFindControl(this, id)) {
            UiCmdUI item(button);
            runUpdate(item);
        }
    }
}

void DlgParameterPool::onApply()
{
    const int32_t index = selectedIndex();
    if (index >= 0 && m_view)
        m_view->applyParameterPool(index);
}

void DlgParameterPool::onRemove()
{
    const int32_t index = selectedIndex();
    if (index < 0 || !m_view)
        return;
    // The row number goes straight to the view as the pool index. From here until refresh() the
    // rows no longer match the pool.
    m_view->removeParameterPool(index);
    refresh();
}

void DlgParameterPool::onShow()
{
    const int32_t index = selectedIndex();
    if (index < 0 || !m_view)
        return;
    DlgParametersView dialog(this);
    dialog.setParameters(m_view->parameterPoolAt(index));
    dialog.DoModal();
}

void DlgParameterPool::onSave()
{
    if (!m_view)
        return;
    DlgSaveParameter dialog(this);
    // Any result but 1 ends here, with nothing saved.
    if (dialog.doModal() != 1)
        return;
    // A refused name is told to the user by the view.
    m_view->exportParameters(dialog.name());
    // Runs whether or not the name was accepted. The selection stays on the row it had and does
    // not move to the new set.
    refresh();
}
