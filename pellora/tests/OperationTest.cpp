// The start-up chooser under the headless platform: its history list, the
// codes of its buttons and its close box, and its pictures.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "XpTestModal.h"
#include "PelloraTestFixtures.h"
#include "XpTestRender.h"
#include "pellora/workspace/Operation.h"
#include "ui/UiCmdUI.h"

namespace operation_test {

using xptest::whenModal;

using namespace pellora;

namespace {

// Runs inside a modal callback. The enabled check matters: click() on a disabled button does
// nothing, and the dialog would stay open. As a void helper it may use ASSERT, which leaves only
// this function, not the test.
void click(QWidget& dialog, uint32_t id)
{
    auto* button = qobject_cast<QPushButton*>(uiFindControl(&dialog, id));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    button->click();
}

using OperationTest = pellora_test::PlFrameworkFixture;

const std::deque<XpString> kHistory = {u"/w/newest.PLW", u"/w/middle.PLW", u"/w/oldest.PLW"};

} // namespace

// The chooser opens over the middle of the main window wherever that
// stands, not in the middle of the screen.
TEST_F(OperationTest, OpensOverTheMainWindow)
{
    QWidget main;
    main.setGeometry(40, 60, 520, 420);
    main.show();
    // Lets the window's show events be handled before the chooser takes its place from the
    // window's frame.
    QApplication::processEvents();
    Operation operation;
    operation.dialog().setOver(&main);
    QPoint centre;
    whenModal([&](QWidget& modal) {
        // Taken while the dialog is open; it is compared after run() has returned.
        centre = modal.frameGeometry().center();
        modal.close();
    });
    EXPECT_EQ(operation.run(kHistory), 0);
    // The sum of the offsets in x and y may be 4 pixels at most: 2 and 2 pass, 3 and 2 do not.
    EXPECT_LE((centre - main.frameGeometry().center()).manhattanLength(), 4)
        << centre.x() << "," << centre.y() << " against " << main.frameGeometry().center().x() << ","
        << main.frameGeometry().center().y();
}

// One Operation serves all the runs, so each code must come from its own click and not from the
// run before. The close box shows this: it gives 0 right after kIdFinish gave 2.
TEST_F(OperationTest, ButtonsAnswerTheirCodesAndTheCloseBoxNothing)
{
    Operation operation;
    const std::pair<uint32_t, int32_t> cases[] = {
        {DlgOperationSelect::kIdFileOpen, 4},      {DlgOperationSelect::kIdFolderOpen, 5},
        {DlgOperationSelect::kIdWorkspaceOpen, 6}, {DlgOperationSelect::kIdHistoryOpen, 7},
        {DlgOperationSelect::kIdCancel, 1},        {DlgOperationSelect::kIdFinish, 2},
    };
    for (const auto& [id, code] : cases) {
        // id is a structured binding, which C++17 does not let a lambda capture by plain name; the
        // initializer makes a copy.
        whenModal([id = id](QWidget& modal) { click(modal, id); });
        EXPECT_EQ(operation.run(kHistory), code) << id;
    }
    whenModal([](QWidget& modal) { modal.close(); });
    EXPECT_EQ(operation.run(kHistory), 0);
    // A later run starts without the earlier choice.
    whenModal([](QWidget& modal) { modal.close(); });
    EXPECT_EQ(operation.run({}), 0);
}

TEST_F(OperationTest, HistoryIsListedNewestFirstAndTheNewestIsOpenedUnlessAnotherIsChosen)
{
    Operation operation;
    whenModal([](QWidget& modal) {
        auto* combo = qobject_cast<QComboBox*>(uiFindControl(&modal, DlgOperationSelect::kIdHistory));
        ASSERT_NE(combo, nullptr);
        ASSERT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->itemText(0), QStringLiteral("/w/newest.PLW"));
        EXPECT_EQ(combo->itemText(2), QStringLiteral("/w/oldest.PLW"));
        // Index 0 is the newest entry, so opening without touching the list gives /w/newest.PLW
        // below.
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_EQ(modal.windowTitle(), QStringLiteral("Welcome to pellora"));
        xpSaveTestRender(modal.grab(), QStringLiteral("pellora-operation-history.png"));
        click(modal, DlgOperationSelect::kIdHistoryOpen);
    });
    EXPECT_EQ(operation.run(kHistory), 7);
    EXPECT_EQ(operation.getChosenPath(), XpString(u"/w/newest.PLW"));

    whenModal([](QWidget& modal) {
        // Index 1 is the second entry of kHistory, so getChosenPath() gives the middle path; it is
        // read once the dialog has ended.
        qobject_cast<QComboBox*>(uiFindControl(&modal, DlgOperationSelect::kIdHistory))->setCurrentIndex(1);
        click(modal, DlgOperationSelect::kIdHistoryOpen);
    });
    EXPECT_EQ(operation.run(kHistory), 7);
    EXPECT_EQ(operation.getChosenPath(), XpString(u"/w/middle.PLW"));

    // Without a history the list and its button are disabled.
    whenModal([](QWidget& modal) {
        EXPECT_FALSE(uiFindControl(&modal, DlgOperationSelect::kIdHistory)->isEnabled());
        EXPECT_FALSE(uiFindControl(&modal, DlgOperationSelect::kIdHistoryOpen)->isEnabled());
        for (const uint32_t id : {DlgOperationSelect::kIdGroup1, DlgOperationSelect::kIdGroup2,
                                  DlgOperationSelect::kIdHistoryLabel}) {
            auto* text = qobject_cast<QLabel*>(uiFindControl(&modal, id));
            ASSERT_NE(text, nullptr);
            EXPECT_FALSE(text->text().isEmpty()) << id;
        }
        // Every control lies inside the dialog and shows its whole text (the
        // '&' before its key is not shown).
        for (QPushButton* button : modal.findChildren<QPushButton*>()) {
            EXPECT_TRUE(modal.rect().contains(button->geometry())) << uiId(button);
            // remove() changes the string it is called on, so it works on a copy. Left in, the '&'
            // would be measured as a character of its own and make the needed width too large.
            const QString shown = QString(button->text()).remove(QLatin1Char('&'));
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(shown)) << uiId(button);
        }
        xpSaveTestRender(modal.grab(), QStringLiteral("pellora-operation-empty.png"));
        // The history button is disabled here and click() would refuse it, so the run ends by
        // Cancel, whose code is 1.
        click(modal, DlgOperationSelect::kIdCancel);
    });
    EXPECT_EQ(operation.run({}), 1);
}

} // namespace operation_test
