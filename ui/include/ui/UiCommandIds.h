#pragma once
// Command identifiers of the window layer's own commands, and the private
// messages that windows hand each other.
//
// Commands are numbers: menu items, toolbar buttons and palette controls
// carry one (uiSetId), and the command router takes it from there. The
// programs number their own commands from 32000 up; the layer's standard
// commands live from 0xE100 up.

#include <cstdint>

// The buttons that end a dialog, and the property sheet's Apply button.
inline constexpr uint32_t uiIdOk = 1;
inline constexpr uint32_t uiIdCancel = 2;
inline constexpr uint32_t uiIdApplyNow = 0x3021;         // 12321

// Standard commands.
inline constexpr uint32_t uiIdFileNew = 0xE100;          // 57600
inline constexpr uint32_t uiIdFileOpen = 0xE101;         // 57601
inline constexpr uint32_t uiIdFileClose = 0xE102;
inline constexpr uint32_t uiIdFileSave = 0xE103;         // 57603
inline constexpr uint32_t uiIdFileSaveAs = 0xE104;       // 57604
inline constexpr uint32_t uiIdFilePrintSetup = 0xE106;   // 57606
inline constexpr uint32_t uiIdFilePrint = 0xE107;        // 57607
// The entries of the recent-file list in the File menu.
inline constexpr uint32_t uiIdFileMruFirst = 0xE110;     // 57616
inline constexpr uint32_t uiIdFileMruLast = 0xE11F;      // 57631
inline constexpr uint32_t uiIdEditCopy = 0xE122;         // 57634
inline constexpr uint32_t uiIdEditPaste = 0xE125;        // 57637
inline constexpr uint32_t uiIdEditUndo = 0xE12B;         // 57643
inline constexpr uint32_t uiIdEditRedo = 0xE12C;         // 57644
inline constexpr uint32_t uiIdAppAbout = 0xE140;         // 57664
inline constexpr uint32_t uiIdAppExit = 0xE141;          // 57665
inline constexpr uint32_t uiIdHelp = 0xE146;             // 57670
// The keyboard's way to the next and the previous pane (the palettes, the
// document; UiPaletteFocus).
inline constexpr uint32_t uiIdNextPane = 0xE150;         // 57680
inline constexpr uint32_t uiIdPrevPane = 0xE151;         // 57681
// The keyboard's way from document window to document window (Ctrl+Tab,
// Ctrl+F6 and back; UiMdiFrame::activateNextChild).
inline constexpr uint32_t uiIdNextWindow = 0xF040;       // 61504
inline constexpr uint32_t uiIdPrevWindow = 0xF050;       // 61520

// Private messages. Posted ones are queued to the user-interface thread and
// run from its event loop; sent ones block the sender until the
// user-interface thread has run them (see UiTaskBridge).
enum UiMessage : uint32_t {
    uiMsgChildFrameProgress = 0x8064,   // posted: status-bar progress of a child frame
    uiMsgChildFramePaneLayout = 0x8065, // posted: a child frame lays out its panes
    uiMsgProgressDialogEnd = 0x8066,    // posted: a progress dialog's job ended
    uiMsgValueBoxCommit = 0x8067,       // sent: a value box hands its text to its palette
    uiMsgSearchPhotoEditors = 0x8068,   // posted: the one-time search for photo editors
    uiMsgReapplyPalettes = 0x8069,      // posted: re-apply which palettes are shown
    uiMsgProgressDialogLine = 0x806A,   // posted: a message line for a progress dialog
    uiMsgOpenPendingFiles = 0x806B,     // posted: open the files dropped meanwhile
    uiMsgContainerLayout = 0x806C,      // posted: a container palette lays out its children
    uiMsgFirstFit = 0x812C,             // posted: an image window's first fit
    uiMsgShowPrompt = 0x9388,           // sent: show a prompt and store the answer
    uiMsgWindowCallback = 0x9389,       // sent: a notification or redraw request for a window
    uiMsgClipboard = 0x938A,            // sent: another thread's use of the clipboard
    uiMsgStatusText = 0x938B,           // posted: texts for the panes of a status bar
    uiMsgWindowPosted = 0x938C,         // posted: redraws and notifications gathered for a window
};
