#pragma once
// Prompts of the framework shown to the user: the one step from a prompt
// (its buttons, text and "do not show again" box) to the programs' message
// box, DlgMessage, shared by both programs' main windows.
//
// User-interface thread only.

#include <cstdint>

#include "ui/DlgMessage.h"

class BfNotificationWithPrompt;
class QWidget;

// Whether a notification of the type is a prompt for the user:
// information (1), warning (3), error (4) or fatal error (5).
bool uiIsPromptType(int32_t type);

// Shows the prompt in a DlgMessage over the parent (with the program's
// template ids, the converter's when null), modal: the button chosen.
int32_t uiShowPrompt(BfNotificationWithPrompt& prompt, QWidget* parent, const DlgMessage::Ids* ids = nullptr);
