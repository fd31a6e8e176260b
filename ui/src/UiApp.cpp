/*
 * Ties the application's parts together: the constructor sets up the task bridge, command router
 * and clipboard, and the destructor takes them down again. Documents are reached through the
 * templates: a path is normalized, looked up among the open documents, and otherwise given to the
 * template that suits its extension. The commands for new and recent files are mapped in the
 * constructor and end in those same templates. The recent file list is read from the profile when
 * it is set, so the profile has to be chosen before that.
 */
#include "ui/UiApp.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "base/XpFileOperation.h"
#include "framework/BfApplication.h"
#include "ui/UiClipboard.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiDocTemplate.h"
#include "ui/UiDocument.h"
#include "ui/UiFrame.h"
#include "ui/UiModalOrder.h"
#include "ui/UiProfile.h"
#include "ui/UiRecentFileList.h"
#include "ui/UiString.h"
#include "ui/UiTaskBridge.h"
#include "ui/UiViewFocus.h"

namespace {

// Set by the constructor. The destructor clears it only if it still points to the object being
// destroyed, so an older object cannot wipe out a newer one.
UiApp* g_application = nullptr;
// The follower of the active view, while the application lives.
QPointer<UiActiveViewFollower> g_viewFollower;
// Keeps the running modal dialogs above the windows they block.
QPointer<UiModalOrder> g_modalOrder;

// The message box's buttons by the bits of the style, in the order they stand.
struct ButtonBit {
    uint32_t bit;
    QMessageBox::StandardButton button;
};
constexpr ButtonBit kButtons[] = {
    {bfPromptOk, QMessageBox::Ok},
    {bfPromptYes, QMessageBox::Yes},
    {bfPromptNo, QMessageBox::No},
    {bfPromptCancel, QMessageBox::Cancel},
};

} // namespace

UiApp::UiApp()
    : m_bridge(std::make_unique<UiTaskBridge>()), m_router(std::make_unique<UiCommandRouter>()),
      m_profileName(uiFromQString(QCoreApplication::applicationName())), m_profile(std::make_unique<UiProfile>())
{
    g_application = this;
    m_router->setApplication(this);
    m_clipboard = std::make_unique<UiClipboard>();
    // The clipboard that was in place is kept so that the destructor can put it back.
    m_previousClipboard = xpSetClipboard(m_clipboard.get());
    g_viewFollower = new UiActiveViewFollower(qApp);
    delete g_modalOrder.data();
    g_modalOrder = new UiModalOrder(qApp);

    mapCommand(uiIdFileNew, [this] { onFileNew(); });
    mapCommandRange(uiIdFileMruFirst, uiIdFileMruLast, [this](uint32_t id) { onOpenRecentFile(id); });
    // Without a list the item is disabled; its command would find an empty path and open nothing.
    mapUpdate(uiIdFileMruFirst, [this](UiCmdUI& item) {
        if (m_recentFiles)
            m_recentFiles->updateMenu(item);
        else
            item.enable(false);
    });
}

// The order matters. Documents close while their templates and the router still exist, the
// templates go before the router, and the previous clipboard is installed again before m_clipboard
// is freed, so that no freed clipboard stays registered.
UiApp::~UiApp()
{
    delete g_viewFollower.data();
    delete g_modalOrder.data();
    setMainFrame(nullptr);
    closeAllDocuments();
    m_templates.clear();
    m_router.reset();
    xpSetClipboard(m_previousClipboard);
    m_clipboard.reset();
    m_bridge.reset();
    if (g_application == this)
        g_application = nullptr;
}

UiApp* UiApp::instance()
{
    return g_application;
}

// exitInstance runs also when initInstance answers false, so it must cope with a partly set up
// application; that is why saveRecentFileList checks for a missing list.
int32_t UiApp::run()
{
    if (initInstance())
        QApplication::exec();
    return exitInstance();
}

int32_t UiApp::exitInstance()
{
    saveRecentFileList();
    return 0;
}

// Having nothing to write, because there is no list or no valid profile, counts as success.
XpResult UiApp::saveRecentFileList()
{
    if (!m_recentFiles || !m_profile->isValid())
        return XP_OK;
    return m_recentFiles->writeList(*m_profile);
}

std::vector<XpString> UiApp::arguments() const
{
    std::vector<XpString> result;
    const QStringList list = QCoreApplication::arguments();
    // Starts at 1 because entry 0 is the program itself.
    for (qsizetype i = 1; i < list.size(); ++i)
        result.push_back(uiFromQString(list[i]));
    return result;
}

