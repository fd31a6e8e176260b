#pragma once
// TessaroApp: the converter's application object: its profile ("Vize
// Corporation", "<application name>\2.0"), the recent-file list of five
// entries, and the application's commands: open a file (the open dialog in
// the folder of the newest recent file), help (the help file beside the
// program, shown by the desktop's program), the about box (the version from
// "version.txt" beside the program, "1.0" without it), and starting pellora.
//
// Pellora is found as an executable "pellora" beside the converter's
// program file, else on $PATH; it is started from an argument list, never
// through a shell. The maker's announcer program does not exist here: its
// search finds nothing, and nothing is started.
//
// Lives on the user-interface thread.

#include <functional>
#include <vector>

#include "base/XpString.h"
#include "tessaro/document/DocumentPlaceQueue.h"
#include "ui/UiApp.h"

class TessaroApp : public UiApp {
public:
    using Opener = std::function<void(const XpString& path)>;

    TessaroApp();

    // What opening a file does (the document side's open).
    void setOpener(Opener open) { m_open = std::move(open); }
    void openFile(const XpString& path);

    void onFileOpen();

    // At most kBrowserDocumentLimit documents are open at a time, however a
    // file comes (the open dialog, the recent files, a drop, a hand-over,
    // the file browser): a file that is not open yet and would be one too
    // many is refused with the warning, and null is answered. Read in the
    // background, such a file waits instead while files are still being
    // read (DocumentPlaceQueue): one of them refused leaves its place to
    // it; null is answered then, and `opened` runs once it has opened or
    // been refused.
    UiDocument* openDocumentFile(const XpString& path) override;
    UiDocument* openDocumentFileInBackground(const XpString& path,
                                             std::function<void(UiDocument*)> opened = {}) override;
    // A recent file refused for the limit stays in the list.
    void onOpenRecentFile(uint32_t id, std::function<void(UiDocument*)> answered = {}) override;
    // The open dialog's kinds: every image the converter opens first, then
    // RAW, JPEG and TIFF files, then all files.
    static XpString openFilter();
    // Opens the help file when it exists; false when there is none.
    bool onHelp();
    void onAppAbout();

    // The first line of "version.txt" in the folder; "1.0" when it cannot
    // be read.
    static XpString versionText(const XpString& folder);
    // The help file in the folder, when it exists; else empty.
    static XpString helpFilePath(const XpString& folder);
    // Pellora's program: beside programFolder, else on $PATH; empty when
    // not installed.
    static XpString findPelloraProgram(const XpString& programFolder);
    // Starts pellora with the arguments; false when it is not installed or
    // does not start.
    bool launchPelloraProgram(const std::vector<XpString>& arguments);
    // The announcer is not part of this system: always empty.
    static XpString findAnnouncerProgram() { return XpString(); }

    // The folder of the program file.
    static XpString programFolder();

private:
    // The document of the path, open or being read; null when none.
    UiDocument* openDocumentOf(const XpString& path) const;
    DocumentPlaceQueue::Hooks placeHooks();
    // No more files can be opened: the user is told, and which files were
    // left unopened.
    void tellLimit(const std::vector<XpString>& left);

    Opener m_open;
    DocumentPlaceQueue m_places;
};
