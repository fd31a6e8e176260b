#pragma once
// SfDlgSelectFolder: the folder chooser of pellora's add-folder command and
// copy destination. It opens at the computer's starting places (the side
// bar's "/", home folder and volumes) and, when one is given, with the
// initial folder shown; it offers no new-folder button, OK is enabled only
// while the highlighted entry is an existing folder, and the caller may give
// a caption and an OK text (empty ones keep the dialog's own).
//
// run answers 1 when a folder was chosen (selectedFolder is then its path)
// and 2 otherwise, leaving selectedFolder as it was. Without an owner the
// chooser is modal over the window the user works in (uiDialogOwner).
//
// Lives on the user-interface thread.

#include <cstdint>

#include "base/XpString.h"

class QWidget;

class SfDlgSelectFolder {
public:
    explicit SfDlgSelectFolder(QWidget* owner = nullptr) : m_owner(owner) {}
    virtual ~SfDlgSelectFolder() = default;

    void setCaption(const XpString& caption) { m_caption = caption; }
    void setOkText(const XpString& text) { m_okText = text; }
    void setInitialFolder(const XpString& folder) { m_initialFolder = folder; }
    const XpString& caption() const { return m_caption; }
    const XpString& okText() const { return m_okText; }
    const XpString& initialFolder() const { return m_initialFolder; }
    const XpString& selectedFolder() const { return m_selectedFolder; }

    int32_t run();

private:
    QWidget* m_owner;
    XpString m_caption;
    XpString m_okText;
    XpString m_initialFolder;
    XpString m_selectedFolder;
};
