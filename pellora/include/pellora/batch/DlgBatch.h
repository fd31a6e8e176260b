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
// The output and names boxes, Start and Close, the run under the progress
// dialog and what is remembered of them are DlgBatchBase's, shared with the
// converter.
//
// A settings file that cannot be read as development settings is refused
// with a message: the dialog stays with each file's own settings and runs
// nothing under that file's name. A good file's settings show in the
// dialog's own settings palette, its display path in 1015.
//
// User-interface thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "framework/BfDevelopmentParameters.h"
#include "pellora/common/LfConfiguration.h"
#include "ui/DlgBatchBase.h"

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

class DlgBatch : public DlgBatchBase {
public:
    static constexpr uint32_t kIdOwnSettings = 1706;
    static constexpr uint32_t kIdFileSettings = 1708;
    static constexpr uint32_t kIdParameterFile = 1015;
    static constexpr uint32_t kIdChooseFile = 1105;
    static constexpr uint32_t kIdShowPalette = 1135;
    // The line above the settings that says how many files the run develops.
    static constexpr uint32_t kIdFileCount = 2105;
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

    // The chosen settings file's settings (meaningful with 1708).
    const BfDevelopmentParameters& fileParameters() const { return m_fileParameters; }
    DlgParametersView* palette() const { return m_palette.get(); }
    BatchSettings collectSettings() const override;

    void updateControls() override;

protected:
    void onInitDialog() override;
    void onDestroy() override;
    bool canStart() const override;
    XpString settingsFolder(bool create) const override;
    void showRunError(const XpString& text) override;
    // A cancelled run's progress dialog stays open too, so that its list
    // tells which files were written and which were not.
    int32_t runProgress(DlgProgress& progress) override;
    // The settings-file chooser (its opening form); tests answer for it.
    virtual bool chooseFile(XpString& path);

private:
    void onChooseFile();
    void onFileSettings();

    LfConfiguration* m_configuration;
    UiProfile* m_profile;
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
    QLabel* m_fileCount;
};

// The main window's batch command: the dialog over parent with the selected
// tiles and the starting output folder, shown only when a tile was
// selected. The dialog's end (2 when closed); 0 when nothing was selected.
int32_t runBatch(QWidget* parent, LfConfiguration* configuration, UiProfile* profile,
                 const std::vector<XpSharedPtr<browser::BbUIObjectContents>>& selection,
                 const XpString& outputFolder);

} // namespace pellora
