#pragma once
// QuintaraDoc: the window side of one open image file. It holds the
// framework document and a plain view that follows the document's history
// (20008 sets the modified flag), and carries the commands that act on the
// active document: undo and redo with named menu entries, rotation,
// trimming, zoom, comparison, display options, colour space, aspect mask,
// saving back into the file, export, sending to a registered application,
// printing, and copying, pasting, saving and loading development settings.
// Every change goes through the document controller.
//
// Opening runs a memory guard first (quintaraMemoryGuard). Saving writes the
// settings back into the file, or into "<title>.VZK" beside a file that
// must be converted; pellora hears about a written file only once the
// writer finished well.
//
// What the document shows the user and what it starts (message boxes,
// modal dialogs, the pipe notice, programs) goes through
// QuintaraDoc::services(), which tests replace.
//
// Lives on the user-interface thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "ui/UIAdapterForWin.h"
#include "ui/UiDocument.h"

class BfDocument;
class BfView;
class DlgPrintPreview;
class DlgProgress;
class DlgSaveFile;
class QWidget;
class UiCmdUI;
class UiFileDialog;

// The machine's memory as the guard sees it, in bytes, and whether the
// program addresses it with 64 bits.
struct QuintaraMemoryStatus {
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
    bool wideAddressSpace = sizeof(void*) >= 8;
};

// The most the open documents may be estimated to take (units of 1,024
// bytes, as BfDocumentManager::estimatedMemoryUse counts) before another
// file is refused on a machine with more than 1,500,000,000 bytes: 1,500,000
// where the program has a 32-bit address space (all it could ever hold);
// with 64 bits, three quarters of the machine's memory (a quarter left to
// the next document, the program and the system), never less than that.
uint64_t quintaraDocumentMemoryLimit(const QuintaraMemoryStatus& memory);

// Whether a file may be opened. On a machine with more than 1,500,000,000
// bytes the open documents' estimate must not exceed
// quintaraDocumentMemoryLimit (else "Errors/Memory/1" with OK, and false);
// on a smaller one, with 3 or more documents open and less available than
// 25,000,000 bytes (".jpg", ".tif") or 100,000,000 (anything else), the user
// is asked with Retry and Cancel: Cancel refuses. ask(text, style) answers
// the button.
bool quintaraMemoryGuard(const XpString& path, const QuintaraMemoryStatus& memory, int32_t openDocuments,
                         uint64_t estimatedUse, const std::function<int32_t(const XpString&, uint32_t)>& ask);

// The file a save of the document writes: the document's own, or for one
// that must be converted first "<folder>/<title>.VZK".
XpString quintaraSaveTarget(const XpString& path, bool needsConversion);

// The menu text of Undo or Redo: " - " and the command's name inserted
// before the base text's first tab (at the end without one).
XpString quintaraUndoMenuText(const XpString& baseText, const XpString& commandName);

// The converter's folder of development settings files: the documents
// folder joined with "Tessaro/Settings"; made when missing with create.
// Empty when the documents folder is unknown.
XpString quintaraDevelopmentSettingsFolder(bool create);

class QuintaraDoc : public UiDocument, public UIAdapterForWin<QuintaraDoc> {
public:
    // Message box buttons (the style word of DlgMessage): OK alone, and the
    // low-memory question, whose first button goes on with the open (the
    // message box has no button of its own for trying again).
    static constexpr uint32_t kStyleOk = 0x1001;
    static constexpr uint32_t kStyleRetryCancel = 0x1003;
    static constexpr int32_t kAnswerCancel = 2;

    // Command ids.
    static constexpr uint32_t kIdRotateRight = 32776;
    static constexpr uint32_t kIdRotateLeft = 32777;
    static constexpr uint32_t kIdTrim = 32778;
    static constexpr uint32_t kIdZoomOut = 32781;
    static constexpr uint32_t kIdZoomIn = 32782;
    static constexpr uint32_t kIdActualSize = 32783;
    static constexpr uint32_t kIdFitToWindow = 32857;
    static constexpr uint32_t kIdCompare = 32796;
    static constexpr uint32_t kIdTakeComparison = 32851;
    static constexpr uint32_t kIdResetComparison = 32850;
    static constexpr uint32_t kIdDisplayBit2 = 32815;
    static constexpr uint32_t kIdDisplayBit1 = 32816;
    static constexpr uint32_t kIdDisplayBit4 = 32817;
    static constexpr uint32_t kIdColorSpace1 = 32890;
    static constexpr uint32_t kIdColorSpace3 = 32892;
    static constexpr uint32_t kIdAspectMask = 32896;
    static constexpr uint32_t kIdSaveParameters = 32925;
    static constexpr uint32_t kIdLoadParameters = 32926;
    static constexpr uint32_t kIdSendToFirst = 32000;
    static constexpr uint32_t kIdSendToLast = 32099;
    static constexpr uint32_t kIdUndoStepsFirst = 32100;
    static constexpr uint32_t kIdUndoStepsLast = 32199;
    static constexpr uint32_t kIdRedoStepsFirst = 32200;
    static constexpr uint32_t kIdRedoStepsLast = 32299;
    static constexpr uint32_t kIdFileSave = 57603;
    static constexpr uint32_t kIdFileSaveAs = 57604;
    static constexpr uint32_t kIdFilePrint = 57607;
    static constexpr uint32_t kIdEditCopy = 57634;
    static constexpr uint32_t kIdEditPaste = 57637;
    static constexpr uint32_t kIdEditUndo = 57643;
    static constexpr uint32_t kIdEditRedo = 57644;

