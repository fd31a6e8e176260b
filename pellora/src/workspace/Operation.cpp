/*
 * Shows the dialog that offers the ways to begin: open a file, a folder, a workspace or a recent
 * workspace, or else cancel or finish. Each button is tied to a choice number, which ends the
 * dialog and which run translates into a kPlOperation value. The history and the main window have
 * to be handed over before doModal, because the dialog uses them to fill its list and to place
 * itself.
 */
#include "pellora/workspace/Operation.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/UiCmdUI.h"
#include "ui/UiWindowMessage.h"
#include "ui/UiString.h"

namespace pellora {

namespace {

QPushButton* button(QWidget* parent, uint32_t id, const char16_t* key)
{
    auto* b = new QPushButton(uiText(key), parent);
    uiSetId(b, id);
    // In a dialog Qt lets Enter press an auto-default button that has the focus; these act only
    // when pressed themselves.
    b->setAutoDefault(false);
    return b;
}

QLabel* label(QWidget* parent, uint32_t id, const char16_t* key)
{
    auto* l = new QLabel(uiText(key), parent);
    uiSetId(l, id);
    return l;
}

} // namespace

DlgOperationSelect::DlgOperationSelect(QWidget* parent) : UiDialog(parent)
{
    setWindowTitle(uiText(u"OperationSelect/Title"));
    auto* layout = new QVBoxLayout(this);

    // Begin with pictures: a file or a folder.
    layout->addWidget(label(this, kIdGroup1, u"OperationSelect/Group1"));
    auto* add = new QHBoxLayout;
    add->addWidget(button(this, kIdFileOpen, u"OperationSelect/FileOpen"));
    add->addWidget(button(this, kIdFolderOpen, u"OperationSelect/FolderOpen"));
    layout->addLayout(add);

    // Or with a workspace: a file, or one of the recent ones.
    layout->addWidget(label(this, kIdGroup2, u"OperationSelect/Group2"));
    layout->addWidget(button(this, kIdWorkspaceOpen, u"OperationSelect/WSPOpen"));
    QLabel* historyLabel = label(this, kIdHistoryLabel, u"OperationSelect/WSPHistory");
    layout->addWidget(historyLabel);
    auto* recent = new QHBoxLayout;
    m_combo = new QComboBox(this);
    historyLabel->setBuddy(m_combo);
    uiSetId(m_combo, kIdHistory);
    m_combo->setMinimumContentsLength(40);
    // The width follows the 40 characters set above and not the longest entry, so a long path does
    // not stretch the dialog.
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    recent->addWidget(m_combo, 1);
    recent->addWidget(button(this, kIdHistoryOpen, u"OperationSelect/BtnWSPHistory"));
    layout->addLayout(recent);

    auto* end = new QHBoxLayout;
    end->addStretch(1);
    end->addWidget(button(this, kIdCancel, u"OperationSelect/BtnCancel"));
    end->addWidget(button(this, kIdFinish, u"OperationSelect/BtnFinish"));
    layout->addLayout(end);
    uiGiveAccessKeys(*this);

    // These numbers must match the cases in Operation::run; a button added here without a case
    // there would come back as kPlOperationNone.
    const std::pair<uint32_t, int32_t> choices[] = {{kIdFileOpen, 2}, {kIdFolderOpen, 3}, {kIdWorkspaceOpen, 4},
                                                    {kIdHistoryOpen, 5}, {kIdCancel, 6}, {kIdFinish, 7}};
    for (const auto& [id, choice] : choices)
        mapCommand(id, [this, c = choice] { choose(c); });
    // Clearing the list reports index -1, which is passed over here, so m_historyPath keeps its
    // last value.
    QObject::connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && !m_combo->itemText(index).isEmpty())
            m_historyPath = uiFromQString(m_combo->itemText(index));
    });
}

void DlgOperationSelect::onInitDialog()
{
    m_combo->clear();
    const bool any = !m_history.empty();
    for (const XpString& path : m_history)
        m_combo->addItem(uiToQString(path));
    m_combo->setEnabled(any);
    control(kIdHistoryOpen)->setEnabled(any);
    if (any) {
        m_combo->setCurrentIndex(0);
        // Set directly because the first item added to an empty combo box becomes current by
        // itself, and setCurrentIndex(0) then reports no change.
        m_historyPath = m_history.front();
    } else {
        m_combo->setEditText(QString());
    }
    // Over the middle of the main window, inside the screen it is on.
    if (m_over && m_over->isVisible() && !parentWidget()) {
        // The dialog must have its final size before it is centred, as size() is read just below.
        adjustSize();
        const QRect over = m_over->frameGeometry();
        QRect placed(QPoint(), size());
        placed.moveCenter(over.center());
        if (const QScreen* screen = m_over->screen()) {
            const QRect room = screen->availableGeometry();
            // std::clamp needs a lower bound no greater than the upper one, hence the inner max: a
            // dialog wider than the screen starts at its left edge. On a screen from 0 to 1919, a
            // dialog 600 wide and centred to start at 1500 is moved to 1319.
            placed.moveLeft(std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() - placed.width())));
            placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() - placed.height())));
        }
        move(placed.topLeft());
    }
}

void DlgOperationSelect::choose(int32_t choice)
{
    m_choice = choice;
    endDialog(choice);
}

Operation::Operation(QWidget* parent) : m_dialog(std::make_unique<DlgOperationSelect>(parent)) {}

Operation::~Operation() = default;

int32_t Operation::run(const std::deque<XpString>& history)
{
    // Cleared first so that a choice from an earlier run is not taken for this one when the dialog
    // closes without a button.
    m_dialog->resetChoice();
    m_dialog->setHistory(history);
    if (QWidget* main = uiMainWindow())
        m_dialog->setOver(main);
    m_dialog->doModal();
    // Taken over whatever the choice was; it belongs with kPlOperationOpenHistory.
    m_chosenPath = m_dialog->getHistoryPath();
    switch (m_dialog->getChoice()) {
    case 2:
        return kPlOperationAddFile;
    case 3:
        return kPlOperationAddFolder;
    case 4:
        return kPlOperationOpenWorkspace;
    case 5:
        return kPlOperationOpenHistory;
    case 6:
        return kPlOperationCancel;
    case 7:
        return kPlOperationFinish;
    default:
        return kPlOperationNone;
    }
}

} // namespace pellora
