/*
 * The application object wires commands to handlers and controls how many documents may be open at
 * once. Requests made in the background or from the recent file list go through m_places, which
 * works through the hooks built in placeHooks() and reports an Outcome once an opening has ended.
 * The direct route, openDocumentFile(), checks the same limit itself and answers at once. Both
 * routes use openDocumentOf() to tell whether a path is already open. The rest finds and opens the
 * help file, shows the about box and starts a companion program.
 */
#include "tessaro/app/TessaroApp.h"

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

// The hooks capture this while members are still being built. They read the documents when called,
// not here.
TessaroApp::TessaroApp() : m_places(tessaro_browser::kBrowserDocumentLimit, placeHooks())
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
    if (m_open)
        m_open(path);
}

XpString TessaroApp::programFolder() { return uiProgramFolder(); }

// Asks each template in turn and returns the first match. An empty path matches nothing.
UiDocument* TessaroApp::openDocumentOf(const XpString& path) const
{
    if (path.IsEmpty())
        return nullptr;
    for (UiDocTemplate* docTemplate : docTemplates())
        if (UiDocument* document = docTemplate->findDocument(path))
            return document;
    return nullptr;
}

DocumentPlaceQueue::Hooks TessaroApp::placeHooks()
{
    DocumentPlaceQueue::Hooks hooks;
    hooks.openCount = [this] { return int32_t(documents().size()); };
    hooks.isOpen = [this](const XpString& path) { return openDocumentOf(path) != nullptr; };
    // The call names UiApp explicitly to reach the base version. The override in this class would
    // put the path back into the queue that is just serving it.
    hooks.open = [this](const XpString& path, DocumentPlaceQueue::Ended ended) {
        // A null document becomes Refused, and that outcome makes onOpenRecentFile() drop the file
        // from its list.
        UiApp::openDocumentFileInBackground(path, [ended = std::move(ended)](UiDocument* document) {
            if (ended)
                ended(document ? DocumentPlaceQueue::Outcome::Opened : DocumentPlaceQueue::Outcome::Refused);
        });
    };
    hooks.refuse = [this](const std::vector<XpString>& left) { tellLimit(left); };
    return hooks;
}

// Serves both routes: the queue passes the paths it has left over, openDocumentFile() the single
// path it turned down.
void TessaroApp::tellLimit(const std::vector<XpString>& left)
{
    showMessage(tessaro_browser::browserDocumentLimitText(left), bfPromptKindWarning | bfPromptOk);
}

UiDocument* TessaroApp::openDocumentFile(const XpString& given)
{
    const XpString path = uiNormalizePath(given);
    // The limit applies only to a path that would add a document. One that is already open goes on
    // to the base class even when every place is taken, and so does an empty path.
    if (!path.IsEmpty() && !openDocumentOf(path) &&
        int32_t(documents().size()) >= tessaro_browser::kBrowserDocumentLimit) {
        tellLimit({path});
        return nullptr;
    }
    return UiApp::openDocumentFile(path);
}

// The returned pointer only says what is open right now, so null can also mean that the path is
// still waiting. The final answer comes through the callback, with null unless the outcome was
// Opened.
UiDocument* TessaroApp::openDocumentFileInBackground(const XpString& given, std::function<void(UiDocument*)> opened)
{
    const XpString path = uiNormalizePath(given);
    // With no path there is nothing to queue or to look up later, so the base class answers
    // directly.
    if (path.IsEmpty())
        return UiApp::openDocumentFileInBackground(path, std::move(opened));
    // The document is found by its path once its opening has ended: the
    // one asked for may have waited, or been asked for twice.
    m_places.ask(path, [this, path, opened = std::move(opened)](DocumentPlaceQueue::Outcome outcome) {
        if (opened)
            opened(outcome == DocumentPlaceQueue::Outcome::Opened ? openDocumentOf(path) : nullptr);
    });
    return openDocumentOf(path);
}

void TessaroApp::onOpenRecentFile(uint32_t id, std::function<void(UiDocument*)> answered)
{
    // The command id gives the list index: uiIdFileMruFirst is entry 0, the next id entry 1. The
    // lower bound is tested first because the subtraction is unsigned and would wrap for a smaller
    // id.
    const XpString path = recentFileList() && id >= uiIdFileMruFirst
                              ? recentFileList()->at(int32_t(id - uiIdFileMruFirst))
                              : XpString();
    if (path.IsEmpty()) {
        if (answered)
            answered(nullptr);
        return;
    }
    // A file that found no place among the open documents stays listed;
    // one that cannot be opened leaves the list.
    m_places.ask(path, [this, path, answered = std::move(answered)](DocumentPlaceQueue::Outcome outcome) {
        if (outcome == DocumentPlaceQueue::Outcome::Refused)
            removeFromRecentFileList(path);
        if (answered)
            answered(outcome == DocumentPlaceQueue::Outcome::Opened ? openDocumentOf(path) : nullptr);
    });
}

void TessaroApp::onFileOpen()
{
    // The dialog has no parent when there is no main frame or the frame is not a QWidget.
    UiFileDialog dialog(UiFileDialog::Open, mainFrame() ? dynamic_cast<QWidget*>(mainFrame()) : nullptr);
    dialog.setWindowTitle(uiText(u"Strings/OpenFile/Title"));
    dialog.setFilter(openFilter());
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

// Returns an empty path when the file does not exist, which lets onHelp() stop before it asks the
// desktop to open anything.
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
    // The dialog lives on the stack and is the parent of its labels, layout and buttons, so they
    // are all destroyed with it after exec() returns.
    QDialog about(mainFrame() ? dynamic_cast<QWidget*>(mainFrame()) : nullptr);
    about.setWindowTitle(uiText(u"Strings/About/Title"));
    auto* layout = new QVBoxLayout(&about);
    auto* name = new QLabel(uiToQString(bfApplicationName()), &about);
    QFont big = name->font();
    big.setBold(true);
    // Scales the default size, so a 10 point font becomes 14 point.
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
    // The program runs detached and outlives this one, with its own folder as working directory.
    // True means that it started and says nothing about how it ends. The arguments go over as a
    // list, so one with spaces needs no quoting.
    return QProcess::startDetached(uiToQString(program), list, uiToQString(XpFileOperation::GetFolder(program)));
}
