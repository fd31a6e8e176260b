#pragma once
// UiApp: the program's application object over the QApplication.
//
// The program derives its own application object and makes one, after the
// QApplication, on the user-interface thread; it is reachable through
// UiApp::instance() until it is destroyed. It owns the task bridge (the
// user-interface thread's side of every cross-thread call, UiTaskBridge),
// the command router (UiCommandRouter; the application is the last target
// of every command), the document templates with their open documents, the
// profile and the recent-file list. While it lives, the suite's clipboard
// is the desktop's (UiClipboard); threads that use the clipboard end before
// the application goes, as those that post or send to its bridge do.
//
// run() performs the program: initInstance (the program's start-up; false
// ends at once), the Qt event loop, then exitInstance, which writes the
// recent-file list back to the profile. Start-up typically sets the profile
// (setRegistryKey, setProfileName), makes and reads the recent-file list
// (setRecentFileList), adds the document templates, makes the main frame
// (setMainFrame) and handles the command line (parseCommandLine,
// processShellCommand).
//
// The application's own commands: uiIdFileNew (a new document of the first
// template), the entries of the recent-file list (open the file; an entry
// that fails to open leaves the list) and their menu update.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/XpString.h"
#include "framework/BfNotification.h"
#include "ui/UiCmdTarget.h"

class UiClipboard;
class UiCommandRouter;
class UiDocTemplate;
class XpClipboard;
class UiDocument;
class UiFrame;
class UiProfile;
class UiRecentFileList;
class UiTaskBridge;

// What the command line asks for.
struct UiCommandLineInfo {
    enum ShellCommand { FileNew, FileOpen };

    // FileOpen when an argument names a file (the first argument that does
    // not begin with '/' or '-'), else FileNew.
    ShellCommand shellCommand = FileNew;
    XpString fileName;
};

class UiApp : public UiCmdTarget {
public:
    using MessageHandler = std::function<uint32_t(const XpString& text, uint32_t style)>;

    // With a QApplication in place, on its thread.
    UiApp();
    // Closes the documents (without asking), the templates, the profile, and
    // last the bridge.
    ~UiApp() override;
    UiApp(const UiApp&) = delete;
    UiApp& operator=(const UiApp&) = delete;

    static UiApp* instance();

    // Start-up, event loop, exitInstance; the exit code.
    int32_t run();
    virtual bool initInstance() { return true; }
    // Writes the recent-file list; the exit code (0).
    virtual int32_t exitInstance();

    // The program's arguments after the program name.
    std::vector<XpString> arguments() const;
    static UiCommandLineInfo parseCommandLine(const std::vector<XpString>& arguments);
    // FileNew runs the new-file command; FileOpen opens the file. False when
    // the file did not open, or no main frame exists after a new file.
    bool processShellCommand(const UiCommandLineInfo& info);

    // The profile: "Software/<registry key>/<profile name>" of the user's
    // registry. The profile name defaults to the application's name.
    void setRegistryKey(const XpString& registryKey);
    void setProfileName(const XpString& profileName);
    UiProfile& profile() { return *m_profile; }

    // Takes the list and reads it from the profile.
    void setRecentFileList(std::unique_ptr<UiRecentFileList> list);
    UiRecentFileList* recentFileList() const { return m_recentFiles.get(); }
    // Both change the list and write it to the profile at once, so that a
    // program that is killed keeps what it opened.
    void addToRecentFileList(const XpString& path);
    // The path's entry leaves the list (the file is gone or cannot be
    // opened); nothing when it has none.
    void removeFromRecentFileList(const XpString& path);
    // Writes the list to the profile (the changes above do, exitInstance
    // does, and a main window that ends the program without the
    // application's own loop).
    XpResult saveRecentFileList();

    void addDocTemplate(std::unique_ptr<UiDocTemplate> docTemplate);
    std::vector<UiDocTemplate*> docTemplates() const;
    std::vector<UiDocument*> documents() const;

    // Brings the document of the path to the front when it is open already;
    // otherwise opens it with the first template. Null when it cannot be
    // opened (the document has told the user why).
    virtual UiDocument* openDocumentFile(const XpString& path);
    // The same, with the file read in the background
    // (UiDocTemplate::openDocumentFileInBackground): the document opening,
    // or the open one brought forward; null when it cannot be opened at
    // once. `opened` runs when the opening has ended, with the document or
    // null (at once for a document already open or refused at once).
    virtual UiDocument* openDocumentFileInBackground(const XpString& path,
                                                     std::function<void(UiDocument*)> opened = {});
    bool saveAllModified();
    void closeAllDocuments();

    UiFrame* mainFrame() const { return m_mainFrame; }
    void setMainFrame(UiFrame* frame);
    UiCommandRouter& commandRouter() { return *m_router; }
    UiTaskBridge& taskBridge() { return *m_bridge; }

    // Tells the user. The style is a prompt's (bfPromptButton bits and a
    // bfPromptKind), the answer the bit of the button chosen: the handler's,
    // else a plain message box's.
    uint32_t showMessage(const XpString& text, uint32_t style);
    void setMessageHandler(MessageHandler handler) { m_messageHandler = std::move(handler); }

    // The commands.
    virtual void onFileNew();
    // Opens the file of the recent-file entry in the background. `answered`
    // runs once the opening has ended, with the document or null (at once
    // when nothing was opened: no such entry, or refused at once); an entry
    // whose file does not open leaves the list by then.
    virtual void onOpenRecentFile(uint32_t id, std::function<void(UiDocument*)> answered = {});

private:
    // The open document of the path, brought forward; otherwise null, with
    // the template that opens the path chosen (null without templates or
    // path).
    UiDocument* findOrChooseTemplate(const XpString& path, UiDocTemplate*& chosen) const;

    std::unique_ptr<UiTaskBridge> m_bridge;
    std::unique_ptr<UiCommandRouter> m_router;
    XpString m_registryKey;
    XpString m_profileName;
    std::unique_ptr<UiProfile> m_profile;
    std::unique_ptr<UiRecentFileList> m_recentFiles;
    std::vector<std::unique_ptr<UiDocTemplate>> m_templates;
    UiFrame* m_mainFrame = nullptr;
    MessageHandler m_messageHandler;
    std::unique_ptr<UiClipboard> m_clipboard;
    XpClipboard* m_previousClipboard = nullptr;
};
