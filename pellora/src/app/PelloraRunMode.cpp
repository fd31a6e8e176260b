#include "pellora/app/PelloraRunMode.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QSaveFile>
#include <QTimer>

#include "base/XpFileOperation.h"
#include "framework/BfNotification.h"
#include "pellora/app/MainFrame.h"
#include "pellora/workspace/PLWorkspace.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "pellora/app/RootPanel.h"
#include "ui/UiString.h"

namespace pellora {

namespace {

constexpr int kPollMs = 100;
// Polls after the last thumbnail came, so that the window drew them.
constexpr int kSettlePolls = 5;

bool savePicture(const QImage& picture, const XpString& path)
{
    QSaveFile file(uiToQString(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!picture.save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

int32_t RunModeMessageBoxes::show(int32_t type, const XpString& text)
{
    ++m_shown;
    std::fprintf(stderr, "pellora: %s\n", text.ToUtf8().c_str());
    const int32_t buttons = type & 0x1F;
    for (int32_t bit : {0x01, 0x02, 0x04, 0x08, 0x10})
        if (buttons & bit)
            return bit;
    return 0x01;
}

int pelloraRunMode(const UiRunOptions& options, MainFrame& frame, const std::vector<XpString>& list)
{
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(options.timeLimitSeconds);
    frame.setStartupChooser([] {});
    // Nobody is at the screen: the framework's prompts are printed and
    // answered like the message boxes.
    frame.setPromptHandler([](BfNotificationWithPrompt& prompt) {
        RunModeMessageBoxes boxes;
        return boxes.show(int32_t(prompt.getStyle()), prompt.getMessage());
    });
    frame.window().show();

    // The files that exist are the ones to wait for.
    std::vector<XpString> expected;
    for (const XpString& path : list)
        if (XpFileOperation::FileExists(path) && !XpFileOperation::FolderExists(path))
            expected.push_back(path);
    // One import, as a drop of them all would be; what it took is what the
    // window is to show.
    if (!expected.empty())
        frame.importFiles(expected, true, true);
    if (const PlDatabaseAccessor* accessor = frame.workspaceManager().getWorkspace().getDatabaseAccessor())
        std::erase_if(expected, [accessor](const XpString& path) { return !accessor->findRecordOf(path); });
    const int32_t found = int32_t(expected.size());
    auto finish = [&frame](int code) {
        frame.saveSettingsOnExit();
        frame.shutdown();
        return code;
    };
    if (expected.empty() || found == 0) {
        std::fprintf(stderr, "pellora: nothing could be imported: %s.\n",
                     list.empty() ? "the command line names no file" : "none of the listed files is an image pellora reads");
        return finish(1);
    }

    // Done once every file is listed and the tiles on the screen are drawn
    // with their pictures: the tiles out of sight are read only when they
    // are scrolled to, as for a person at the screen.
    int code = -1;
    int settle = 0;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "pellora: the thumbnails did not come within the time limit of %d s.\n",
                         options.timeLimitSeconds);
            code = 1;
            loop.quit();
            return;
        }
        if (!frame.tilesListedAndShown(expected)) {
            frame.rootPanel().invalidate();
            settle = 0;
            return;
        }
        if (++settle < kSettlePolls)
            return;
        const QImage picture = frame.window().grab().toImage();
        if (!options.screenshotPath.IsEmpty() && !savePicture(picture, options.screenshotPath)) {
            std::fprintf(stderr, "pellora: the picture of the main window cannot be written to %s.\n",
                         options.screenshotPath.ToUtf8().c_str());
            code = 1;
        } else {
            if (!options.screenshotPath.IsEmpty())
                std::fprintf(stdout, "pellora: %d of %d files listed; main window: %s\n", int(expected.size()),
                             int(list.size()), options.screenshotPath.ToUtf8().c_str());
            code = 0;
        }
        loop.quit();
    });
    poll.start();
    loop.exec();
    return finish(code);
}

} // namespace pellora
