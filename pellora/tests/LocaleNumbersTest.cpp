// Numbers in pellora's boxes in the user's language: the copies of File >
// Print and of File > Index Print, reached from the menus of the main window
// as the program makes it, read back what they show in German and in
// Arabic, whose digits are its own. The language is Qt's default locale,
// which follows LANG in the program; no locale of the C library needs to be
// installed. The printer is one of the test's own.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include "MainFrameFixture.h"
#include "XpTestNumberBoxes.h"
#include "XpTestPrinters.h"
#include "framework/BfNotification.h"
#include "pellora/print/DlgIndexPrintPreview.h"
#include "pellora/app/MainFrame.h"
#include "ui/DlgPrintPreview.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace locale_numbers_test {

using namespace pellora;

namespace {

constexpr uint32_t kCmdIndexPrint = 220;
constexpr uint32_t kCmdPrint = 221;

class LocaleNumbersTest : public pellora_test::MainFrameFixture {
protected:
    LocaleNumbersTest()
    {
        provider->firstIsDefault = true;
        provider->printers = {{"Photo Printer", xptest::TestSheet()}};
    }

    // Runs the steps on the print dialog of the type once it is the modal
    // window (nested windows, the opening's progress first, come up in
    // their own order); false when none came.
    template <class Dialog>
    bool inTheDialog(MainFrame& frame, uint32_t command, const std::function<void(Dialog&)>& steps)
    {
        bool shown = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog || shown)
                return;
            shown = true;
            poll.stop();
            auto* printers = dialog->template control<QComboBox>(dialog->ids().printers);
            EXPECT_TRUE(waitFor([&] { return printers->count() > 0; }));
            steps(*dialog);
            dialog->endDialog(2);
        });
        poll.start(5);
        frame.updateMenuDisplay();
        QAction* action = frame.window().commandAction(command);
        EXPECT_TRUE(action && action->isEnabled());
        if (action && action->isEnabled())
            action->trigger();
        EXPECT_TRUE(waitFor([&] { return shown && !QApplication::activeModalWidget(); }));
        return shown;
    }

    std::shared_ptr<xptest::TestPrintProvider> provider = std::make_shared<xptest::TestPrintProvider>();
};

} // namespace

TEST_F(LocaleNumbersTest, NumbersFollowTheUserLocale)
{
    xpfixtures::JpegRecipe recipe;
    recipe.width = 120;
    recipe.height = 90;
    const XpString jpeg = WriteBytes("pictures/copies.jpg", xpfixtures::MakeJpeg(recipe));
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "German");
        const xptest::ScopedLocale language(arabic ? xptest::arabicLocale() : xptest::germanLocale());
        auto frame = frameWithImported({jpeg});
        frame->setPrintProvider(provider);
        frame->setPromptHandler([](BfNotificationWithPrompt&) { return int32_t(bfPromptOk); });
        clickFile(*frame, jpeg);
        EXPECT_TRUE(inTheDialog<DlgPrintPreview>(*frame, kCmdPrint, [arabic](DlgPrintPreview& dialog) {
            xptest::expectCopiesReadBack(dialog, arabic);
        })) << "File > Print";
        EXPECT_TRUE(inTheDialog<DlgIndexPrintPreview>(*frame, kCmdIndexPrint, [arabic](DlgIndexPrintPreview& dialog) {
            xptest::expectCopiesReadBack(dialog, arabic);
        })) << "File > Index Print";
    }
}

} // namespace locale_numbers_test
