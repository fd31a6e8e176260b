// pellora's message box: a request shown through the installed host, the
// dialog with pellora's template ids under the headless platform, driven by
// synthetic keys and clicks, and rendered for a person to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "XpTestModal.h"
#include "PelloraTestFixtures.h"
#include "XpTestRender.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/common/MessageBoxRequest.h"
#include "pellora/app/PelloraStartup.h"
#include "pellora/common/PlFramework.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "ui/UiCmdUI.h"
#include "ui/UiDialog.h"

namespace message_box_request_test {

using xptest::press;
using xptest::shownButtons;
using xptest::whenModal;

using namespace pellora;

namespace {

// The ids of the visible buttons from left to right.
class RecordingHost : public PlMessageBoxHost {
public:
    // Opens no window: it notes the call as decimal type, colon and text, and answers 4 at once,
    // so a test can tell the host's answer from the 0 that a request gives when no host was asked.
    int32_t show(int32_t type, const XpString& text) override
    {
        shown.push_back(std::to_string(type) + ":" + text.ToUtf8());
        return 4;
    }
    std::vector<std::string> shown;
};

// pellora's framework (the string tables) with the dialog host installed.
class MessageBoxRequestTest : public pellora_test::PlFrameworkFixture {
protected:
    void SetUp() override
    {
        PlFrameworkFixture::SetUp();
        previous = setPlMessageBoxHost(&host);
    }
    void TearDown() override
    {
        // Goes first, while the framework is still up and before the member host is destroyed;
        // otherwise the installed pointer would outlive what it points to.
        setPlMessageBoxHost(previous);
        PlFrameworkFixture::TearDown();
    }

