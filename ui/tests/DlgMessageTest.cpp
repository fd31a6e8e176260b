#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "XpTestModal.h"
#include "XpTestRender.h"
#include "base/XpRegistry.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfApplication.h"
#include "framework/BfNotification.h"
#include "platform/XpClipboard.h"
#include "ui/UiApp.h"
#include "ui/UiDialog.h"

#include "ui/DlgMessage.h"
#include "ui/UiCmdUI.h"
#include "ui/UiProfile.h"
#include "ui/UiWrappingLabel.h"
#include "XpTestPaths.h"

namespace dlg_message_test {

using xptest::answerWithoutWindow;
using xptest::press;
using xptest::shownButtons;
using xptest::whenModal;

namespace {

QRect geometryOf(const QWidget& dialog, uint32_t id)
{
    QWidget* control = uiFindControl(&dialog, id);
    return control ? control->geometry() : QRect();
}

// The framework's application with the shipped string table and the
// window layer's application with a profile, in a registry and settings
// folder of the test's own.
class DlgMessageTest : public xpfixtures::XpTempDirTest {
protected:
    DlgMessageTest() : m_configHome("XDG_CONFIG_HOME", Native("config"))
    {
        XpRegistry::SetStoreFolder(Path("registry"));
        BfApplicationStart start;
        start.resourceFolder = XpString::FromUtf8(UI_TEST_FRAMEWORK_RESOURCES);
        bfCreateApplication(start);
        app = std::make_unique<UiApp>();
        app->setRegistryKey(u"Vize Corporation");
        app->setProfileName(u"tessaro\\2.0");
    }
    ~DlgMessageTest() override
    {
        app.reset();
        bfDestroyApplication();
        XpRegistry::SetStoreFolder(XpString());
    }

    xpfixtures::ScopedEnv m_configHome;
    std::unique_ptr<UiApp> app;

    // Shows a message that must be answered without a window.
    int32_t showWithoutWindow(DlgMessage& dialog)
    {
        return answerWithoutWindow([&] { return dialog.DoModal(); });
    }

