#pragma once
// UiFileDialog: the dialog in which the user picks a file to open or a name
// to save under, with room for the program's own controls.
//
// Built on Qt's own (non-native) file dialog, so that it looks the same on
// every desktop and can hold extra controls: setExtraControls puts a widget
// with the program's numbered controls below the dialog's own. Clicks on
// buttons with ids there are commands of the dialog (mapCommand).
//
// The filter is given in the program's form: pairs of a display name and a
// pattern list, each followed by '|' (or a NUL character), the list ended by
// an empty entry: "JPEG (*.jpg)|*.jpg|TIFF (*.tif;*.tiff)|*.tif;*.tiff||".
// Entries are counted from 1.
//
// doModal: onInitDone runs once the dialog and the extra controls exist,
// onTypeChange whenever the user picks another file type, onFileNameOK when
// the user confirms a name (false keeps the dialog open, and the program has
// told the user why). Saving asks before it overwrites a file unless told
// not to; a name typed without extension takes the extension of an existing
// file of that name and the chosen type in whatever case the file has it
// ("photo" is "photo.tif" where the type adds "TIF"), and is asked about as
// that file, whichever way the name is confirmed (the button, Return or
// Enter in the name box, a double-click on a listed file). doModal answers
// 1 (OK) or 2 (Cancel); pathName is then the chosen path.
//
// Without a parent the dialog belongs to the window the user works in
// (uiDialogOwner, ui/UiDialogOwner.h), and opens centred over it.
//
// Lives on the user-interface thread.

#include <cstdint>
#include <vector>

#include <QFileDialog>

#include "base/XpString.h"
#include "ui/UiCmdTarget.h"

class UiFileDialog : public QFileDialog, public UiCmdTarget {
public:
    enum Mode { Open, Save };

    explicit UiFileDialog(Mode mode, QWidget* parent = nullptr);
    ~UiFileDialog() override;

    void setFilter(const XpString& filter);
    int32_t filterCount() const { return static_cast<int32_t>(m_patterns.size()); }
    // 1 to filterCount(); 0 when there is no filter.
    int32_t filterIndex() const;
    void setFilterIndex(int32_t index);

    // The extension (without its full stop) added to a name typed without
    // one.
    void setDefaultExtension(const XpString& extension);
    // A path or a name: the folder part chooses the folder shown.
    void setFileName(const XpString& path);
    void setInitialFolder(const XpString& folder);
    void setOverwritePrompt(bool prompt);
    // Open form: several existing files may be chosen at once (pathNames).
    void setMultiSelect(bool multiSelect);

    // Puts the widget (the dialog takes it) below the dialog's own controls.
    void setExtraControls(QWidget* controls);
    QWidget* extraControls() const { return m_extra; }

    int32_t doModal();
    // The chosen path (the typed name with the default extension added
    // where it lacked one); empty before a choice.
    XpString pathName() const;
    // Every chosen path, in the order the dialog gives them; empty before a
    // choice.
    const std::vector<XpString>& pathNames() const { return m_chosenAll; }
    // The name part of what the user typed or chose.
    XpString fileName() const;

    // Runs a command as a click does.
    bool executeCommand(uint32_t id);

    // The user confirms the name (OK): onFileNameOK decides.
    void accept() override;

protected:
    virtual void onInitDone() {}
    virtual void onTypeChange() {}
    virtual bool onFileNameOK() { return true; }
    // Save form: the path the typed one (as typed, no extension added)
    // becomes for the chosen type, before it is asked about and taken;
    // as typed by default. A path whose extension this changes is the
    // existing file of that name in whatever case its extension has, as
    // for a name typed without one.
    virtual QString nameForType(const QString& typed) const { return typed; }

    // Shown with the detail view's sizes, types and dates whole.
    void showEvent(QShowEvent* event) override;

private:
    // For a path typed without extension in the save form: the file in its
    // folder named so with an extension of the chosen type in another case
    // ("photo" finds "photo.tif" where the type adds ".TIF"); empty when
    // the name has an extension, the file as the dialog completes it
    // exists, or there is no such file.
    QString existingNamed(const QString& typed) const;
    // The path the save form takes in place of the one typed: the chosen
    // type's name rule applied (nameForType), or the existing file that
    // name means; empty when the typed one stands.
    QString savePath();
    // Widens the detail view's size, type and date columns to what they
    // show, and the dialog with them where the columns would no longer fit.
    void fitColumns();

    std::vector<QString> m_patterns;
    QWidget* m_extra = nullptr;
    XpString m_chosen;
    std::vector<XpString> m_chosenAll;
};

// Points the settings Qt's own dialogs write (history, column widths) into
// the program's configuration folder ("vize/toolkit" in the user's
// configuration folder) instead of a file of Qt's own name beside the
// user's other programs' settings. Every file dialog of the layer calls it
// when it is made.
void uiKeepToolkitSettingsInProgramFolder();