    // What the document shows and starts; tests replace the members.
    struct Services {
        std::function<QuintaraMemoryStatus()> memoryStatus;
        // A message box without owner, caption "Tessaro"; the button.
        std::function<int32_t(const XpString& text, uint32_t style)> messageBox;
        std::function<int32_t(DlgProgress& dialog)> runProgress;
        std::function<int32_t(DlgSaveFile& dialog)> runSaveDialog;
        std::function<int32_t(UiFileDialog& dialog)> runFileDialog;
        std::function<void(const XpString& path)> pipeNotice;
        // Starts the program with the arguments; false when it cannot.
        std::function<bool(const XpString& program, const std::vector<XpString>& arguments)> startProgram;
        // The widget with the keyboard focus; null for none.
        std::function<QWidget*()> focusWidget;
        // The main window's print preview; null when there is none.
        std::function<DlgPrintPreview*()> printPreview;
        // The main window's base texts of Undo (true) and Redo (false);
        // empty until the first update stores them.
        XpString undoBaseText;
        XpString redoBaseText;
    };
    static Services& services();
    // Back to the program's own services.
    static void resetServices();

    QuintaraDoc();
    ~QuintaraDoc() override;

    const XpSharedPtr<BfDocument>& document() const { return m_document; }

    // UiDocument.
    void setTitle(const XpString& title) override;
    bool isModified() const override;
    void setModifiedFlag(bool modified = true) override;
    bool onNewDocument() override;
    bool onOpenDocument(const XpString& path) override;
    // The file is read on a thread of its own; the user-interface thread
    // gets the document through the document's task target and goes on
    // serving the windows meanwhile. Closing the document while it opens
    // gives the reading up at the engine's next check.
    void beginOpenDocument(const XpString& path, std::function<void(bool)> done) override;
    bool onSaveDocument(const XpString& path) override;
    void onCloseDocument() override;
    bool doFileSave() override;

    // Takes a document opened elsewhere (tests, the image window's own
    // opening); the view observes it.
    void attachDocument(const XpSharedPtr<BfDocument>& document);

    // ID_FILE_SAVE and ID_FILE_SAVE_AS.
    bool saveDevelopmentParameters();
    bool exportImage();
    // The colour space Save As proposes: the space the picture is in; for
    // one converted from a profile of another space, the space the user
    // last chose in Save As, else sRGB.
    int32_t proposedExportColorSpace() const;
    // Saving into a chosen path with the export settings; the dialog's
    // result.
    bool exportTo(const XpString& path, int32_t type, int32_t colorSpace, int32_t areaMode, int32_t qualityOrBits);

    void copyParameters();
    void pasteParameters();
    void saveParametersToFile();
    void loadParametersFromFile();
    // The development values and tone curves of the record taken into
    // slot 0 as one undoable command; false when the record is unusable.
    bool takeParameters(const class XpDevelopmentParameters& pasted);
    void sendToApplication(int32_t index);
    void print();

    // UIAdapterForWin.
    bool notify(XpSharedPtr<BfNotification> notification) override;

    // Posts a prompt of the operation with the text and buttons and waits
    // for the answer (Cancel when nobody answers).
    static int32_t postPrompt(const XpSharedPtr<BfDocument>& document, int32_t code, uint32_t kind,
                              const XpString& text, uint32_t buttons);

private:
    void buildCommandTable();
    bool isRaw() const;
    bool isLoaded() const;
    bool focusIsEdit() const;
    void updateUndoRedo(UiCmdUI& item, bool undo);
    // Undoes or redoes that many steps (as many as the history holds).
    void stepHistory(bool undo, int32_t steps);
    // Runs the progress dialog prepared for the document; its answer.
    int32_t runWrite(const std::function<int32_t()>& start);
    // Another open document of that path (null for none, or this one's).
    XpSharedPtr<BfDocument> openElsewhere(const XpString& path) const;
    // Whether the path is another open document's; the user is told so.
    bool refuseOpenTarget(const XpString& path);
    // The user names a new .VZK file, starting beside `path`; false when
    // cancelled or when the name chosen is open in another window.
    bool chooseNewRawFile(XpString& path);
    // The document becomes the RAW file just written with its settings:
    // its path, the window's title, the information palette and the recent
    // files name it; a file converted for reading goes.
    void moveToWrittenFile(const XpString& target);
    // The checks an opening makes on the user-interface thread before the
    // file is read; false when the document refuses (the user was told).
    bool mayOpen(const XpString& path);

    struct BackgroundOpen;
    // Takes the opened document (the user-interface thread's end of an
    // opening in the background).
    void finishBackgroundOpen(const std::shared_ptr<BackgroundOpen>& open, const std::function<void(bool)>& done);
    // Gives up an opening in the background that has not ended and closes
    // what it opened.
    void abandonBackgroundOpen();

    std::shared_ptr<BackgroundOpen> m_backgroundOpen;
    XpSharedPtr<BfDocument> m_document;
    BfView* m_view;
    bool m_modified = false;
};
