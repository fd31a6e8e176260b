#pragma once
// UiFolderDialog: the dialog in which the user chooses a folder.
//
// Only existing folders can be chosen: a name that is a file, or a folder
// that does not exist, is refused and the dialog stays open. Where the
// program allows it, a "new folder" button makes a folder in the one shown;
// otherwise the dialog makes nothing. doModal answers 1 when a folder was
// chosen (folder() is then that folder) or 2 when the user cancelled (the
// choice is left as it was before).
//
// Lives on the user-interface thread.

#include <cstdint>

#include <QFileDialog>

#include "base/XpString.h"

class UiFolderDialog : public QFileDialog {
public:
    explicit UiFolderDialog(QWidget* parent = nullptr);
    ~UiFolderDialog() override;

    // The choice before the dialog runs: the folder shown at first.
    void setFolder(const XpString& folder);
    XpString folder() const { return m_folder; }
    void setTitle(const XpString& title);
    void setNewFolderAllowed(bool allowed);
    bool isNewFolderAllowed() const { return !testOption(QFileDialog::ReadOnly); }

    int32_t doModal();

    // Takes the path as the choice when it names an existing folder; false
    // (nothing changed) otherwise.
    bool chooseFolder(const XpString& path);

    void accept() override;

private:
    XpString m_folder;
};
