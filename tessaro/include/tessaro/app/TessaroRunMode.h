#pragma once
// The converter's image windows in the program, and its run mode.
//
// TessaroImageWindows registers the document template of images (a
// QuintaraDoc shown in a CChildFrame with two QuintaraView panes) with the
// application, opens files into image windows, opens the file dialog on a
// double click into the main window's empty client area, and stands in as
// the image windows' host for a main window that is not one itself.
//
// The run mode shows a developed image without anybody at the screen (a
// build server, a check after the build): given "--screenshot FILE" and/or
// "--export FILE", the program opens the files of its command line, waits
// until the image window's fitted image is converted, saves a picture of
// the main window as PNG, exports the developed image as JPEG through the
// document controller, and ends. It ends with a message and a non-zero code
// when no file opens, a conversion or the export fails, or the time limit
// ("--time-limit SECONDS", 600 by default) passes. The options belong to
// the instance that reads them: they are taken out of the arguments before
// anything is handed to a running instance.
//
// Lives on the user-interface thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/XpString.h"
#include "ui/UiRunOptions.h"

class MdiClientClickFilter;
class TessaroApp;
class UiDocument;
class UiMdiFrame;

// The options: ui/UiRunOptions.h.
using TessaroRunOptions = UiRunOptions;

// Takes the run mode's options out of the arguments and answers them.
inline TessaroRunOptions tessaroTakeRunOptions(std::vector<std::string>& arguments)
{
    return uiTakeRunOptions(arguments, true);
}


class TessaroImageWindows {
public:
    // The image template joins the application; the windows go into the
    // frame's client area.
    TessaroImageWindows(TessaroApp& app, UiMdiFrame& frame);
    ~TessaroImageWindows();
    TessaroImageWindows(const TessaroImageWindows&) = delete;
    TessaroImageWindows& operator=(const TessaroImageWindows&) = delete;

    // Opens the file into an image window, or brings its window forward:
    // the file is read in the background and its window shows once it is
    // read. The document (still opening, or already open); null when it is
    // refused at once. A file found unreadable later is told and gets no
    // window.
    UiDocument* open(const XpString& path);
    // The same, answering once the file is read: the document, or null
    // when it cannot be opened (the user has been told why).
    UiDocument* openNow(const XpString& path);
    // A file another start of the program handed over: the main window
    // comes to the front as it was (maximised or not, its palettes above
    // it), then the file opens. Run when no modal dialog is open any more
    // (HandOverReceiver holds it till then), so that the dialog the user
    // answers is never put behind the window.
    void openHandedOver(const XpString& path);
    // Closes every document without asking and takes the image windows
    // away; before the framework goes.
    void closeAll();

private:
    class Host;

    TessaroApp& m_app;
    UiMdiFrame& m_frame;
    std::unique_ptr<Host> m_host;
    MdiClientClickFilter* m_clickFilter = nullptr;
};

// What a run without anybody at the screen was told, and since when it
// runs. Made when the program starts, before its window and its files: the
// time limit counts from then. Every prompt and message box of the run is
// answered with its default button (tessaroDefaultAnswer) and printed on
// the standard error, and the first one makes the run fail.
class TessaroRunState {
public:
    TessaroRunState();
    // Prints the text and keeps it when it is the first.
    void tell(const std::string& text);
    const std::string& firstTold() const { return m_first; }
    int64_t elapsedMs() const;

private:
    std::string m_first;
    int64_t m_startMs;
};

// The answer of a prompt's default button: Yes, else OK, else Cancel, else
// No (the bits of the style's buttons).
int32_t tessaroDefaultAnswer(uint32_t style);

// The run mode on the files of the command line; the program's exit code.
// Messages for the user go to the standard error. A modal window still open
// when the time is up is closed, and the run fails.
int tessaroRunMode(const TessaroRunOptions& options, TessaroApp& app, UiMdiFrame& frame,
                   TessaroImageWindows& windows, const std::vector<XpString>& arguments, TessaroRunState& state);
