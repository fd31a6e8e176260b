/*
 * Lets the user set up a batch development of the selected RAW files and hands the choices to the
 * shared batch dialog as one BatchSettings. runBatch adds the tiles and the output folder before
 * DoModal, because onInitDialog reads both. The run uses either each file's own settings or one
 * set loaded from a parameter file. The text of the parameter file field doubles as the sign that
 * such a set was loaded: onChooseFile fills or clears it, and updateControls, canStart and
 * collectSettings test it.
 */
#include "pellora/batch/DlgBatch.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "base/XpIniElement.h"
#include "base/XpSystem.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "framework/BfApplication.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfViewBatch.h"
#include "pellora/common/DlgProgress.h"
#include "pellora/app/PelloraWinApp.h"
#include "pellora/common/PlLaunchers.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "pellora/app/PlPalettes.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiString.h"

namespace pellora {

namespace {

// The development settings a file holds; false when it holds none that can
// be read.
bool loadParametersFile(const XpString& path, BfDevelopmentParameters& parameters)
{
    XpIniDict* dict = XpIniDict::Create();
    if (!dict)
        return false;
    // Loaded into a local first, so a file that fails halfway leaves the caller's parameters
    // untouched. The dictionary is released on success and on failure alike.
    BfDevelopmentParameters loaded;
    const bool ok = dict->Load(path.GetString()) == XP_OK && loaded.Load(*dict) == XP_OK;
    XpIniDict::Release(dict);
    if (ok)
        parameters = loaded;
    return ok;
}

} // namespace

DlgBatch::DlgBatch(QWidget* parent, LfConfiguration* configuration, UiProfile* profile)
    : DlgBatchBase(parent, profile, kDlgProgressIds), m_configuration(configuration), m_profile(profile)
{
    // How many files the run develops (the selection's RAW files).
    m_fileCount = withId(new QLabel, kIdFileCount);
    // Development settings.
    m_ownSettings = withId(new QRadioButton(uiText(u"Strings/Batch/OwnSettings")), kIdOwnSettings);
    m_fileSettings = withId(new QRadioButton(uiText(u"Strings/Batch/FileSettings")), kIdFileSettings);
    m_parameterFile = withId(new QLineEdit, kIdParameterFile);
    m_parameterFile->setReadOnly(true);
    m_chooseFile = withId(new QPushButton(uiText(u"Strings/Batch/Browse")), kIdChooseFile);
    m_showPalette = withId(new QPushButton(uiText(u"Strings/Batch/ShowSettings")), kIdShowPalette);
    auto* settingsBox = new QGroupBox(uiText(u"Strings/Batch/Settings"));
    auto* settings = new QGridLayout(settingsBox);
    settings->addWidget(m_ownSettings, 0, 0, 1, 3);
    settings->addWidget(m_fileSettings, 1, 0, 1, 3);
    settings->addWidget(m_parameterFile, 2, 0);
    settings->addWidget(m_chooseFile, 2, 1);
    settings->addWidget(m_showPalette, 2, 2);
    settings->setColumnStretch(0, 1);

    // The output and names boxes are the shared dialog's.
    destination()->setMaxLength(kMaxFolderLength);
    layOut({m_fileCount, settingsBox}, destination());

    mapCommand(kIdOwnSettings, [this] { updateControls(); });
    mapCommand(kIdFileSettings, [this] { onFileSettings(); });
    mapCommand(kIdChooseFile, [this] { onChooseFile(); });
    // The palette exists only between onInitDialog and onDestroy, so the button must cope with its
    // absence.
    mapCommand(kIdShowPalette, [this] {
        if (m_palette)
            m_palette->setVisible(!m_palette->isVisible());
    });
    // Setting or clearing the field from code also ends up here, so the start button follows every
    // change of the text.
    QObject::connect(m_parameterFile, &QLineEdit::textChanged, this, [this] { updateControls(); });
}

DlgBatch::~DlgBatch()
{
    m_palette.reset();
}

void DlgBatch::addContents(const XpSharedPtr<browser::BbUIObjectContents>& tile)
{
    if (!tile || !tile->getContents())
        return;
    addPath(tile->getContents()->getPath(), tile->getVersionIndex());
}

// Files that are not RAW are dropped silently. Both lists grow together, and entry i of m_versions
// belongs to entry i of m_paths.
void DlgBatch::addPath(const XpString& path, int32_t version)
{
    if (BfDocumentManager::documentKindOf(path) != BfDocumentManager::kRaw)
        return;
    m_paths.push_back(path);
    m_versions.push_back(version);
}

void DlgBatch::onInitDialog()
{
    fillOutputTypes(u"Strings/FileFilter/Vzk2/Type");

    // With versions shown, each tile names its own settings.
    m_fileSettings->setEnabled(!(m_configuration && m_configuration->showVersion().get()));
    offerDestination(m_outputFolder);

    // Counts what addPath accepted, not what was selected: three tiles of which one is not RAW
    // show a count of 2.
    m_fileCount->setText(m_paths.size() == 1
                             ? uiText(u"Strings/Batch/FileCountOne")
                             : uiToQString(bfFormatString(u"Strings/Batch/FileCount", int32_t(m_paths.size()))));
    m_ownSettings->setChecked(true);
    restoreOutputAndNames();

    m_palette = std::make_unique<DlgParametersView>(
        this, m_profile, m_configuration ? &m_configuration->paletteDevelopmentInfo() : nullptr);
    m_parameterFile->clear();
    updateControls();
}

void DlgBatch::updateControls()
{
    const bool fromFile = m_fileSettings->isChecked();
    m_parameterFile->setEnabled(fromFile);
    m_showPalette->setEnabled(fromFile);
    m_chooseFile->setEnabled(fromFile);
    // The palette shows the loaded file's settings, so it goes away once the files' own settings
    // are chosen.
    if (!fromFile && m_palette && m_palette->isVisible())
        m_palette->hide();
    DlgBatchBase::updateControls();

    // The same condition as in canStart: own settings can start at once, file settings only when
    // the field names a file.
    if (QWidget* start = control(uiIdOk))
        start->setEnabled(m_ownSettings->isChecked() || !m_parameterFile->text().trimmed().isEmpty());
}

bool DlgBatch::chooseFile(XpString& path)
{
    return chooseParametersFile(path, false, u"*");
}

void DlgBatch::onChooseFile()
{
    XpString path;
    // Cancelling also drops a file chosen earlier. The file option stays checked, so the start
    // button is disabled until a file is picked.
    if (!chooseFile(path)) {
        m_parameterFile->clear();
        updateControls();
        return;
    }
    BfDevelopmentParameters loaded;
    if (!loadParametersFile(path, loaded)) {
        // Running under this file's name would develop with settings it
        // does not hold.
        showPlMessageBox(kWarningBox, bfFormatString(u"Warnings/Batch/ParameterFileUnreadable", xpGetDisplayPath(path)));
        m_parameterFile->clear();
        m_ownSettings->setChecked(true);
        updateControls();
        return;
    }
    const XpString shown = xpGetDisplayPath(path);
    loaded.SetName(shown);
    // Stored before the field gets its text below, so the field does not name a file whose
    // settings are not yet held here.
    m_fileParameters = loaded;
    if (m_palette) {
        m_palette->setParameters(m_fileParameters);
        m_palette->show();
    }
    m_parameterFile->setText(uiToQString(shown));
    updateControls();
}

// Choosing the file option with an empty field opens the file chooser at once; a file loaded
// earlier is kept and not asked for again.
void DlgBatch::onFileSettings()
{
    if (m_parameterFile->text().isEmpty())
        onChooseFile();
    updateControls();
}

BatchSettings DlgBatch::collectSettings() const
{
    BatchSettings settings;
    settings.files = m_paths;
    settings.versions = m_versions;
    settings.useFileList = true;
    collectOutputAndNames(settings);
    // m_fileParameters may still hold a set from an earlier choice. It is passed on only while the
    // file option is checked and the field names a file.
    settings.useParameterSet = m_fileSettings->isChecked() && !m_parameterFile->text().trimmed().isEmpty();
    if (settings.useParameterSet)
        settings.developmentParameters = m_fileParameters;
    return settings;
}

bool DlgBatch::canStart() const
{
    return !(m_fileSettings->isChecked() && m_parameterFile->text().trimmed().isEmpty());
}

XpString DlgBatch::settingsFolder(bool create) const
{
    return getSettingsFolderPath(create);
}

void DlgBatch::showRunError(const XpString& text)
{
    showPlMessageBox(kWarningBox, text);
}

int32_t DlgBatch::runProgress(DlgProgress& progress)
{
    progress.setKeepOpenAfterCancel(true);
    return DlgBatchBase::runProgress(progress);
}

void DlgBatch::onDestroy()
{
    saveOutputAndNames();
    m_palette.reset();
}

// An empty selection returns 0 without opening a dialog; otherwise the result is that of DoModal.
int32_t runBatch(QWidget* parent, LfConfiguration* configuration, UiProfile* profile,
                 const std::vector<XpSharedPtr<browser::BbUIObjectContents>>& selection,
                 const XpString& outputFolder)
{
    if (selection.empty())
        return 0;
    DlgBatch dialog(parent, configuration, profile);
    for (const XpSharedPtr<browser::BbUIObjectContents>& tile : selection)
        dialog.addContents(tile);
    dialog.setOutputFolder(outputFolder);
    return dialog.DoModal();
}

} // namespace pellora
