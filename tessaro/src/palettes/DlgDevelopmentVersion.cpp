/*
 * Shows the versions of the view's document in a list and acts on the selected one through four
 * command buttons. The constructor builds and places the controls at a fixed size; initDialogBar
 * then binds the commands, the update handlers and the list's selection signal. Button states come
 * from a snapshot of the document's version list, taken under its read lock, combined with the id
 * selected in the list. Clicks and selection changes are handed to the view. A selected id below
 * zero counts as no selection, and version 0 can be neither edited nor deleted through the
 * buttons.
 */
#include "tessaro/palettes/DlgDevelopmentVersion.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPushButton>

#include "framework/BfApplication.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfVersionList.h"
#include "framework/BfViewDevelopment.h"
#include "tessaro/controls/VersionListBox.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiString.h"
#include "ui/UiWindowMessage.h"

namespace {

// The template: the list above, the four buttons below it.
constexpr int32_t kMargin = 8;
constexpr int32_t kGap = 6;
constexpr int32_t kButtonHeight = 24;
constexpr int32_t kVisibleRows = 4;
constexpr int32_t kMinListWidth = 240;

struct ButtonText {
    uint32_t id;
    const char16_t* key;
};
// The order is also the layout: entries 0 and 1 form the upper row, 2 and 3 the lower one, and
// m_buttons uses the same indices.
constexpr ButtonText kButtons[4] = {{DlgDevelopmentVersion::kAddButton, u"Strings/VersionStack/Add"},
                                    {DlgDevelopmentVersion::kEditButton, u"Strings/VersionStack/Edit"},
                                    {DlgDevelopmentVersion::kCurrentButton, u"Strings/VersionStack/MakeCurrent"},
                                    {DlgDevelopmentVersion::kDeleteButton, u"Strings/VersionStack/Delete"}};

// The list's facts an update handler reads.
struct VersionState {
    bool document = false;
    bool usable = false;
    int32_t count = 0;
    int32_t applied = -1;
    int32_t current = -1;
};

// Copies the values out while the read lock is held, so callers can compare them after it is
// released. Without a document the defaults remain: not usable, count 0 and both ids -1. A return
// added between lock and unlock would leave the document locked.
VersionState stateOf(const XpSharedPtr<BfDocument>& document)
{
    VersionState state;
    if (!document)
        return state;
    state.document = true;
    document->lockRead();
    const BfVersionList& versions = document->versions();
    state.usable = versions.isRawDocument();
    state.count = versions.count();
    state.applied = versions.appliedVersionId();
    state.current = versions.currentVersionId();
    document->unlockRead();
    return state;
}

} // namespace

DlgDevelopmentVersion::DlgDevelopmentVersion(QWidget* owner, BfViewDevelopment* view, uint32_t controlId)
    : PaletteDialogBar(owner, controlId), m_view(view)
{
    setWindowTitle(uiText(u"Palettes/VersionStack"));

    m_list = new VersionListBox(view, this);
    uiSetId(m_list, kList);
    // Neither the list nor the buttons take keyboard focus when clicked.
    m_list->setFocusPolicy(Qt::NoFocus);

    // Two rows of two buttons of one width, as wide together as the list.
    const QFontMetrics metrics(font());
    int32_t buttonWidth = 0;
    for (size_t i = 0; i < 4; ++i) {
        m_buttons[i] = new QPushButton(uiToQString(bfGetString(XpString(kButtons[i].key))), this);
        uiSetId(m_buttons[i], kButtons[i].id);
        m_buttons[i]->setFocusPolicy(Qt::NoFocus);
        buttonWidth = std::max({buttonWidth, metrics.horizontalAdvance(m_buttons[i]->text()) + 24,
                                m_buttons[i]->minimumSizeHint().width()});
    }
    // The list grows only when two buttons need more than the minimum. A widest button of 100
    // gives max(240, 206) = 240 and buttons of 117; one of 130 gives a list of 266 and buttons of
    // 130.
    const int32_t listWidth = std::max(kMinListWidth, 2 * buttonWidth + kGap);
    buttonWidth = (listWidth - kGap) / 2;
    const int32_t listHeight = kVisibleRows * m_list->itemHeight() + 2 * m_list->frameWidth();
    m_list->setGeometry(kMargin, kMargin, listWidth, listHeight);
    const int32_t buttonsTop = kMargin + listHeight + kGap;
    for (size_t i = 0; i < 4; ++i) {
        const int32_t column = int32_t(i % 2);
        const int32_t row = int32_t(i / 2);
        // Column 1 is placed from the list's right edge. With a list of 240 and buttons of 117 it
        // starts at 8 + 123 = 131, leaving the gap of 6 after column 0, which ends at 125.
        m_buttons[i]->setGeometry(kMargin + column * (listWidth - buttonWidth),
                                  buttonsTop + row * (kButtonHeight + kGap), buttonWidth, kButtonHeight);
    }
    const int32_t bottom = buttonsTop + 2 * kButtonHeight + kGap;
    setFixedSize(listWidth + 2 * kMargin, bottom + kMargin);
}

