/*
 * Tells which notification types count as prompts, and shows a prompt in a modal DlgMessage whose
 * result goes back to the caller unchanged; null ids mean default-constructed ones.
 */
#include "ui/UiPrompt.h"

#include "framework/BfNotification.h"

bool uiIsPromptType(int32_t type)
{
    return type == bfNotificationTypeInformation || type == bfNotificationTypeWarning ||
           type == bfNotificationTypeError || type == 5;
}

int32_t uiShowPrompt(BfNotificationWithPrompt& prompt, QWidget* parent, const DlgMessage::Ids* ids)
{
    DlgMessage box(parent, ids ? *ids : DlgMessage::Ids());
    box.setButtons(prompt.getStyle());
    box.setText(prompt.getMessage());
    box.setCheckBox(prompt.getCheckBoxText(), prompt.getSuppressKey());
    return box.DoModal();
}
