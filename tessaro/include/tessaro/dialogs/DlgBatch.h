#pragma once
// DlgBatch: the batch conversion. The user chooses the source (a folder,
// with or without its subfolders, or the RAW files selected in the file
// browser), the development settings (each file's own, or a stored set of
// the parameter pool), the output type (RAW with development settings,
// JPEG or TIFF) with its details, the destination folder and the names of
// the outputs (kept, or a prefix of at most 30 characters and a running
// number).
//
// The output and names boxes, Start and Close, the run under the progress
// dialog and what is remembered of them are DlgBatchBase's, shared with
// the browser program. The source and settings boxes' states and the
// destination folder are remembered beside them in the profile section
// "ControlState" (entries "008b-<control>"), read when the dialog opens and
// written when it closes.
//
// Lives on the user-interface thread.

#include <cstdint>
#include <vector>

#include "base/XpString.h"
#include "ui/DlgBatchBase.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QCheckBox;
struct BatchSettings;

class DlgBatch : public DlgBatchBase {
public:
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

    BatchSettings collectSettings() const override;
    // The path of a type's record file in the settings folder (made when
    // create is set); empty when the folder is unknown.
    static XpString recordFilePath(int32_t type, bool create);

    void updateControls() override;

protected:
    void onInitDialog() override;
    void onDestroy() override;
    XpString settingsFolder(bool create) const override;
    void showRunError(const XpString& text) override;

private:
    void buildControls();
    void onBrowseSource();
    void onShowParameterSet();

    std::vector<XpString> m_files;
    XpString m_initialFolder;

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
};

// The batch command of the main window: makes the dialog over parent,
// hands it the file browser's selected files and current folder (empty
// when there is no browser window) and shows it. Answers the dialog's end
// (2 when closed).
int32_t tessaroRunBatch(QWidget* parent, const std::vector<XpString>& selectedFiles, const XpString& currentFolder);
