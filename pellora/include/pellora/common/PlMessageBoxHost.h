#pragma once
// PlMessageBoxHost: the way pellora's browser side shows a modal message
// box. The application shell installs the host that owns the box; until it
// does (and in tests that install a recording one) nothing is shown.
//
// Boxes are shown from the user-interface thread only.
//
// What asks nothing and needs no answer (a rating kept in the workspace
// only) is no box: it is said on the notice board the main window installs
// (its status bar), which takes no click or key meant for the window, and
// is said every time. Without a board the host's tell says it.

#include <cstdint>

#include "base/XpString.h"

namespace pellora {

// Box type of the warning about files an import refused.
inline constexpr int32_t kPlBoxTypeImportWarning = 0x2004;
// Box type of the error about files that keep the rating they had (warning, OK).
inline constexpr int32_t kPlBoxTypeRatingError = 0x2001;
// A box type's bits that make its second or third button the default (the
// answer of Enter), as DlgMessage reads them.
inline constexpr int32_t kPlBoxDefaultSecond = 0x100;
inline constexpr int32_t kPlBoxDefaultThird = 0x200;
// The answers: the bit of the button chosen.
inline constexpr int32_t kPlAnswerYes = 4;
inline constexpr int32_t kPlAnswerNo = 8;

class PlMessageBoxHost {
public:
    virtual ~PlMessageBoxHost() = default;
    // Shows the text in a box of the type (the shell's flags of buttons,
    // icon and modality) and answers the button chosen.
    virtual int32_t show(int32_t type, const XpString& text) = 0;
    // A message that asks nothing: the host may show it without stopping
    // the user (the program's box stands beside the window, which keeps
    // the clicks and keys). As show by default.
    virtual void tell(int32_t type, const XpString& text) { show(type, text); }
};

class PlNoticeBoard {
public:
    virtual ~PlNoticeBoard() = default;
    // Says the text where the user sees it without being stopped.
    virtual void notice(const XpString& text) = 0;
};

// Installs the host (not owned; null removes it) and answers the previous one.
PlMessageBoxHost* setPlMessageBoxHost(PlMessageBoxHost* host);
PlMessageBoxHost* getPlMessageBoxHost();
// The host's answer; 0 without a host.
int32_t showPlMessageBox(int32_t type, const XpString& text);
// The host's tell; nothing without a host.
void tellPlMessage(int32_t type, const XpString& text);

// Installs the board (not owned; null removes it) and answers the previous
// one. A board removes itself only while it is the one installed.
PlNoticeBoard* setPlNoticeBoard(PlNoticeBoard* board);
void removePlNoticeBoard(PlNoticeBoard* board);
// The text on the installed board, else the host's tell with the type;
// nothing for an empty text.
void sayPlNotice(int32_t type, const XpString& text);

} // namespace pellora
