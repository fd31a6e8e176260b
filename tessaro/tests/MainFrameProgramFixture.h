#pragma once
// The converter's main window as the program puts it together for one test:
// the program's application object (with the profile the program has), the
// main window on one monitor, its image windows, and generated RAW files in
// a pictures folder of the test's own. Messages and prompts are answered OK
// (messages as messageAnswer says) and kept.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QImage>
#include <QString>
#include <QWidget>

#include "MainFrameFixture.h"
#include "XpTestModal.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfCommandDevelopment.h"
#include "framework/BfDocument.h"
#include "framework/BfExportParameters.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmap.h"
#include "records/UserAdjuster.h"
#include "tessaro/dialogs/DlgSaveFile.h"
#include "tessaro/document/QuintaraDoc.h"
#include "tessaro/app/TessaroApp.h"
#include "tessaro/app/TessaroRunMode.h"
#include "ui/UiCommandIds.h"
#include "ui/UiFrame.h"
#include "ui/UiRecentFileList.h"

class MainFrameProgramFixture : public MainFrameFixture {
protected:
    MainFrameProgramFixture()
    {
        MakeApp();
        std::filesystem::create_directories(Native("pictures"));
        std::filesystem::create_directories(Native("cache"));
    }
    ~MainFrameProgramFixture() override
    {
        if (windows)
            windows->closeAll();
        // The frame outlives this part of the fixture: its closing step
        // must not reach the windows once they are gone.
        if (frame)
            frame->setClosingImageWindows({});
        windows.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The program's application object, with its own commands and the
    // profile the program has (named after its file, which the tests'
    // program is not).
    void MakeApp()
    {
        app.reset();
        app = std::make_unique<TessaroApp>();
        app->setProfileName(u"tessaro\\2.0");
        app->recentFileList()->readList(app->profile());
        app->setMessageHandler([this](const XpString& text, uint32_t) {
            messages.push_back(text.ToUtf8());
            return messageAnswer;
        });
    }

    // The step runs where the program opens the files of its command line:
    // after the window shows, before the events of the start run.
    void Start(bool browser = false, const std::function<void()>& beforeEvents = {})
    {
        frame = std::make_unique<CMainFrame>();
        frame->setMonitorSource([this] { return std::vector<UiMonitor>{{monitorScreen, monitorWork, true}}; });
        frame->setPromptHandler([this](BfNotificationWithPrompt& prompt) {
            prompts.push_back(prompt.getMessage().ToUtf8());
            return int32_t(bfPromptOk);
        });
        createFrame({u"/x"}, browser);
        windows = std::make_unique<TessaroImageWindows>(static_cast<TessaroApp&>(*app), *frame);
        // As the program does: the image windows go before the framework.
        frame->setClosingImageWindows([this] {
            if (windows)
                windows->closeAll();
        });
        frame->resize(1200, 800);
        frame->show();
        if (beforeEvents)
            beforeEvents();
        Settle();
    }

    // A generated RAW file in the pictures folder. It names a display a
    // little larger than the picture, landscape and about as wide against its
    // height as the default display, as a camera names its screen: every
    // save renders each version's preview fitted to that display, and the
    // default one (1616 x 1080), far larger than the picture, would have
    // each save enlarge them all to it.
    std::string WriteRaw(const std::string& name, uint32_t width = 96, uint32_t height = 64,
                         xpfixtures::RawFormat format = xpfixtures::RawFormat::Vzk)
    {
        xpfixtures::RawFileOptions options;
        options.format = format;
        options.width = width;
        options.height = height;
        options.displayWidth = std::max(width, height) * 5 / 4;
        options.displayHeight = options.displayWidth * 2 / 3;
        options.modelCode = format == xpfixtures::RawFormat::Vzk ? 258 : 1;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        const std::string path = Native("pictures/" + name);
        EXPECT_EQ(xpfixtures::SaveRawFile(raw.bytes, path), "");
        return path;
    }

    // Opens a file into an image window and waits until it is read and
    // what its reading asked or told the user has been answered.
    QuintaraDoc* OpenLoaded(const std::string& path)
    {
        auto* document = dynamic_cast<QuintaraDoc*>(windows->open(XpString::FromUtf8(path)));
        EXPECT_NE(document, nullptr);
        if (document) {
            EXPECT_TRUE(WaitFor([document] { return document->document() && document->document()->isLoaded(); }));
        }
        SettlePrompts();
        return document;
    }

    // Closes the document's windows as their close buttons do.
    void Close(QuintaraDoc* document)
    {
        for (UiFrame* window : document->frames())
            if (auto* widget = dynamic_cast<QWidget*>(window))
                widget->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Settle();
    }

    // File > Exit, and the program's objects taken down as at the end of a
    // run; the application object is made again, so that the next Start
    // reads what this run stored.
    void ExitByMenu()
    {
        ASSERT_TRUE(RunMenuItem(uiIdAppExit));
        Settle();
        ASSERT_TRUE(frame->isDestroyed());
        windows.reset();
        frame.reset();
        app.reset();
        bfDestroyApplication();
        MakeApp();
    }

    // The pixels of a display pixmap; null unless it holds 32-bit pixels.
    static QImage PixelsOf(const BfPixmap& pixmap)
    {
        XpPixmapBase* pixels = pixmap.pixels();
        const XpPlaneBase* plane = pixels ? pixels->GetPlane(0) : nullptr;
        if (!plane || plane->GetBitsPerPixel() != 32)
            return QImage();
        return QImage(plane->GetData(), plane->GetWidth(), plane->GetHeight(), int(plane->GetStride()),
                      QImage::Format_RGB32)
            .copy();
    }

    // Runs the menu item of the command and waits until what it asked or
    // told the user has been answered (a save's writer answers after the
    // command returned); false when it is missing or disabled.
    bool RunMenuItem(uint32_t id)
    {
        QAction* action = MenuAction(id);
        if (!action || !action->isEnabled())
            return false;
        action->trigger();
        SettlePrompts();
        return true;
    }

    // The exposure changed as a palette changes it: one undoable command;
    // waits until the document holds it and is modified.
    static void SetExposure(QuintaraDoc& doc, int32_t exposure)
    {
        constexpr uint32_t kExposureCommand = 10011;
        const XpSharedPtr<BfDocument> document = doc.document();
        document->lockRead();
        BfDevelopmentParameters parameters(document->image(0).developmentParameters());
        document->unlockRead();
        UserAdjuster adjuster = *parameters.GetAdjuster();
        adjuster.userExposure = int16_t(exposure);
        parameters.SetAdjuster(adjuster);
        bfExecuteCommand(XpSharedPtr<BfCommand>(new BfCommandDevelopment(document, kExposureCommand, parameters)));
        EXPECT_TRUE(WaitFor([&] {
            BfDocumentReadLock read(*document);
            return document->image(0).developmentParameters().GetAdjuster()->userExposure == exposure &&
                   doc.isModified();
        }));
    }

    // The Save As dialog, when it runs, is answered with a file of the type
    // (one of BfExportParameters' types) at that path.
    static void AnswerSaveAs(int32_t type, const std::string& path)
    {
        QuintaraDoc::services().runSaveDialog = [type, path](DlgSaveFile& dialog) {
            xptest::whenModal([&dialog, type, path](QWidget&) {
                auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                ASSERT_NE(types, nullptr);
                while (dialog.filterIndex() > 1)
                    xptest::press(*types, Qt::Key_Up);
                for (int32_t n = 0; n < 3 && dialog.exportParameters().type() != type; ++n)
                    xptest::press(*types, Qt::Key_Down);
                ASSERT_EQ(dialog.exportParameters().type(), type);
                dialog.setOverwritePrompt(false);
                dialog.selectFile(QString::fromStdString(path));
                dialog.accept();
            });
            return dialog.DoModal();
        };
    }

    // Serves the windows until every prompt posted so far has been shown
    // and answered. Work on other threads reports through the bus after the
    // command that started it has returned: a save's progress window closes
    // as its writer reports the end, and the writer's refusal reaches the
    // main window only after that. The bus hands prompts to the windows one
    // after the other, in the order they were posted: once a prompt posted
    // now is answered, every one before it has been.
    static void SettlePrompts()
    {
        const XpSharedPtr<BfNotification> marker(new BfNotificationInternal(
            XpSharedPtr<BfDocument>(), bfNotificationGeneric, XpSharedPtr<BfObject>(), true, false));
        bfPostNotification(marker);
        EXPECT_TRUE(WaitFor([&marker] { return marker->isAnswered(); })) << "the prompts were not all answered";
        Settle();
    }

    // The primary monitor the frame is shown on.
    XpRect monitorScreen{0, 0, 1920, 1080};
    XpRect monitorWork{0, 0, 1920, 1040};

    std::unique_ptr<TessaroImageWindows> windows;
    std::vector<std::string> messages;
    // The answer to every message; OK unless a test says otherwise.
    uint32_t messageAnswer = bfPromptOk;
    std::vector<std::string> prompts;

private:
    xpfixtures::ScopedEnv m_cacheHome{"XDG_CACHE_HOME", Native("cache")};
};
