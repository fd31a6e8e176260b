#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include "XpTestModal.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiDialog.h"
#include "ui/UiPropertyPage.h"
#include "ui/UiPropertySheet.h"

namespace ui_dialog_test {

using xptest::press;
using xptest::whenModal;

namespace {

// Runs the steps once the dialog's modal loop runs, on the dialog that is
void click(QWidget& dialog, uint32_t id)
{
    auto* button = qobject_cast<QPushButton*>(uiFindControl(&dialog, id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// A message box in the manner of the programs' own: the style's low bits
// choose the buttons, each ending the dialog with its bit; Esc and the close
// box answer Cancel when there is one, OK when OK stands alone, and nothing
// otherwise (the Close button is greyed then).
class Message final : public UiDialog {
public:
    explicit Message(uint32_t style) : style(style)
    {
        auto* row = new QHBoxLayout(this);
        for (const auto& [bit, id] : {std::pair{1u, 1u}, std::pair{4u, 6u}, std::pair{16u, 1139u}, std::pair{8u, 7u},
                                      std::pair{2u, 2u}}) {
            auto* button = new QPushButton(QString::number(id), this);
            uiSetId(button, id);
            button->setVisible(style & bit);
            row->addWidget(button);
            if (id != uiIdOk && id != uiIdCancel)
                mapCommand(id, [this, bit = bit] { endDialog(static_cast<int32_t>(bit)); });
        }
    }

    void onInitDialog() override
    {
        ++inits;
        const uint32_t buttons = style & 0xFF;
        if (!(buttons & 2) && buttons != 1)
            setCloseEnabled(false);
        if (buttons & 4)
            setDefaultId(6);
        else if (buttons & 1)
            setDefaultId(1);
        if (QWidget* focus = control(defaultId()))
            focus->setFocus();
    }
    void onOK() override { endDialog(1); }
    void onCancel() override
    {
        if (style & 2)
            endDialog(2);
        else if ((style & 0xFF) == 1)
            endDialog(1);
    }
    void onDestroy() override { ++destroys; }

    uint32_t style;
    int inits = 0;
    int destroys = 0;
};

TEST(UiDialogTest, DoModalAnswersTheCodeTheDialogEndsWith)
{
    struct Case {
        uint32_t style;
        std::vector<std::string> steps;  // "esc", "enter", "close", or a button id
        int32_t answer;
    };
    const Case cases[] = {
        {0x2006, {"esc"}, 2},
        {0x2006, {"enter"}, 4},
        {0x2006, {"close"}, 2},
        {0x1001, {"esc"}, 1},
        {0x1001, {"close"}, 1},
        {0x1001, {"enter"}, 1},
        {0x000C, {"esc", "close", "7"}, 8},   // Esc and Close do nothing without Cancel
        {0x001D, {"1139"}, 16},
        {0x0003, {"2"}, 2},
    };
    for (const Case& c : cases) {
        Message dialog(c.style);
        bool stillOpen = true;
        whenModal([&](QWidget& modal) {
            EXPECT_EQ(&modal, &dialog);
            for (const std::string& step : c.steps) {
                // Every step but the last leaves the dialog open.
                EXPECT_TRUE(stillOpen && modal.isVisible()) << c.style << " " << step;
                if (step == "esc")
                    press(modal, Qt::Key_Escape);
                else if (step == "enter")
                    press(modal, Qt::Key_Return);
                else if (step == "close")
                    modal.close();
                else
                    click(modal, static_cast<uint32_t>(std::stoul(step)));
            }
            stillOpen = modal.isVisible();
        });
        EXPECT_EQ(dialog.doModal(), c.answer) << std::hex << c.style;
        EXPECT_FALSE(stillOpen);
        EXPECT_EQ(dialog.inits, 1);
        EXPECT_EQ(dialog.destroys, 1);
        EXPECT_EQ(dialog.isCloseEnabled(), (c.style & 2) || (c.style & 0xFF) == 1);
        EXPECT_EQ(bool(dialog.windowFlags() & Qt::WindowCloseButtonHint), dialog.isCloseEnabled());
    }
}

// A dialog that watches a job: Esc, Enter and the close box do nothing while
// the job runs, and the Close button is greyed until it ends.
class Progress final : public UiDialog {
public:
    Progress()
    {
        mapCommand(uiIdOk, [] {});
        mapCommand(uiIdCancel, [this] {
            if (!running)
                endDialog(1);
        });
    }
    void onInitDialog() override
    {
        running = true;
        setCloseEnabled(false);
    }
    void onFirstIdle() override { ++idles; }
    void finish()
    {
        running = false;
        setCloseEnabled(true);
    }

    bool running = false;
    int idles = 0;
};

TEST(UiDialogTest, DialogDecidesWhatEscEnterAndCloseDoWhileAJobRuns)
{
    Progress dialog;
    for (int run = 1; run <= 2; ++run) {
        whenModal([&](QWidget& modal) {
            press(modal, Qt::Key_Escape);
            press(modal, Qt::Key_Return);
            modal.close();
            EXPECT_TRUE(modal.isVisible());
            EXPECT_FALSE(modal.windowFlags() & Qt::WindowCloseButtonHint);
            QTimer::singleShot(0, &dialog, [&] {
                // The first idle moment has come, once.
                EXPECT_EQ(dialog.idles, run);
                dialog.finish();
                EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
                dialog.close();
            });
        });
        EXPECT_EQ(dialog.doModal(), 1);
        EXPECT_EQ(dialog.idles, run);
        EXPECT_FALSE(dialog.isRunning());
    }
}

TEST(UiDialogTest, DialogEndedWhileItIsSetUpIsNeverShown)
{
    struct Refusing final : UiDialog {
        void onInitDialog() override { endDialog(2); }
        void onFirstIdle() override { ++idles; }
        void showEvent(QShowEvent*) override { ++shows; }
        int shows = 0;
        int idles = 0;
    } dialog;
    EXPECT_EQ(dialog.doModal(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.shows, 0);
    EXPECT_EQ(dialog.idles, 0);
}

class Page final : public UiPropertyPage {
public:
    explicit Page(const char16_t* title) : UiPropertyPage(title)
    {
        auto* box = new QCheckBox(this);
        uiSetId(box, 1212);
        mapCommand(1212, [this] { setModified(); });
    }
    void onInitDialog() override { ++inits; }
    bool onApply() override
    {
        ++applies;
        return !refuse && UiPropertyPage::onApply();
    }

    int inits = 0;
    int applies = 0;
    bool refuse = false;
};

TEST(UiDialogTest, PropertySheetAppliesOnlyThePagesThatWereOpened)
{
    UiPropertySheet sheet(u"Preferences");
    auto* palettes = new Page(u"Palettes");
    auto* development = new Page(u"Development");
    sheet.addPage(palettes);
    sheet.addPage(development);
    palettes->refuse = true;

    whenModal([&](QWidget& modal) {
        EXPECT_EQ(palettes->inits, 1);
        EXPECT_EQ(development->inits, 0);
        auto* apply = qobject_cast<QPushButton*>(uiFindControl(&modal, uiIdApplyNow));
        ASSERT_NE(apply, nullptr);
        EXPECT_FALSE(apply->isEnabled());
        qobject_cast<QCheckBox*>(uiFindControl(palettes, 1212))->click();
        EXPECT_TRUE(apply->isEnabled());

        // A page that refuses keeps the sheet open.
        click(modal, uiIdOk);
        EXPECT_TRUE(modal.isVisible());
        palettes->refuse = false;
        click(modal, uiIdApplyNow);
        EXPECT_FALSE(apply->isEnabled());
        click(modal, uiIdOk);
    });
    EXPECT_EQ(sheet.doModal(), 1);
    EXPECT_EQ(palettes->applies, 3);
    EXPECT_EQ(development->applies, 0);

    // Cancel applies nothing; a new run sets the pages up anew.
    whenModal([&](QWidget& modal) {
        sheet.setActivePage(1);
        press(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(sheet.doModal(), 2);
    EXPECT_EQ(palettes->inits, 2);
    EXPECT_EQ(development->inits, 1);
    EXPECT_EQ(palettes->applies, 3);
    EXPECT_EQ(development->applies, 0);
}

} // namespace

} // namespace ui_dialog_test
