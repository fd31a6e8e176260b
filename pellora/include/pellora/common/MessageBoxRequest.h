#pragma once
// pellora's questions and warnings: one box type and text per question,
// shown through the message-box host the shell installs
// (PlMessageBoxHost.h), so that the browser side's import warnings and the
// shell's own questions are the same dialog, and tests and headless runs
// answer them with a recording host.
//
// PlDialogMessageBoxHost is the host of the running program: it shows the
// window layer's message box (DlgMessage) with the ids of pellora's template.
//
// User-interface thread only.

#include <cstdint>

#include <QPointer>

#include "base/XpString.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "ui/DlgMessage.h"

class QWidget;

namespace pellora {

// The controls of pellora's message-box template: icon, text, check box
// and the third button.
inline constexpr DlgMessage::Ids kPlMessageBoxIds{2102, 2103, 2101, 2100};

class MessageBoxRequest {
public:
    // Box type 2, no text.
    MessageBoxRequest() = default;
    MessageBoxRequest(int32_t type, const XpString& text) : m_type(type), m_text(text) {}

    int32_t getType() const { return m_type; }
    const XpString& getText() const { return m_text; }

    // 0 without showing anything for an empty text; else the answer of the
    // installed host (0 without one).
    int32_t show() const;

private:
    int32_t m_type = 2;
    XpString m_text;
};

class PlDialogMessageBoxHost : public PlMessageBoxHost {
public:
    // The boxes are centred on the parent (the main window) while it lives.
    explicit PlDialogMessageBoxHost(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    // pellora's DlgMessage of the type and the text, modal: its answer.
    int32_t show(int32_t type, const XpString& text) override;
    // The same box, not modal: it stands beside the window without taking
    // the focus, and goes when its button is pressed.
    void tell(int32_t type, const XpString& text) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace pellora