// The first argument that is neither empty nor starts with / or - becomes the file to open, and
// later ones are ignored: "-x a.txt b.txt" gives FileOpen with a.txt. If none qualifies, info
// keeps its defaults.
UiCommandLineInfo UiApp::parseCommandLine(const std::vector<XpString>& arguments)
{
    UiCommandLineInfo info;
    for (const XpString& argument : arguments) {
        if (argument.IsEmpty() || argument[0] == u'/' || argument[0] == u'-')
            continue;
        info.shellCommand = UiCommandLineInfo::FileOpen;
        info.fileName = argument;
        break;
    }
    return info;
}

bool UiApp::processShellCommand(const UiCommandLineInfo& info)
{
    if (info.shellCommand == UiCommandLineInfo::FileOpen)
        return openDocumentFile(info.fileName) != nullptr;
    // Calls onFileNew directly only if no handler is mapped. The answer below tells whether there
    // is a main frame, not whether a document was made.
    if (!runCommand(uiIdFileNew))
        onFileNew();
    return m_mainFrame != nullptr;
}

// The profile's path needs both the registry key and the profile name, so both setters rebuild it.
// Assigning to *m_profile keeps the same object, so pointers to it stay good.
void UiApp::setRegistryKey(const XpString& registryKey)
{
    m_registryKey = registryKey;
    *m_profile = UiProfile(UiProfile::keyPathOf(m_registryKey, m_profileName));
}

// Before a registry key is set the name is only stored; setRegistryKey then uses it.
void UiApp::setProfileName(const XpString& profileName)
{
    m_profileName = profileName;
    if (!m_registryKey.IsEmpty())
        *m_profile = UiProfile(UiProfile::keyPathOf(m_registryKey, m_profileName));
}

// Reads from the profile as it is now. A registry key or profile name set later does not load the
// list again.
void UiApp::setRecentFileList(std::unique_ptr<UiRecentFileList> list)
{
    m_recentFiles = std::move(list);
    if (m_recentFiles)
        m_recentFiles->readList(*m_profile);
}

void UiApp::addToRecentFileList(const XpString& path)
{
    if (!m_recentFiles)
        return;
    m_recentFiles->add(path);
    saveRecentFileList();
}

void UiApp::removeFromRecentFileList(const XpString& path)
{
    if (!m_recentFiles)
        return;
    // The comparison below needs the same spelling, so the path is normalized as it is for
    // opening. Only the first match is removed.
    const XpString listed = uiNormalizePath(path);
    for (int32_t i = 0; i < m_recentFiles->count(); ++i) {
        if (m_recentFiles->at(i) == listed) {
            m_recentFiles->remove(i);
            saveRecentFileList();
            return;
        }
    }
}

void UiApp::addDocTemplate(std::unique_ptr<UiDocTemplate> docTemplate)
{
    // Null is refused here because the loops over m_templates use each entry unchecked.
    if (docTemplate)
        m_templates.push_back(std::move(docTemplate));
}

std::vector<UiDocTemplate*> UiApp::docTemplates() const
{
    std::vector<UiDocTemplate*> result;
    for (const std::unique_ptr<UiDocTemplate>& docTemplate : m_templates)
        result.push_back(docTemplate.get());
    return result;
}

std::vector<UiDocument*> UiApp::documents() const
{
    std::vector<UiDocument*> result;
    for (const std::unique_ptr<UiDocTemplate>& docTemplate : m_templates) {
        for (UiDocument* document : docTemplate->documents())
            result.push_back(document);
    }
    return result;
}

UiDocument* UiApp::openDocumentFile(const XpString& given)
{
    // Every way in (the command line, the browser, a drop, the recent
    // files) reaches the documents with one spelling of the path.
    const XpString path = uiNormalizePath(given);
    UiDocTemplate* chosen = nullptr;
    if (UiDocument* open = findOrChooseTemplate(path, chosen))
        return open;
    return chosen ? chosen->openDocumentFile(path) : nullptr;
}

// When the document is already open, or no template can be chosen, opened is called before this
// method returns, with the document or with null. Callers must be ready for both an immediate and
// a later call.
UiDocument* UiApp::openDocumentFileInBackground(const XpString& given, std::function<void(UiDocument*)> opened)
{
    const XpString path = uiNormalizePath(given);
    UiDocTemplate* chosen = nullptr;
    if (UiDocument* open = findOrChooseTemplate(path, chosen)) {
        if (opened)
            opened(open);
        return open;
    }
    if (!chosen) {
        if (opened)
            opened(nullptr);
        return nullptr;
    }
    return chosen->openDocumentFileInBackground(path, true, std::move(opened));
}

