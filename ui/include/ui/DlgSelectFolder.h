#pragma once
// DlgSelectFolder: asks the user for a folder, with the folder dialog of
// the window layer (UiFolderDialog: only existing folders can be chosen).
//
// The chooser is titled with "FileBrowser/SelectFolder" and opens at the
// folder set last, by path (setPath) or as one of the user's special
// folders (setSpecialFolder with an XpSpecialFolder number: XP_FOLDER_PICTURES
// is the desktop's pictures folder, the user directory "PICTURES"). A
// new-folder button is offered only when allowed. A caller may give the
// chooser a caption and an OK text of its own (empty ones keep the
// dialog's). Without a parent the chooser is modal over the window
// the user works in (uiDialogOwner), centred over it.
// run answers 1 when a
// folder was chosen (getPath is then that folder) and 2 when the user
// cancelled (getPath stays as it was).
//
// Lives on the user-interface thread; the chooser is modal over the parent.

#include <cstdint>

#include "base/XpString.h"

class QWidget;

class DlgSelectFolder {
public:
    explicit DlgSelectFolder(QWidget* parent);

    void setPath(const XpString& path) { m_startFolder = path; }
    void setSpecialFolder(int32_t folder);
    void allowNewFolder(bool allow) { m_newFolder = allow; }
    void setCaption(const XpString& caption) { m_caption = caption; }
    void setOkText(const XpString& text) { m_okText = text; }

    // The folder the chooser opens at.
    const XpString& startFolder() const { return m_startFolder; }
    bool isNewFolderAllowed() const { return m_newFolder; }

    int32_t run();
    const XpString& getPath() const { return m_chosen; }

private:
    QWidget* m_parent;
    XpString m_startFolder;
    XpString m_chosen;
    XpString m_caption;
    XpString m_okText;
    bool m_newFolder = false;
};
