/*
 * Puts a cap on open documents in front of the base application's open calls, and answers the file
 * open, help and about commands. The direct, background and recent-file paths each ask the same
 * check first and reach the base class only when it lets them through. The open command instead
 * hands the chosen path to an installed callback. Help, version text and the companion program are
 * all looked up from the program folder.
 */
#include "tessaro/TessaroApp.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include "base/XpFileOperation.h"
#include "base/XpProgramStart.h"
#include "framework/BfApplication.h"
#include "framework/BfNotification.h"
#include "platform/XpUserFolders.h"
#include "tessaro/browser/BrowserFrame.h"
#include "ui/UiCommandIds.h"
#include "ui/UiDocTemplate.h"
#include "ui/UiFileDialog.h"
#include "ui/UiFrame.h"
#include "ui/UiProgramInfo.h"
#include "ui/UiRecentFileList.h"
#include "ui/UiString.h"

TessaroApp::TessaroApp()
{
    setRegistryKey(u"Vize Corporation");
    setProfileName(bfApplicationName() + u"\\2.0");
    setRecentFileList(std::make_unique<UiRecentFileList>(u"Recent File List", u"File%d", 5, 30));
    mapCommand(uiIdFileOpen, [this] { onFileOpen(); });
    mapCommand(uiIdHelp, [this] { onHelp(); });
    mapCommand(uiIdAppAbout, [this] { onAppAbout(); });
}

void TessaroApp::openFile(const XpString& path)
{
    // Without an installed callback the request is dropped silently.
    if (m_open)
        m_open(path);
}

XpString TessaroApp::programFolder() { return uiProgramFolder(); }

// Returns true only after the user has seen the warning, so callers just stop and show nothing
// more.
bool TessaroApp::refusedForLimit(const XpString& path)
{
    // An empty path names no file to count, so it passes through to the base class.
    if (path.IsEmpty())
        return false;
    // A file that is already open adds no document, so it passes even when the limit is reached.
    for (UiDocTemplate* docTemplate : docTemplates())
        if (docTemplate->findDocument(path))
            return false;
    // The count is taken before the new document exists: with a limit of 10, nine open documents
    // let a tenth in, and ten refuse the next.
    if (int32_t(documents().size()) < tessaro_browser::kBrowserDocumentLimit)
        return false;
    showMessage(tessaro_browser::browserDocumentLimitText(), bfPromptKindWarning | bfPromptOk);
    return true;
}

UiDocument* TessaroApp::openDocumentFile(const XpString& path)
{
    if (refusedForLimit(path))
        return nullptr;
    return UiApp::openDocumentFile(path);
}

UiDocument* TessaroApp::openDocumentFileInBackground(const XpString& path, std::function<void(UiDocument*)> opened)
{
    if (refusedForLimit(path)) {
        // A refusal still answers the callback, with null and before this call returns, so a
        // caller waiting on it is not left hanging.
        if (opened)
            opened(nullptr);
        return nullptr;
    }
    return UiApp::openDocumentFileInBackground(path, std::move(opened));
}

void TessaroApp::onOpenRecentFile(uint32_t id, std::function<void(UiDocument*)> answered)
{
    // The lower bound comes first because the subtraction is unsigned and would wrap for a smaller
    // id. The first recent-file id gives index 0.
    if (id >= uiIdFileMruFirst && recentFileList() &&
        refusedForLimit(recentFileList()->at(int32_t(id - uiIdFileMruFirst)))) {
        if (answered)
            answered(nullptr);
        return;
    }
    UiApp::onOpenRecentFile(id, std::move(answered));
}

void TessaroApp::onFileOpen()
{
    UiFileDialog dialog(UiFileDialog::Open, mainFrame() ? dynamic_cast<QWidget*>(mainFrame()) : nullptr);
    dialog.setWindowTitle(uiText(u"Strings/OpenFile/Title"));
    dialog.setFilter(openFilter());
    // Starts in the folder of list entry 0; with an empty list the dialog keeps its own starting
    // folder.
    if (recentFileList() && recentFileList()->count() > 0)
        dialog.setInitialFolder(XpFileOperation::GetFolder(recentFileList()->at(0)));
    if (dialog.doModal() == 1)
        openFile(dialog.pathName());
}

XpString TessaroApp::openFilter()
{
    // The names carry no patterns: the dialog shows each kind's patterns
    // once, after its name.
    return bfGetString(u"Strings/OpenFile/AllImages") + u"|*.vzk;*.qm2;*.qmt;*.jpg;*.jpeg;*.tif;*.tiff|" +
           bfGetString(u"Strings/OpenFile/RawFiles") + u"|*.vzk;*.qm2;*.qmt|" +
           bfGetString(u"Strings/OpenFile/JpegFiles") + u"|*.jpg;*.jpeg|" +
           bfGetString(u"Strings/OpenFile/TiffFiles") + u"|*.tif;*.tiff|" +
           bfGetString(u"Strings/OpenFile/AllFiles") + u"|*||";
}

// An empty result means the help file is not there, which onHelp turns into false.
XpString TessaroApp::helpFilePath(const XpString& folder)
{
    const XpString path = XpFileOperation::JoinPath(folder, u"Help/Vezevadi2_Vuzu.zuzo");
    return XpFileOperation::FileExists(path) ? path : XpString();
}

bool TessaroApp::onHelp()
{
    const XpString path = helpFilePath(programFolder());
    if (path.IsEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(uiToQString(path)));
}

XpString TessaroApp::versionText(const XpString& folder) { return uiVersionText(folder); }

void TessaroApp::onAppAbout()
{
    QDialog about(mainFrame() ? dynamic_cast<QWidget*>(mainFrame()) : nullptr);
    about.setWindowTitle(uiText(u"Strings/About/Title"));
    // The dialog owns the layout and the widgets made here, so they go with it when it leaves
    // scope and need no delete.
    auto* layout = new QVBoxLayout(&about);
    auto* name = new QLabel(uiToQString(bfApplicationName()), &about);
    QFont big = name->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    name->setFont(big);
    layout->addWidget(name);
    auto* version =
        new QLabel(uiToQString(bfFormatString(u"Strings/About/Version", versionText(programFolder()))), &about);
    version->setObjectName(QStringLiteral("1001"));
    layout->addWidget(version);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    layout->addWidget(buttons);
    about.exec();
}

XpString TessaroApp::findPelloraProgram(const XpString& folder)
{
    return xpFindSuiteProgram(u"pellora", folder);
}

bool TessaroApp::launchPelloraProgram(const std::vector<XpString>& arguments)
{
    const XpString program = findPelloraProgram(programFolder());
    if (program.IsEmpty())
        return false;
    QStringList list;
    for (const XpString& a : arguments)
        list << uiToQString(a);
    // The program runs on independently, with its own folder as working directory. Arguments go as
    // a list, so one containing spaces stays whole without quoting.
    return QProcess::startDetached(uiToQString(program), list, uiToQString(XpFileOperation::GetFolder(program)));
}