    int32_t checkFlag(const XpString& key) { return app->profile().getInt(u"CheckFlags", key, 0); }
};

TEST_F(DlgMessageTest, StyleChoosesTheButtonsAndWhatEscEnterAndCloseAnswer)
{
    struct Case {
        uint32_t style;
        std::vector<uint32_t> buttons;  // left to right
        uint32_t defaultId;
        std::vector<std::string> steps; // "esc", "enter", "close", or a button id
        int32_t answer;
    };
    const Case cases[] = {
        {0x2006, {6, 2}, 6, {"esc"}, 2},
        {0x2006, {6, 2}, 6, {"enter"}, 4},
        {0x2006, {6, 2}, 6, {"close"}, 2},
        {0x1001, {1}, 1, {"esc"}, 1},
        {0x1001, {1}, 1, {"close"}, 1},
        // Without Cancel (and not OK alone) Esc and the close box do nothing.
        {0x300C, {6, 7}, 6, {"esc", "close", "7"}, 8},
        {0x001F, {1, 6, 1139, 7, 2}, 6, {"1139"}, 16},
        {0x0003, {1, 2}, 1, {"enter"}, 1},
        {0x000A, {7, 2}, 0, {"2"}, 2},
        // A style without buttons shows OK, so that it can be closed.
        {0x2000, {1}, 1, {"esc"}, 1},
    };
    for (const Case& c : cases) {
        DlgMessage dialog;
        dialog.setText(u"The file has been changed.");
        dialog.setButtons(c.style);
        bool stillOpen = true;
        whenModal([&](QWidget& modal) {
            EXPECT_EQ(&modal, &dialog);
            EXPECT_EQ(shownButtons(modal), c.buttons) << std::hex << c.style;
            EXPECT_EQ(dialog.defaultId(), c.defaultId) << std::hex << c.style;
            EXPECT_EQ(modal.windowTitle(), QStringLiteral("tessaro"));
            for (const std::string& step : c.steps) {
                EXPECT_TRUE(stillOpen && modal.isVisible()) << std::hex << c.style << " " << step;
                if (step == "esc")
                    press(modal, Qt::Key_Escape);
                else if (step == "enter")
                    press(modal, Qt::Key_Return);
                else if (step == "close")
                    modal.close();
                else
                    qobject_cast<QPushButton*>(uiFindControl(&modal, std::stoul(step)))->click();
            }
            stillOpen = modal.isVisible();
        });
        EXPECT_EQ(dialog.DoModal(), c.answer) << std::hex << c.style;
        EXPECT_FALSE(stillOpen);
        EXPECT_EQ(dialog.isCloseEnabled(), (c.style & 2) || (dialog.styleWord() & 0x1F) == 1) << std::hex << c.style;
    }
}

TEST_F(DlgMessageTest, RememberedMessageIsAnsweredWithoutAWindow)
{
    ASSERT_EQ(app->profile().writeInt(u"CheckFlags", u"Warnings/ConvertQMT", 1), XP_OK);
    const struct {
        uint32_t style;
        int32_t answer;
    } cases[] = {
        {0x000C, 4},  // an old entry: Yes, the first of the buttons
        {0x1001, 1},
        {0x001E, 4},
        {0x001A, 16},
        {0x000A, 8},
        {0x0002, 2},
    };
    for (const auto& c : cases) {
        DlgMessage dialog;
        dialog.setText(u"Convert the file?");
        dialog.setButtons(c.style);
        dialog.setCheckBox(u"Do not show this message again", u"Warnings/ConvertQMT");
        EXPECT_EQ(showWithoutWindow(dialog), c.answer) << std::hex << c.style;
    }

    // A stored answer the box has comes back; one it lacks falls back to
    // the buttons.
    ASSERT_EQ(app->profile().writeInt(u"CheckFlags", u"Warnings/No", 8), XP_OK);
    for (const auto& c : {std::pair<uint32_t, int32_t>{0x200C, 8}, {0x2006, 4}}) {
        DlgMessage dialog;
        dialog.setButtons(c.first);
        dialog.setCheckBox(u"Do not show this message again", u"Warnings/No");
        EXPECT_EQ(showWithoutWindow(dialog), c.second) << std::hex << c.first;
    }

    // A key the profile does not remember shows the message.
    DlgMessage other;
    other.setButtons(0x000C);
    other.setCheckBox(u"Do not show this message again", u"Warnings/Other");
    whenModal([](QWidget& modal) { qobject_cast<QPushButton*>(uiFindControl(&modal, 7))->click(); });
    EXPECT_EQ(other.DoModal(), 8);
}

TEST_F(DlgMessageTest, CheckedBoxRemembersTheAnswerGiven)
{
    struct Case {
        const char16_t* checkText;
        bool check;
        uint32_t button;
        int32_t remembered;
    };
    const Case cases[] = {
        {u"Do not show this message again", true, 7, 8},  // No closed it
        {u"Do not show this message again", true, 2, 2},  // Cancel closed it
        {u"Do not show this message again", true, 6, 4},
        {u"Do not show this message again", false, 6, 0},
        {u"", true, 6, 0},                                // no text: no box, nothing remembered
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        const XpString key = XpString(u"Messages/Case") + XpString::FromUtf8(std::to_string(++n));
        DlgMessage dialog;
        dialog.setText(u"Overwrite the file?");
        dialog.setButtons(0x200E);
        dialog.setCheckBox(c.checkText, key);
        whenModal([&](QWidget& modal) {
            auto* box = qobject_cast<QCheckBox*>(uiFindControl(&modal, DlgMessage::kIdCheckBox));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->isVisible(), *c.checkText != 0) << n;
            if (c.check)
                box->setChecked(true);
            qobject_cast<QPushButton*>(uiFindControl(&modal, c.button))->click();
        });
        dialog.DoModal();
        EXPECT_EQ(checkFlag(key), c.remembered) << n;
    }
    // What is remembered answers the next message of the key at once: a
    // remembered "No" stays no.
    DlgMessage again;
    again.setButtons(0x200E);
    again.setCheckBox(u"Do not show this message again", u"Messages/Case1");
    EXPECT_EQ(showWithoutWindow(again), 8);
    // Esc on an OK-only box is its OK, and that is remembered.
    DlgMessage okOnly;
    okOnly.setText(u"Saved.");
    okOnly.setButtons(0x2001);
    okOnly.setCheckBox(u"Do not show this message again", u"Messages/OkOnly");
    whenModal([](QWidget& modal) {
        qobject_cast<QCheckBox*>(uiFindControl(&modal, DlgMessage::kIdCheckBox))->setChecked(true);
        press(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(okOnly.DoModal(), 1);
    EXPECT_EQ(checkFlag(u"Messages/OkOnly"), 1);
}

TEST_F(DlgMessageTest, TemplateIdsOfAnotherProgram)
{
    const DlgMessage::Ids ids{2102, 2103, 2101, 2100};
    DlgMessage dialog(nullptr, ids);
    dialog.setText(u"Overwrite?");
    dialog.setButtons(0x201C);
    dialog.setCheckBox(u"Do not ask again", u"Messages/Ids");
    whenModal([](QWidget& modal) {
        EXPECT_NE(qobject_cast<QLabel*>(uiFindControl(&modal, 2102)), nullptr);
        EXPECT_NE(qobject_cast<QLabel*>(uiFindControl(&modal, 2103)), nullptr);
        EXPECT_NE(qobject_cast<QCheckBox*>(uiFindControl(&modal, 2101)), nullptr);
        EXPECT_EQ(shownButtons(modal), (std::vector<uint32_t>{6, 2100, 7}));
        qobject_cast<QPushButton*>(uiFindControl(&modal, 2100))->click();
    });
    EXPECT_EQ(dialog.DoModal(), 16);
}

TEST_F(DlgMessageTest, DialogFitsItsTextCheckBoxAndButtons)
{
    struct Shown {
        QSize size;
        QRect text;
        QRect check;
        std::vector<QRect> buttons;
    };
    auto show = [](const XpString& text, const XpString& checkText, uint32_t style) {
        Shown shown;
        DlgMessage dialog;
        dialog.setText(text);
        dialog.setButtons(style);
        dialog.setCheckBox(checkText, u"Messages/Layout");
        whenModal([&](QWidget& modal) {
            shown.size = modal.size();
            shown.text = geometryOf(modal, DlgMessage::kIdText);
            if (uiFindControl(&modal, DlgMessage::kIdCheckBox)->isVisible())
                shown.check = geometryOf(modal, DlgMessage::kIdCheckBox);
            for (uint32_t id : shownButtons(modal))
                shown.buttons.push_back(geometryOf(modal, id));
            press(modal, Qt::Key_Escape);
        });
        dialog.DoModal();
        return shown;
    };

    const QFontMetrics metrics(DlgMessage().font());
    const int lineHeight = metrics.boundingRect(QRect(), 0, QStringLiteral("Saved.")).height();
    ASSERT_LT(lineHeight, 24);

    const Shown oneLine = show(u"Saved.", u"", 0x1001);
    const Shown noText = show(u"", u"", 0x1001);
    const Shown threeLines = show(u"Saved.\nSaved.\nSaved.", u"", 0x1001);
    const Shown withBox = show(u"Saved.", u"Do not show this message again", 0x1001);

    // A short text keeps a text area 24 pixels high; a higher one pushes the
    // buttons and the bottom edge down by what it needs beyond that.
    EXPECT_EQ(oneLine.text.height(), lineHeight);
    EXPECT_EQ(oneLine.size.height(), noText.size.height());
    EXPECT_EQ(oneLine.buttons[0].top(), noText.buttons[0].top());
    const int extra = threeLines.text.height() - 24;
    EXPECT_GT(extra, 0);
    EXPECT_EQ(threeLines.buttons[0].top() - oneLine.buttons[0].top(), extra);
    EXPECT_EQ(threeLines.size.height() - oneLine.size.height(), extra);
    EXPECT_GE(oneLine.buttons[0].top(), oneLine.text.top() + 24);

    // The check box stands between text and buttons.
    EXPECT_TRUE(oneLine.check.isNull());
    ASSERT_FALSE(withBox.check.isNull());
    EXPECT_GE(withBox.check.top(), withBox.text.top() + 24);
    EXPECT_EQ(withBox.buttons[0].top() - oneLine.buttons[0].top(), withBox.check.height());
    EXPECT_GE(withBox.size.width(), withBox.check.right() + 1);

    // A wide text widens the dialog by its own width.
    const XpString longText(u"The development settings could not be written into the file.");
    const Shown wide = show(longText, u"", 0x1001);
    const Shown wider = show(longText + u" Check it.", u"", 0x1001);
    EXPECT_EQ(wider.size.width() - wide.size.width(), wider.text.width() - wide.text.width());
    EXPECT_GT(wide.text.width(), 240);

    // Up to a readable width: a longer line (a message naming two long
    // paths) wraps there, whatever room the screen has.
    const XpString path(u"/home/photographer/Pictures/2024/May/Wedding of Anna and Ben/Selection/");
    const Shown paths = show(u"The settings file " + path + u"config.xml could not be read, so the program starts "
                                                           u"with its default settings. The file was kept as " +
                                 path + u"config.xml.unreadable.",
                             u"", 0x3001);
    const int readable = metrics.averageCharWidth() * 80;
    EXPECT_LE(paths.text.width(), readable);
    EXPECT_LE(paths.size.width(), readable + 100);
    EXPECT_GE(paths.text.height(), 3 * lineHeight);
    EXPECT_EQ(paths.size.height() - oneLine.size.height(), paths.text.height() - 24);

    // Buttons are as wide as each other, 4 pixels apart, centred.
    const Shown five = show(u"?", u"", 0x001F);
    ASSERT_EQ(five.buttons.size(), 5u);
    for (size_t i = 1; i < five.buttons.size(); ++i) {
        EXPECT_EQ(five.buttons[i].width(), five.buttons[0].width());
        EXPECT_EQ(five.buttons[i].left() - five.buttons[i - 1].right() - 1, 4);
    }
    const int middle = (five.buttons.front().left() + five.buttons.back().right() + 1) / 2;
    EXPECT_LE(std::abs(middle - five.size.width() / 2), 1);
    EXPECT_GE(five.buttons.front().left(), 12);
}

// A path longer than a line (here with blanks, hyphens, dots, letters
// beyond ASCII and a part wider than the screen on its own) wraps inside
// the dialog without a character added: the label's text and what Ctrl+C
// puts on the clipboard are the message itself, and every line fits.
TEST_F(DlgMessageTest, MessageTextKeepsPathsWhole)
{
    const std::string path = "/tmp/Ordinary user's-temporary F\u00f6lder \u00fcnd-mehr/deeper-level \u00f1/" +
                             std::string(160, 'x') + "-2024.05.17_" + std::string(160, 'y') +
                             "/config.xml.unreadable";
    const std::string message = "The settings file could not be read. It was kept as " + path + " for you to look at.";
    const QString expected = QString::fromStdString(message);
    DlgMessage dialog;
    dialog.setText(XpString::FromUtf8(message.c_str()));
    whenModal([&](QWidget& modal) {
        auto* label = dynamic_cast<UiWrappingLabel*>(uiFindControl(&modal, DlgMessage::kIdText));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), expected);
        // Wrapped on several lines, each inside the label, the label inside
        // the dialog and the dialog inside the screen.
        EXPECT_TRUE(label->wordWrap());
        const QRect room = label->contentsRect();
        const QSize needed = UiWrappingLabel::wrappedSize(label->text(), label->font(), room.width());
        EXPECT_LE(needed.width(), room.width());
        EXPECT_LE(needed.height(), room.height());
        EXPECT_GE(room.height(), 3 * QFontMetrics(label->font()).height());
        EXPECT_LE(label->geometry().right(), modal.width());
        EXPECT_LE(modal.frameGeometry().width(), QGuiApplication::primaryScreen()->availableGeometry().width());
        xpSaveTestRender(modal.grab(), QStringLiteral("dlg-message-long-path.png"));

        xpClipboard().SetData("text/plain", "old", 3);
        QWidget* focused = modal.focusWidget() ? modal.focusWidget() : &modal;
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        QCoreApplication::sendEvent(focused, &copy);
        std::vector<uint8_t> copied;
        ASSERT_TRUE(xpClipboard().GetData("text/plain", copied));
        EXPECT_EQ(std::string(copied.begin(), copied.end()), message);
        // What another program pastes.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
        EXPECT_TRUE(modal.isVisible()); // a copy does not answer the box
        dialog.endDialog(bfPromptOk);
    });
    EXPECT_EQ(dialog.DoModal(), bfPromptOk);
}

// A Yes that stands alone (an error to acknowledge) reads OK and still
// answers Yes; with No or Cancel beside it, it reads Yes.
TEST_F(DlgMessageTest, AYesWithoutNoOrCancelReadsOk)
{
    for (const auto& [style, label] : {std::pair{0x3004u, "OK"}, {0x2004u, "OK"}, {0x200Cu, "Yes"}, {0x2006u, "Yes"}}) {
        DlgMessage dialog;
        dialog.setText(u"The workspace could not be opened.");
        dialog.setButtons(style);
        whenModal([&, label = label, style = style](QWidget& modal) {
            auto* yes = qobject_cast<QPushButton*>(uiFindControl(&modal, DlgMessage::kIdYes));
            ASSERT_NE(yes, nullptr);
            EXPECT_EQ(yes->text().remove(QLatin1Char('&')).toStdString(), label) << std::hex << style;
            yes->click();
        });
        EXPECT_EQ(dialog.DoModal(), 4) << std::hex << style;
    }
}

// Every button shown answers to a letter of its own, typed alone or with
// Alt where the focus is, whichever button is the default.
TEST_F(DlgMessageTest, ButtonsAnswerToTheirLetters)
{
    const uint32_t all = bfPromptOk | bfPromptYes | bfPromptFifth | bfPromptNo | bfPromptCancel;
    const struct {
        uint32_t style;
        int key;
        Qt::KeyboardModifiers modifiers;
        int32_t answer;
    } cases[] = {
        {0x200E | DlgMessage::kDefaultThird, Qt::Key_Y, Qt::NoModifier, 4},
        {0x200E | DlgMessage::kDefaultThird, Qt::Key_N, Qt::NoModifier, 8},
        {0x200E | DlgMessage::kDefaultThird, Qt::Key_N, Qt::AltModifier, 8},
        {0x200E, Qt::Key_C, Qt::NoModifier, 2},
        {0x200E, Qt::Key_C, Qt::AltModifier, 2},
        {0x100C, Qt::Key_N, Qt::ShiftModifier, 8},
        {0x1001, Qt::Key_O, Qt::NoModifier, 1},
        {0x3004, Qt::Key_O, Qt::NoModifier, 4},
        {all, Qt::Key_A, Qt::NoModifier, int32_t(bfPromptFifth)},
        {0x200C, Qt::Key_X, Qt::NoModifier, 0},   // no button's letter: nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + " " + QKeySequence(int(c.modifiers) | c.key).toString().toStdString());
        DlgMessage dialog;
        dialog.setText(u"The workspace has not been saved. Save it as a workspace file?");
        dialog.setButtons(c.style);
        whenModal([&](QWidget& modal) {
            // The letters of the buttons shown, all different.
            QString keys;
            for (QPushButton* button : modal.findChildren<QPushButton*>())
                if (button->isVisible()) {
                    const QString text = button->text();
                    const qsizetype at = text.indexOf(QLatin1Char('&'));
                    ASSERT_GE(at, 0) << text.toStdString();
                    EXPECT_FALSE(keys.contains(text[at + 1].toUpper())) << text.toStdString();
                    keys += text[at + 1].toUpper();
                }
            // Where the keys go: the focus, once the window system gave it.
            QWidget* focus = QApplication::focusWidget();
            if (!focus || focus->window() != &modal)
                focus = modal.focusWidget();
            ASSERT_NE(focus, nullptr);
            QKeyEvent down(QEvent::KeyPress, c.key, c.modifiers,
                           c.modifiers == Qt::AltModifier ? QString() : QString(QChar(c.key)).toLower());
            QCoreApplication::sendEvent(focus, &down);
            if (c.answer == 0 && dialog.isRunning())
                dialog.endDialog(0);
        });
        EXPECT_EQ(dialog.DoModal(), c.answer);
    }
}

TEST_F(DlgMessageTest, StyleChoosesTheIcon)
{
    const struct {
        uint32_t style;
        QStyle::StandardPixmap icon;
    } cases[] = {
        {0x3001, QStyle::SP_MessageBoxCritical},
        {0x2001, QStyle::SP_MessageBoxWarning},
        {0x1001, QStyle::SP_MessageBoxInformation},
        {0x0001, QStyle::SP_MessageBoxInformation},
    };
    for (const auto& c : cases) {
        DlgMessage dialog;
        dialog.setButtons(c.style);
        whenModal([&](QWidget& modal) {
            auto* icon = qobject_cast<QLabel*>(uiFindControl(&modal, DlgMessage::kIdIcon));
            ASSERT_NE(icon, nullptr);
            const QImage shown = icon->pixmap().toImage();
            EXPECT_EQ(shown.size(), QSize(32, 32));
            EXPECT_EQ(shown, modal.style()->standardIcon(c.icon, nullptr, &modal).pixmap(32, 32).toImage())
                << std::hex << c.style;
            press(modal, Qt::Key_Escape);
        });
        dialog.DoModal();
    }
}

} // namespace

} // namespace dlg_message_test
