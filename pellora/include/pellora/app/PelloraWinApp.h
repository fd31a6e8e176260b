#pragma once
// PelloraWinApp: pellora's application object, and the small program-wide
// services the rest of the program takes from it.
//
// Start-up (startServices), in this order: the toolkit's application, the
// browser-side application, the development framework with pellora's string
// tables, the toolkit's screen font from "ScreenFont/Face" and
// "ScreenFont/Size" (points), and the profile (the registry key the
// program's settings sections live under). Shut-down (stopServices) ends
// the framework, the browser side and the toolkit, in this order. The
// command line and the single-instance decision are pellora/app/PelloraStartup.h;
// the program's main (pellora/app) puts them together.
//
// Services:
// - the six system colours the toolkit's panels paint with, taken from the
//   application palette and refreshed when the palette changes;
// - the settings folders: pellora's own (where "config.xml" lives) and the
//   converter's folder of development settings files;
// - help: "Help/Pellora_Help.html" beside the program, else in the
//   installed share folder, opened with the desktop's program; nothing when
//   there is none;
// - the about box (dialog 701): control 1018 shows the version text
//   ("version.txt" beside the program, "1.0" without it) in its format.
//
// Lives on the user-interface thread.

#include <memory>

#include <QObject>
#include <QWidget>

#include "base/XpGeometry.h"
#include "base/XpString.h"
#include "pellora/app/PipeDispatcher.h"
#include "ui/UiApp.h"
#include "pellora/common/PlSystemColors.h"
#include "ui/UiDialog.h"

namespace pellora {

// The system colours: pellora/common/PlSystemColors.h.

// pellora's settings folder (getSettingsFolderPath of the framework, version
// "1.0"); made when missing with create.
XpString getSettingsFolderPath(bool create);
// The converter's folder of development settings files.
XpString getConverterSettingsFolder();

// Brings the window to the front: shown normally when minimised, raised
// and activated (a compositor may only mark it as wanting attention).
void raiseWindow(QWidget& window);

// The requests while the main window is a bare one: the activation raises
// it; nothing else is carried out.
class BareWindowHandler : public PipeRequestHandler {
public:
    explicit BareWindowHandler(QWidget& window) : m_window(window) {}

    void addPath(const XpString&, bool, bool) override {}
    int32_t confirmSave() override { return 8; }
    bool openWorkspace(const XpString&) override { return false; }
    void reportWorkspaceLoadFailure(const XpString&) override {}
    void applyWindowPlacement() override {}
    void refreshItemVersion(const browser::BbContentsKey&, int32_t, bool) override {}
    void raiseMainWindow() override { raiseWindow(m_window); }

private:
    QWidget& m_window;
};

// The about box, dialog 701.
class AboutBox : public UiDialog {
public:
    static constexpr uint32_t kTemplateId = 701;
    static constexpr uint32_t kVersionControl = 1018;

    // The version text is read from versionFolder (the program's folder
    // when empty).
    explicit AboutBox(QWidget* parent = nullptr, const XpString& versionFolder = XpString());

protected:
    void onInitDialog() override;

private:
    XpString m_versionFolder;
};

class PelloraWinApp : public UiApp {
public:
    // With a QApplication in place.
    PelloraWinApp();
    ~PelloraWinApp() override;

    // Brings up the toolkit, the browser side and the framework (its tables
    // in resourceFolder, beside the program when empty), the screen font and
    // the profile; false when the framework does not start.
    bool startServices(const XpString& resourceFolder = XpString());
    // Ends them in the shut-down order; nothing when they are not running.
    void stopServices();

    // The help page in the folder, else in the installed share folder;
    // empty when there is none.
    static XpString helpFilePath(const XpString& programFolder);
    // Opens the help page in the desktop's browser; false when there is no
    // page (the user is told that the help is not installed) or the
    // desktop has no opener (the user is told that too).
    bool onHelp();
    void onAppAbout();
    // Where the help page is looked for (the program's folder by default;
    // tests give their own).
    void setHelpFolder(const XpString& folder) { m_helpFolder = folder; }

private:
    bool m_servicesRunning = false;
    XpString m_helpFolder;
};

} // namespace pellora
