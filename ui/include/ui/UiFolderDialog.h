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
// OK is enabled only while the entry the user has highlighted (or typed) is
// an existing folder, so a file or a folder that has gone cannot even be
// offered. The side bar starts at the places a computer's folders hang
// from: the root "/", the user's home folder and every mounted volume.
// A program may give the dialog its own caption and OK text; empty ones keep
// the dialog's own. Without a parent the dialog belongs to the window the
// user works in (uiDialogOwner), and opens centred over it.
//
// Lives on the user-interface thread.

#include <cstdint>

#include <QFileDialog>
#include <QList>
#include <QUrl>

#include "base/XpString.h"

class QPushButton;

class UiFolderDialog : public QFileDialog {
public:
    explicit UiFolderDialog(QWidget* parent = nullptr);
    ~UiFolderDialog() override;

    // The choice before the dialog runs: the folder shown at first.
    void setFolder(const XpString& folder);
    XpString folder() const { return m_folder; }
    // An empty title keeps the dialog's own.
    void setTitle(const XpString& title);
    // The OK button's text; empty keeps the dialog's own.
    void setOkText(const XpString& text);
    void setNewFolderAllowed(bool allowed);
    bool isNewFolderAllowed() const { return !testOption(QFileDialog::ReadOnly); }

    int32_t doModal();

    // Takes the path as the choice when it names an existing folder; false
    // (nothing changed) otherwise.
    bool chooseFolder(const XpString& path);

    void accept() override;

    // The entry the user has highlighted or typed; the folder shown when
    // there is none.
    XpString highlighted() const;
    QPushButton* okButton() const;
    bool isOkEnabled() const;
    // Enables OK exactly while the highlighted entry is an existing folder;
    // runs whenever the highlight or the typed name changes.
    void updateOkButton();

    // The side bar's places: "/", the home folder, the mounted volumes.
    static QList<QUrl> startPlaces();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    XpString m_folder;
    bool m_okWanted = false;
    bool m_settingOk = false;
};
