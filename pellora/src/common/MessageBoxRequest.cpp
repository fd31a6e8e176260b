/*
 * Shows message boxes, modal ones that return the user's answer and modeless ones that return at
 * once; an empty text opens no box, and the modal calls then return 0.
 */
#include "pellora/common/MessageBoxRequest.h"

#include <QWidget>

namespace pellora {

int32_t MessageBoxRequest::show() const
{
    if (m_text.IsEmpty())
        return 0;
    return showPlMessageBox(m_type, m_text);
}

int32_t PlDialogMessageBoxHost::show(int32_t type, const XpString& text)
{
    if (text.IsEmpty())
        return 0;
    DlgMessage box(m_parent.data(), kPlMessageBoxIds);
    box.setButtons(static_cast<uint32_t>(type));
    box.setText(text);
    return box.DoModal();
}

void PlDialogMessageBoxHost::tell(int32_t type, const XpString& text)
{
    if (text.IsEmpty())
        return;
    auto* box = new DlgMessage(m_parent.data(), kPlMessageBoxIds);
    // No pointer to the box is kept, so closing it has to delete it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setButtons(static_cast<uint32_t>(type));
    box->setText(text);
    box->showModeless();
}

} // namespace pellora