bool DlgDevelopmentVersion::initDialogBar()
{
    if (!PaletteDialogBar::initDialogBar())
        return false;
    // The Add handler marks the bar as already bound. Without this check a second call would
    // connect the selection signal again, and each selection would run onSelectionChange twice.
    if (hasCommandHandler(kAddButton))
        return true;
    mapCommand(kAddButton, [this] { onAdd(); });
    mapCommand(kEditButton, [this] { onEdit(); });
    mapCommand(kCurrentButton, [this] { onMakeCurrent(); });
    mapCommand(kDeleteButton, [this] { onDelete(); });
    for (const ButtonText& button : kButtons)
        mapUpdate(button.id, [this](UiCmdUI& item) { onUpdate(item); });
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { onSelectionChange(); });
    connectControls();
    return true;
}

QPushButton* DlgDevelopmentVersion::button(uint32_t id) const
{
    for (QPushButton* button : m_buttons)
        if (button && uiId(button) == id)
            return button;
    return nullptr;
}

bool DlgDevelopmentVersion::versionsUsable() const
{
    return m_view && stateOf(m_view->document()).usable;
}

// The list is usable only for a raw document; with no view or no document it is disabled, but its
// contents are still refreshed.
void DlgDevelopmentVersion::refreshFromView()
{
    const bool usable = versionsUsable();
    if (m_list->isEnabled() != usable)
        m_list->setEnabled(usable);
    m_list->refresh();
}

// Every button needs a usable document and a selection; each case then adds its own condition.
// With version 2 both selected and applied while version 1 is current, Edit is disabled but Make
// Current and Delete are enabled. Other ids leave the item untouched.
void DlgDevelopmentVersion::onUpdate(UiCmdUI& item)
{
    const VersionState state = stateOf(m_view ? m_view->document() : XpSharedPtr<BfDocument>());
    const int32_t selected = m_list->selectedVersionId();
    bool enable = state.document && state.usable && selected >= 0;
    switch (item.id()) {
    case kAddButton:
        enable = enable && state.count < kMaxVersions;
        break;
    case kEditButton:
        enable = enable && selected != 0 && selected != state.applied;
        break;
    case kCurrentButton:
        enable = enable && selected != state.current;
        break;
    case kDeleteButton:
        enable = enable && selected != 0;
        break;
    default:
        return;
    }
    item.enable(enable);
}

void DlgDevelopmentVersion::updateButtons()
{
    for (QPushButton* button : m_buttons) {
        UiCmdUI item(button);
        runUpdate(item);
    }
}

void DlgDevelopmentVersion::focusMainWindow()
{
    if (QWidget* main = uiMainWindow())
        main->setFocus();
}

// The selected version is passed along with the request, so nothing is added without a selection.
// Focus returns to the main window either way.
void DlgDevelopmentVersion::onAdd()
{
    const int32_t selected = m_list->selectedVersionId();
    if (m_view && selected >= 0)
        m_view->addVersion(selected);
    focusMainWindow();
}

void DlgDevelopmentVersion::onEdit()
{
    const int32_t selected = m_list->selectedVersionId();
    if (m_view && selected >= 0)
        m_view->editVersion(selected);
}

void DlgDevelopmentVersion::onMakeCurrent()
{
    const int32_t selected = m_list->selectedVersionId();
    if (m_view && selected >= 0)
        m_view->changeCurrentVersion(selected);
}

void DlgDevelopmentVersion::onDelete()
{
    const int32_t selected = m_list->selectedVersionId();
    if (m_view && selected >= 0)
        m_view->deleteVersion(selected);
    focusMainWindow();
}

// Selecting a version also starts editing it. Landing on the version already applied does nothing,
// so such a selection causes neither another edit nor a notification.
void DlgDevelopmentVersion::onSelectionChange()
{
    const XpSharedPtr<BfDocument> document = m_view ? m_view->document() : XpSharedPtr<BfDocument>();
    const int32_t selected = m_list->selectedVersionId();
    if (!document || selected < 0)
        return;
    // Read before editVersion so that it still names the version being left. Going from 0 to 3
    // must reapply the palettes just as going from 3 to 0 does, while 2 to 3 does not; a value
    // read afterwards would miss the first case.
    const int32_t applied = stateOf(document).applied;
    if (selected == applied)
        return;
    // The view needs no check of its own here, since a document was obtained through it.
    m_view->editVersion(selected);
    bfPostNotification(XpSharedPtr<BfNotification>(new BfNotificationInternal(
        document, bfNotificationVersionsChanged, XpSharedPtr<BfObject>(), false, true)));
    // The RAW-only palettes give way while version 0 is edited.
    if (selected == 0 || applied == 0)
        uiPostWindowMessage(uiMainWindow(), uiMsgReapplyPalettes);
    focusMainWindow();
}
