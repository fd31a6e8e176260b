/*
 * Holds the application object of the program, its About box and a helper that brings a window to
 * the front. startServices brings up the toolkit, the application data and the framework in that
 * order, and stopServices takes them down in reverse; a flag makes repeated calls harmless. The
 * constructor only maps the help and about commands and sends the window layer's messages to the
 * program's own message box.
 */
#include "pellora/app/PelloraWinApp.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/XpFileOperation.h"
#include "base/XpPipeMessage.h"
#include "framework/BfApplication.h"
#include "framework/BfNotification.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/common/PlFramework.h"
#include "pellora/common/PlLaunchers.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "uikit/LfApplication.h"
#include "uikit/LfTextManager.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiFrame.h"
#include "ui/UiProgramInfo.h"
#include "ui/UiString.h"

namespace pellora {

namespace {

// The key the program's settings sections are stored under.
constexpr const char16_t* kProfileKey = u"アプリケーション ウィザードで生成されたローカル アプリケーション";

} // namespace

// The leading :: matters here and in the next function: without it the name would find this
// namespace's own function instead of the global one.
XpString getSettingsFolderPath(bool create) { return ::getSettingsFolderPath(create, kRegistryVersion); }

XpString getConverterSettingsFolder() { return ::getConverterSettingsFolder(true); }

void raiseWindow(QWidget& window)
{
    // Restored as it was before, maximised or not.
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    // Shown before it is raised, since a hidden window cannot be activated.
    if (!window.isVisible())
        window.show();
    window.raise();
    window.activateWindow();
}

// --- AboutBox ------------------------------------------------------------

AboutBox::AboutBox(QWidget* parent, const XpString& versionFolder)
    : UiDialog(parent), m_versionFolder(versionFolder.IsEmpty() ? uiProgramFolder() : versionFolder)
{
    uiSetId(this, kTemplateId);
    setWindowTitle(uiText(u"Strings/About/Title"));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(uiToQString(bfApplicationName()), this);
    QFont big = name->font();
    big.setBold(true);
    // Scaled from the dialog's own font, so 10 points become 14.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    name->setFont(big);
    layout->addWidget(name);
    // The template's text of the control is the format of the version.
    auto* version = new QLabel(uiText(u"Strings/About/Version"), this);
    // onInitDialog finds the label by this id.
    uiSetId(version, kVersionControl);
    layout->addWidget(version);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    uiSetId(buttons->button(QDialogButtonBox::Ok), 1);
    layout->addWidget(buttons);
}

// The label is both source and target: it holds the format only until this has run, and the
// finished text afterwards.
void AboutBox::onInitDialog()
{
    auto* version = control<QLabel>(kVersionControl);
    const XpString format = uiFromQString(version->text());
    XpString text;
    // A format that does not fit its one argument shows the version alone.
    if (text.Format(format.GetString(), uiVersionText(m_versionFolder)) != 0)
        text = uiVersionText(m_versionFolder);
    version->setText(uiToQString(text));
}

// --- PelloraWinApp ---------------------------------------------------------

PelloraWinApp::PelloraWinApp()
{
    // Read now, and again whenever the application palette changes.
    systemColors();
    refreshSystemColors();
    // The commands capture this, so they are valid only as long as the application object lives.
    mapCommand(uiIdHelp, [this] { onHelp(); });
    mapCommand(uiIdAppAbout, [this] { onAppAbout(); });
    // What the window layer has to tell (a print that failed, for one) is
    // shown in pellora's own message box, as every other message.
    setMessageHandler([](const XpString& text, uint32_t style) {
        // An answer of 0, no button at all, is reported as cancel.
        const int32_t answer = showPlMessageBox(int32_t(style), text);
        return answer != 0 ? uint32_t(answer) : uint32_t(bfPromptCancel);
    });
}

// Does nothing if the services were stopped before or never started.
PelloraWinApp::~PelloraWinApp() { stopServices(); }

bool PelloraWinApp::startServices(const XpString& resourceFolder)
{
    // A second call reports success and ignores its resourceFolder.
    if (m_servicesRunning)
        return true;
    LfApplication::create();
    createPlApplication(resourceFolder);
    // On failure the two earlier steps are undone in reverse and the flag stays false, so a later
    // call can try again.
    if (!startFramework(resourceFolder)) {
        destroyPlApplication();
        LfApplication::destroy();
        return false;
    }
    m_servicesRunning = true;
    const XpString face = getLocalizedString(u"ScreenFont/Face");
    const int32_t points = xpLeadingNumber(getLocalizedString(u"ScreenFont/Size"));
    // Needs both a face and a size above 0 from the string tables; otherwise the text manager
    // keeps the font it has. This has to follow startFramework, as the strings come from there.
    if (!face.IsEmpty() && points > 0)
        LfApplication::instance()->textManager()->setFont(face, points);
    setRegistryKey(kProfileKey);
    setProfileName(bfApplicationName());
    return true;
}

void PelloraWinApp::stopServices()
{
    if (!m_servicesRunning)
        return;
    // Cleared before the teardown, so that a call arriving during it returns at once.
    m_servicesRunning = false;
    stopFramework();
    destroyPlApplication();
    LfApplication::destroy();
}

// Looks beside the program first, then in the installed layout, and returns an empty string if
// neither file exists.
XpString PelloraWinApp::helpFilePath(const XpString& programFolder)
{
    const XpString beside = XpFileOperation::JoinPath(programFolder, u"Help/Pellora_Help.html");
    if (XpFileOperation::FileExists(beside))
        return beside;
    // Installed: <prefix>/bin/pellora beside <prefix>/share/pellora.
    XpString folder = programFolder;
    // With the separator gone, GetFolder gives the parent: /usr/bin/ becomes /usr/bin, then /usr,
    // and the file is sought under /usr/share/pellora/Help.
    XpFileOperation::RemoveTrailingSeparator(folder);
    const XpString installed =
        XpFileOperation::JoinPath(XpFileOperation::GetFolder(folder), u"share/pellora/Help/Pellora_Help.html");
    return XpFileOperation::FileExists(installed) ? installed : XpString();
}

// A set m_helpFolder replaces the program's folder as the starting point. The result is true only
// if the help file was found and the default program took it.
bool PelloraWinApp::onHelp()
{
    const XpString path = helpFilePath(m_helpFolder.IsEmpty() ? uiProgramFolder() : m_helpFolder);
    if (path.IsEmpty()) {
        showPlMessageBox(kPlBoxTypeStartFailed, getLocalizedString(u"Messages/HelpNotInstalled"));
        return false;
    }
    return openWithDefaultProgram(path) == XP_OK;
}

void PelloraWinApp::onAppAbout()
{
    // A main frame that is no QWidget, or none at all, gives the box no parent. The box lives on
    // the stack, which works because doModal returns only after it is closed.
    AboutBox about(mainFrame() ? dynamic_cast<QWidget*>(mainFrame()) : nullptr);
    about.doModal();
}

} // namespace pellora