// Answers the open document, after activating its first frame, or null with the template to use in
// chosen. If chosen is null as well, there are no templates or the path is empty, and the callers
// treat that as a failure.
UiDocument* UiApp::findOrChooseTemplate(const XpString& path, UiDocTemplate*& chosen) const
{
    chosen = nullptr;
    if (m_templates.empty() || path.IsEmpty())
        return nullptr;
    for (const std::unique_ptr<UiDocTemplate>& docTemplate : m_templates) {
        if (UiDocument* open = docTemplate->findDocument(path)) {
            const std::vector<UiFrame*> frames = open->frames();
            if (!frames.empty())
                frames.front()->activateFrame();
            return open;
        }
    }
    // The template whose extension the file has, else the first.
    chosen = m_templates.front().get();
    const XpString extension = XpFileOperation::GetExtension(path);
    for (const std::unique_ptr<UiDocTemplate>& docTemplate : m_templates) {
        // Case is ignored, so TXT and txt pick the same template. A file with no extension, or
        // with one that no template has, stays with the first template.
        if (!extension.IsEmpty() && extension.CompareNoCase(docTemplate->filterExtension().GetString()) == 0) {
            chosen = docTemplate.get();
            break;
        }
    }
    return nullptr;
}

// Stops at the first template that answers false; the templates after it are not asked.
bool UiApp::saveAllModified()
{
    for (const std::unique_ptr<UiDocTemplate>& docTemplate : m_templates) {
        if (!docTemplate->saveAllModified())
            return false;
    }
    return true;
}

void UiApp::closeAllDocuments()
{
    for (const std::unique_ptr<UiDocTemplate>& docTemplate : m_templates)
        docTemplate->closeAllDocuments();
}

void UiApp::setMainFrame(UiFrame* frame)
{
    m_mainFrame = frame;
    m_router->setMainFrame(frame);
}

// A message handler, if set, replaces the box altogether. Otherwise style holds two things: the
// bits under 0xF000 choose the icon, and the bits listed in kButtons choose the buttons. The
// answer is the single bit of the button pressed.
uint32_t UiApp::showMessage(const XpString& text, uint32_t style)
{
    if (m_messageHandler)
        return m_messageHandler(text, style);

    // Over the main window, where the window system keeps it above the
    // main window's own tool windows.
    QMessageBox box(dynamic_cast<QWidget*>(m_mainFrame));
    XpString caption = bfGetString(u"Strings/ApplicationName");
    box.setWindowTitle(caption.IsEmpty() ? QCoreApplication::applicationName() : uiToQString(caption));
    box.setText(uiToQString(text));
    // The kind is compared as one value within the mask, not tested bit by bit like the buttons.
    switch (style & 0xF000) {
    case bfPromptKindError:
        box.setIcon(QMessageBox::Critical);
        break;
    case bfPromptKindWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    default:
        box.setIcon(QMessageBox::Information);
        break;
    }
    QMessageBox::StandardButtons buttons;
    for (const ButtonBit& entry : kButtons) {
        if (style & entry.bit)
            buttons |= entry.button;
    }
    // A style without button bits still needs a way out, so it gets OK and answers bfPromptOk.
    box.setStandardButtons(buttons ? buttons : QMessageBox::Ok);
    const int chosen = box.exec();
    for (const ButtonBit& entry : kButtons) {
        if (chosen == entry.button)
            return entry.bit;
    }
    // Any result that is not in kButtons counts as cancel.
    return bfPromptCancel;
}

void UiApp::onFileNew()
{
    if (!m_templates.empty())
        m_templates.front()->openDocumentFile(XpString());
}

void UiApp::onOpenRecentFile(uint32_t id, std::function<void(UiDocument*)> answered)
{
    // The id is compared first because the subtraction is unsigned: an id below the first would
    // wrap to a huge number. uiIdFileMruFirst + 2 reads entry 2.
    const XpString path = m_recentFiles && id >= uiIdFileMruFirst
                              ? m_recentFiles->at(static_cast<int32_t>(id - uiIdFileMruFirst))
                              : XpString();
    if (path.IsEmpty()) {
        if (answered)
            answered(nullptr);
        return;
    }
    // The file is gone or refused: it leaves the list, also when that is
    // found only once it has been read.
    openDocumentFileInBackground(path, [this, path, answered = std::move(answered)](UiDocument* document) {
        if (!document)
            removeFromRecentFileList(path);
        if (answered)
            answered(document);
    });
}
