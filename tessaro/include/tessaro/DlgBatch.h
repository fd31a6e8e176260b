#pragma once
// DlgBatch: the batch conversion. The user chooses the source (a folder,
// with or without its subfolders, or the RAW files selected in the file
// browser), the development settings (each file's own, or a stored set of
// the parameter pool), the output type (RAW with development settings,
// JPEG or TIFF) with its details, the destination folder and the names of
// the outputs (kept, or a prefix of at most 30 characters and a running
// number).
//
// OK (the dialog's start button) gathers the choices into a BatchSettings
// record and hands it to the batch view, which checks it with the user; a
// refusal leaves the dialog as it was. Otherwise the run starts and a
// progress dialog lists its messages until the user closes it; the batch
// dialog then stays open with the same choices for another run. Cancel
// (close) ends it.
//
// What the user chose is remembered: the controls' states in the profile
// section "ControlState" (entries "008b-<control>"), read when the dialog
// opens and written when it closes; the output details of each type in
// "BatchParameterQmt.xml", "BatchParameterJpeg.xml" and
// "BatchParameterTiff.xml" in the settings folder (missing files give the
// defaults; the folder is made when they are written; a failed write is not
// reported).
//
// Lives on the user-interface thread. The batch view belongs to the
// dialog; it is handed back to the bus when the dialog goes.

#include <array>
#include <cstdint>
#include <vector>

#include "base/XpString.h"
#include "framework/BfExportParameters.h"
#include "ui/BatchOutputRecords.h"
#include "ui/ControlStateStore.h"
#include "ui/UiDialog.h"

class BfViewBatch;
class DlgProgress;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QCheckBox;
struct BatchSettings;

class DlgBatch : public UiDialog {
public:
    static constexpr uint32_t kTemplateId = 139;
    // Source.
    static constexpr uint32_t kIdSourceFolder = 1703;
    static constexpr uint32_t kIdSourceFiles = 1702;
    static constexpr uint32_t kIdSourceFolderPath = 1409;
    static constexpr uint32_t kIdSubfolders = 1201;
    static constexpr uint32_t kIdFileList = 1505;
    static constexpr uint32_t kIdBrowseSource = 1105;
    // Development settings.
    static constexpr uint32_t kIdOwnSettings = 1706;
    static constexpr uint32_t kIdStoredSettings = 1708;
    static constexpr uint32_t kIdParameterSet = 1301;
    static constexpr uint32_t kIdShowParameterSet = 1135;
    // Output.
    static constexpr uint32_t kIdOutputType = 1300;
    static constexpr uint32_t kIdOutputDetails = 1104;
    static constexpr uint32_t kIdSummary = 2104;
    static constexpr uint32_t kIdDestination = 1411;
    static constexpr uint32_t kIdBrowseDestination = 1106;
    // Names.
    static constexpr uint32_t kIdKeepNames = 1705;
    static constexpr uint32_t kIdNumberedNames = 1707;
    static constexpr uint32_t kIdNamePrefix = 1408;
    static constexpr int32_t kMaxPrefixLength = 30;

    // The output records' files, by output type 1, 2 and 3.
    static constexpr auto kRecordFiles = kBatchRecordFiles;

    explicit DlgBatch(QWidget* parent = nullptr);
    ~DlgBatch() override;

    // The files the browser has selected; only the RAW files are kept, in
    // the list's order.
    void setFiles(const std::vector<XpString>& paths);
    const std::vector<XpString>& files() const { return m_files; }
    // The folder both folder boxes start with.
    void setOutputFolder(const XpString& folder) { m_initialFolder = folder; }

    int32_t DoModal() { return doModal(); }

    // The output record of a type (1 to 3).
    const BfExportParameters& record(int32_t type) const { return m_records[size_t(type)]; }
    // The chosen output type (the item data of 1300); 0 without a choice.
    int32_t outputType() const;
    // The record the dialog would hand to the batch view now.
    BatchSettings collectSettings() const;
    // The path of a type's record file in the settings folder (made when
    // create is set); empty when the folder is unknown.
    static XpString recordFilePath(int32_t type, bool create);

    BfViewBatch& batchView() const { return *m_batch; }

    // Enabling and the output summary from the controls' states.
    void updateControls();

protected:
    void onInitDialog() override;
    void onOK() override;
    void onDestroy() override;
    // The progress dialog of a run, shown modally; tests watch it.
    virtual int32_t runProgress(DlgProgress& progress);

private:
    void buildControls();
    void onBrowseSource();
    void onBrowseDestination();
    void onOutputDetails();
    void onShowParameterSet();

    std::vector<XpString> m_files;
    XpString m_initialFolder;
    BatchOutputRecords m_records = batchDefaultRecords();
    ControlStateStore m_states;
    BfViewBatch* m_batch;

    QRadioButton* m_sourceFolder;
    QRadioButton* m_sourceFiles;
    QLineEdit* m_sourcePath;
    QCheckBox* m_subfolders;
    QListWidget* m_fileList;
    QPushButton* m_browseSource;
    QRadioButton* m_ownSettings;
    QRadioButton* m_storedSettings;
    QComboBox* m_parameterSet;
    QPushButton* m_showParameterSet;
    QComboBox* m_outputType;
    QPushButton* m_outputDetails;
    QLabel* m_summary;
    QLineEdit* m_destination;
    QPushButton* m_browseDestination;
    QRadioButton* m_keepNames;
    QRadioButton* m_numberedNames;
    QLineEdit* m_namePrefix;
};

// The batch command of the main window: makes the dialog over parent,
// hands it the file browser's selected files and current folder (empty
// when there is no browser window) and shows it. Answers the dialog's end
// (2 when closed).
int32_t tessaroRunBatch(QWidget* parent, const std::vector<XpString>& selectedFiles, const XpString& currentFolder);