    PlDialogMessageBoxHost host;
    PlMessageBoxHost* previous = nullptr;
};

} // namespace

TEST(MessageBoxRequestHostTest, RequestsGoThroughTheInstalledHost)
{
    RecordingHost recording;
    PlMessageBoxHost* previous = setPlMessageBoxHost(&recording);
    EXPECT_EQ(MessageBoxRequest(0x200C, u"Save the workspace?").show(), 4);
    // An empty text is answered with 0 before the host is reached, which is why the recording
    // below holds one entry and not two.
    EXPECT_EQ(MessageBoxRequest(0x200C, u"").show(), 0);
    EXPECT_EQ(MessageBoxRequest().getType(), 2);
    // 0x200C is 8204 in decimal, the form std::to_string gives.
    EXPECT_EQ(recording.shown, (std::vector<std::string>{"8204:Save the workspace?"}));
    setPlMessageBoxHost(nullptr);
    // Without a host even a request with a text gives 0.
    EXPECT_EQ(MessageBoxRequest(0x2001, u"x").show(), 0);
    setPlMessageBoxHost(previous);
}

// Each case is run as one box: the callback checks the open dialog, presses Esc, and clicks a
// button only if Esc left the box open. 0x3004 goes this way: Esc does nothing, button 6 is
// clicked, show() gives 4. For 0x200E Esc alone ends the box with 2. Button ids and answers are
// separate numbers: button 7 is answered as 8.
TEST_F(MessageBoxRequestTest, TypeChoosesIconButtonsAndWhatEscAndTheCloseBoxDo)
{
    struct Case {
        int32_t type;
        QStyle::StandardPixmap icon;
        std::vector<uint32_t> buttons;
        uint32_t defaultId;
        bool closeEnabled;
        int32_t escAnswer;   // 0: Esc does nothing
        uint32_t click;      // the button that ends the box after Esc
        int32_t answer;
    };
    const Case cases[] = {
        {0x3004, QStyle::SP_MessageBoxCritical, {6}, 6, false, 0, 6, 4},
        {0x2001, QStyle::SP_MessageBoxWarning, {1}, 1, true, 1, 0, 1},
        {0x200E, QStyle::SP_MessageBoxWarning, {6, 7, 2}, 6, true, 2, 0, 2},
        {0x100C, QStyle::SP_MessageBoxInformation, {6, 7}, 6, false, 0, 7, 8},
        // The save question: Cancel the default; the removal's: No.
        {0x200E | kPlBoxDefaultThird, QStyle::SP_MessageBoxWarning, {6, 7, 2}, 2, true, 2, 0, 2},
        {0x200C | kPlBoxDefaultSecond, QStyle::SP_MessageBoxWarning, {6, 7}, 7, false, 0, 7, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        bool openAfterEsc = false;
        // Set up before show(), because show() returns only when the box has been answered. The
        // captures by reference hold since the box ends within this pass of the loop.
        whenModal([&](QWidget& modal) {
            auto* dialog = dynamic_cast<UiDialog*>(&modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(shownButtons(modal), c.buttons);
            EXPECT_EQ(dialog->defaultId(), c.defaultId);
            EXPECT_EQ(dialog->isCloseEnabled(), c.closeEnabled);
            EXPECT_EQ(modal.windowTitle(), QStringLiteral("pellora"));
            auto* icon = qobject_cast<QLabel*>(uiFindControl(&modal, 2102));
            ASSERT_NE(icon, nullptr);
            // QPixmap has no comparison by content, so both sides are turned into images. The
            // expected icon comes from the dialog's own style, whichever is in use.
            EXPECT_EQ(icon->pixmap().toImage(),
                      modal.style()->standardIcon(c.icon, nullptr, &modal).pixmap(32, 32).toImage());
            EXPECT_NE(qobject_cast<QLabel*>(uiFindControl(&modal, 2103)), nullptr);
            press(modal, Qt::Key_Escape);
            // Read before the click below, which would close the box as well and hide what Esc
            // did.
            openAfterEsc = modal.isVisible();
            if (openAfterEsc && c.click)
                qobject_cast<QPushButton*>(uiFindControl(&modal, c.click))->click();
        });
        EXPECT_EQ(MessageBoxRequest(c.type, u"The workspace could not be saved.").show(), c.answer);
        EXPECT_EQ(openAfterEsc, c.escAnswer == 0);
    }
    // Enter gives the default button: Cancel for the save question, No for
    // the removal's, so that nothing on disk changes by a stray key.
    for (const auto& [type, answer] : {std::pair{0x200E | kPlBoxDefaultThird, 2}, std::pair{0x200C | kPlBoxDefaultSecond, 8}}) {
        whenModal([&](QWidget& modal) { press(modal, Qt::Key_Return); });
        EXPECT_EQ(MessageBoxRequest(type, u"Save the changes?").show(), answer) << type;
    }
    // An empty text shows nothing.
    bool shown = false;
    // No box is expected here, so a zero timer looks for one instead of whenModal. If a box did
    // open, its event loop would run the timer, which ends it with -1 and keeps the test from
    // waiting for ever.
    QTimer::singleShot(0, [&] {
        if (auto* modal = dynamic_cast<UiDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            modal->endDialog(-1);
        }
    });
    EXPECT_EQ(MessageBoxRequest(0x2001, u"").show(), 0);
    // With no box there was no event loop to run the timer, so it is run here, before the captured
    // shown goes out of scope.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
}

TEST_F(MessageBoxRequestTest, BoxFitsItsTextAndButtonsAndIsRendered)
{
    // Builds the dialog itself instead of going through a request, because the check box is set on
    // the dialog. The size is measured while the box is open.
    auto sizeOf = [](int32_t type, const XpString& text, const QString& render, const XpString& checkText = {}) {
        QSize size;
        DlgMessage box(nullptr, kPlMessageBoxIds);
        box.setButtons(uint32_t(type));
        box.setText(text);
        box.setCheckBox(checkText, checkText.IsEmpty() ? XpString() : XpString(u"Messages/Render"));
        whenModal([&](QWidget& modal) {
            size = modal.size();
            xpSaveTestRender(modal.grab(), render);
            // Nothing is drawn black or off the dialog.
            const QImage picture = modal.grab().toImage();
            EXPECT_NE(picture.pixel(2, 2), qRgb(0, 0, 0));
            for (QWidget* child : modal.findChildren<QWidget*>()) {
                if (child->isVisible()) {
                    EXPECT_TRUE(modal.rect().contains(child->geometry())) << uiId(child);
                }
            }
            press(modal, Qt::Key_Escape);
            // A box that ignores Esc, such as that of 0x3004, is ended with button 6; without it
            // DoModal() would not return.
            if (modal.isVisible())
                qobject_cast<QPushButton*>(uiFindControl(&modal, 6))->click();
        });
        box.DoModal();
        return size;
    };
    const QSize one = sizeOf(0x1001, u"The workspace was saved.", QStringLiteral("pellora-message-information.png"));
    const QSize two = sizeOf(0x1001, u"The workspace was saved.\nIt holds 12 items.",
                             QStringLiteral("pellora-message-two-lines.png"));
    EXPECT_GT(two.height(), one.height());
    const QSize tiny = sizeOf(0x200E, u"?", QStringLiteral("pellora-message-warning.png"));
    // With a one-character text the three buttons of 0x200E set the width, which must reach 3 * 84
    // + 28 = 280.
    EXPECT_GE(tiny.width(), 3 * 84 + 28);
    sizeOf(0x3004, u"The workspace file cannot be read.", QStringLiteral("pellora-message-error.png"));
    const QSize checked = sizeOf(0x200C, u"Remove the selected items from the workspace?",
                                 QStringLiteral("pellora-message-check-box.png"), u"Do not ask again");
    EXPECT_GT(checked.height(), one.height());
}

// The warning about a file that cannot take a rating: the file named, OK
// alone, nothing cut off.
TEST_F(MessageBoxRequestTest, ARatingThatCouldNotBeWrittenIsToldInOneWarning)
{
    QString shownText;
    int boxes = 0;
    whenModal([&](QWidget& modal) {
        ++boxes;
        auto* text = qobject_cast<QLabel*>(uiFindControl(&modal, 2103));
        ASSERT_NE(text, nullptr);
        shownText = text->text();
        EXPECT_EQ(shownButtons(modal), std::vector<uint32_t>{1});
        for (QWidget* child : modal.findChildren<QWidget*>())
            if (child->isVisible()) {
                EXPECT_TRUE(modal.rect().contains(child->geometry())) << uiId(child);
            }
        xpSaveTestRender(modal.grab(), QStringLiteral("pellora-rating-not-stored.png"));
        press(modal, Qt::Key_Return);
    });
    XpString text = getLocalizedString(u"Errors/Contents/RatingNoField1");
    text.Replace(u"%s", u"IMG_0001.QM2");
    host.show(kPlBoxTypeRatingError, text);
    // Also proves that the callback ran; if no box had opened, its checks would have been skipped
    // unnoticed.
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(shownText.contains(QStringLiteral("The rating of \"IMG_0001.QM2\""))) << shownText.toStdString();
}

// Settings that cannot be read: the start-up tells the user once, in
// pellora's box, where the old file was kept.
TEST_F(MessageBoxRequestTest, UnreadableSettingsAreToldOnceAtStartup)
{
    // Cut off after a key: no value follows, and dict and plist stay open, so it cannot be parsed
    // as XML.
    const std::string broken = "<?xml version=\"1.0\"?><plist><dict><key>ViewMode</key>";
    temp.Write("config.xml", broken);
    LfConfiguration configuration(temp.Path("config.xml"));
    configuration.resetDefaults();
    QString shownText;
    int boxes = 0;
    whenModal([&](QWidget& modal) {
        ++boxes;
        auto* text = qobject_cast<QLabel*>(uiFindControl(&modal, 2103));
        ASSERT_NE(text, nullptr);
        shownText = text->text();
        EXPECT_EQ(shownButtons(modal), std::vector<uint32_t>{1});
        xpSaveTestRender(modal.grab(), QStringLiteral("pellora-unreadable-settings.png"));
        press(modal, Qt::Key_Return);
    });
    EXPECT_EQ(loadSettingsAtStartup(configuration), 0x8100);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(shownText.contains(QStringLiteral("config.xml.unreadable"))) << shownText.toStdString();
    EXPECT_TRUE(shownText.contains(QStringLiteral("default settings"))) << shownText.toStdString();
    // The unreadable text is kept byte for byte under the new name, so that saving the defaults to
    // config.xml later does not lose it.
    EXPECT_EQ(temp.Read("config.xml.unreadable"), broken);
    EXPECT_EQ(configuration.viewMode().get(), 1);

    // The defaults saved at the end make a file the next start reads
    // without a word.
    ASSERT_EQ(configuration.save(), XP_OK);
    // The recorder takes the dialog's place for the second start: a box that came up against
    // expectation would be noted and answered at once, not left waiting for a key.
    RecordingHost recording;
    setPlMessageBoxHost(&recording);
    LfConfiguration next(temp.Path("config.xml"));
    next.resetDefaults();
    EXPECT_EQ(loadSettingsAtStartup(next), XP_OK);
    EXPECT_TRUE(recording.shown.empty());
    // The recorder is destroyed at the end of this test body, before TearDown runs, so the
    // fixture's host goes back in now.
    setPlMessageBoxHost(&host);
    EXPECT_EQ(temp.Read("config.xml.unreadable"), broken);
}

} // namespace message_box_request_test
