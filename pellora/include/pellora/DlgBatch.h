#pragma once
// DlgBatch: develops the RAW files the user selected in one run. Each file
// (or the version of it the tile shows) is written again as a RAW file
// with development settings, as JPEG or as TIFF, into one folder, with its
// own settings or with those of a settings file the user picks, and keeps
// its name or is named after a text and a running number.
//
// The selection comes from the tiles (addContents): only RAW files are
// kept, each with the version its tile shows; other files are left out
// silently, so a selection of JPEG files gives an empty list, which the
// batch view refuses when the run starts.
//
// Start (1) hands the choices to the batch view, which checks them with the
// user; a refusal leaves the dialog as it was. Otherwise the run goes on in
// the view's thread under the progress dialog, which stays open with its
// messages until the user closes it; the batch dialog stays open for
// another run and ends only with Close (2).
//
// A settings file that cannot be read as development settings is refused
// with a message: the dialog stays with each file's own settings and runs
// nothing under that file's name. A good file's settings show in the
// dialog's own settings palette, its display path in 1015.
//
// Remembered: the rename choice, the output type and the name text in the
// control-state store (dialog 139), and each output type's details in the
// "BatchParameter<word>.xml" files of pellora's settings folder, read at
// opening and written when the dialog closes, also after Close.
//
// User-interface thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "framework/BfDevelopmentParameters.h"
#include "pellora/LfConfiguration.h"
#include "ui/BatchOutputRecords.h"
#include "ui/ControlStateStore.h"
#include "ui/UiDialog.h"

class BfViewBatch;
class DlgProgress;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class UiProfile;
struct BatchSettings;

namespace browser {
class BbUIObjectContents;
}

namespace pellora {

class DlgParametersView;

class DlgBatch : public UiDialog {
public:
    static constexpr uint32_t kTemplateId = 139;
    static constexpr uint32_t kIdOwnSettings = 1706;
    static constexpr uint32_t kIdFileSettings = 1708;
    static constexpr uint32_t kIdParameterFile = 1015;
    static constexpr uint32_t kIdChooseFile = 1105;
    static constexpr uint32_t kIdShowPalette = 1135;
    static constexpr uint32_t kIdOutputType = 1300;
    static constexpr uint32_t kIdOutputDetails = 1104;
    static constexpr uint32_t kIdSummary = 2104;
    static constexpr uint32_t kIdDestination = 1411;
    static constexpr uint32_t kIdBrowseDestination = 1106;
    static constexpr uint32_t kIdKeepNames = 1705;
    static constexpr uint32_t kIdNumberedNames = 1707;
    static constexpr uint32_t kIdNameText = 1408;
    static constexpr int32_t kMaxNameLength = 30;
    static constexpr int32_t kMaxFolderLength = 200;
    // The message box of a refused settings file: a warning with OK.
    static constexpr int32_t kWarningBox = 0x2001;

    // configuration gives "ShowVersion" and the palette's setting; profile
    // keeps the controls' states and the palette's place (both may be
    // null).
    DlgBatch(QWidget* parent, LfConfiguration* configuration, UiProfile* profile);
    ~DlgBatch() override;

    void setOutputFolder(const XpString& folder) { m_outputFolder = folder; }
    // A tile of the selection: its record's first path, when a RAW file,
    // with the tile's version (-1 the file itself).
    void addContents(const XpSharedPtr<browser::BbUIObjectContents>& tile);
    // The same by path and version.
    void addPath(const XpString& path, int32_t version);
    const std::vector<XpString>& paths() const { return m_paths; }
    const std::vector<int32_t>& versions() const { return m_versions; }

    int32_t DoModal() { return doModal(); }

    const BfExportParameters& record(int32_t type) const { return m_records[size_t(type)]; }
    // The item data of 1300; 0 without a choice.
    int32_t outputType() const;
    // The chosen settings file's settings (meaningful with 1708).
    const BfDevelopmentParameters& fileParameters() const { return m_fileParameters; }
    DlgParametersView* palette() const { return m_palette.get(); }
    BfViewBatch& batchView() const { return *m_batch; }
    // What a run would hand to the batch view now.
    BatchSettings collectSettings() const;

    void updateControls();

protected:
    void onInitDialog() override;
    void onOK() override;
    void onDestroy() override;
    // The settings-file chooser (its opening form); tests answer for it.
    virtual bool chooseFile(XpString& path);
    // The run's progress dialog, shown modally; tests watch it.
    virtual int32_t runProgress(DlgProgress& progress);

private:
    void onChooseFile();
    void onFileSettings();
    void onBrowseDestination();
    void onOutputDetails();

    LfConfiguration* m_configuration;
    UiProfile* m_profile;
    ControlStateStore m_states;
    BfViewBatch* m_batch;
    BatchOutputRecords m_records = batchDefaultRecords();
    std::vector<XpString> m_paths;
    std::vector<int32_t> m_versions;
    XpString m_outputFolder;
    BfDevelopmentParameters m_fileParameters;
    std::unique_ptr<DlgParametersView> m_palette;

    QRadioButton* m_ownSettings;
    QRadioButton* m_fileSettings;
    QLineEdit* m_parameterFile;
    QPushButton* m_chooseFile;
    QPushButton* m_showPalette;
    QComboBox* m_outputType;
    QPushButton* m_outputDetails;
    QLabel* m_summary;
    QLineEdit* m_destination;
    QPushButton* m_browseDestination;
    QRadioButton* m_keepNames;
    QRadioButton* m_numberedNames;
    QLineEdit* m_nameText;
};

// The main window's batch command: the dialog over parent with the selected
// tiles and the starting output folder, shown only when a tile was
// selected. The dialog's end (2 when closed); 0 when nothing was selected.
int32_t runBatch(QWidget* parent, LfConfiguration* configuration, UiProfile* profile,
                 const std::vector<XpSharedPtr<browser::BbUIObjectContents>>& selection,
                 const XpString& outputFolder);

} // namespace pellora
