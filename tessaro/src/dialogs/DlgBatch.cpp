/*
 * Lets the user set up a batch: a source folder or a given list of files, and each file's own
 * development settings or a stored set. The output and naming controls come from DlgBatchBase. The
 * caller hands in files and folder before the dialog runs; onInitDialog() fills the controls with
 * defaults and lays the remembered states over them. updateControls() keeps the enabled states in
 * step with the choices, collectSettings() turns the controls into a BatchSettings, and
 * onDestroy() stores the states for the next time.
 */
#include "tessaro/dialogs/DlgBatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "framework/BfApplication.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfNotification.h"
#include "framework/BfViewBatch.h"
#include "framework/BfExportParameters.h"
#include "tessaro/dialogs/DlgParametersView.h"
#include "tessaro/dialogs/DlgSaveFile.h"
#include "ui/DlgSelectFolder.h"
#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiString.h"

namespace {

// Null while there is no application object, so callers check the result before use.
BfConfiguration* configuration()
{
    BfApplication* application = bfApplication();
    return application ? application->getConfiguration() : nullptr;
}

int32_t poolCount()
{
    BfConfiguration* settings = configuration();
    return settings ? settings->parameterPoolCount() : 0;
}

QString fileNameOf(const XpString& path)
{
    XpString name;
    XpString extension;
    XpFileOperation::SplitPath(path, nullptr, &name, &extension);
    return uiToQString(xpGetDisplayText(name + extension));
}

} // namespace

DlgBatch::DlgBatch(QWidget* parent)
    : DlgBatchBase(parent, nullptr, DlgProgressIds{})
{
    buildControls();
}

DlgBatch::~DlgBatch() = default;

void DlgBatch::buildControls()
{
    // Source.
    m_sourceFolder = withId(new QRadioButton(uiText(u"Strings/Batch/SourceFolder")), kIdSourceFolder);
    m_sourcePath = withId(new QLineEdit, kIdSourceFolderPath);
    m_browseSource = withId(new QPushButton(uiText(u"Strings/Batch/Browse")), kIdBrowseSource);
    m_subfolders = withId(new QCheckBox(uiText(u"Strings/Batch/Subfolders")), kIdSubfolders);
    m_sourceFiles = withId(new QRadioButton(uiText(u"Strings/Batch/SourceFiles")), kIdSourceFiles);
    m_fileList = withId(new QListWidget, kIdFileList);
    // The list only shows which files were handed in; its rows cannot be selected.
    m_fileList->setSelectionMode(QAbstractItemView::NoSelection);
    // Five lines of text and 8 pixels more: with a font height of 16, 88 pixels.
    m_fileList->setFixedHeight(m_fileList->fontMetrics().height() * 5 + 8);
    // The layout makes this box the parent of both source buttons. Radio buttons exclude each
    // other within one parent, so the source pair and the settings pair, in a box of its own, do
    // not clear one another.
    auto* sourceBox = new QGroupBox(uiText(u"Strings/Batch/Source"));
    auto* source = new QGridLayout(sourceBox);
    source->addWidget(m_sourceFolder, 0, 0, 1, 2);
    source->addWidget(m_sourcePath, 1, 0);
    source->addWidget(m_browseSource, 1, 1);
    source->addWidget(m_subfolders, 2, 0, 1, 2);
    source->addWidget(m_sourceFiles, 3, 0, 1, 2);
    source->addWidget(m_fileList, 4, 0, 1, 2);
    source->setColumnStretch(0, 1);

    // Development settings.
    m_ownSettings = withId(new QRadioButton(uiText(u"Strings/Batch/OwnSettings")), kIdOwnSettings);
    m_storedSettings = withId(new QRadioButton(uiText(u"Strings/Batch/StoredSettings")), kIdStoredSettings);
    m_parameterSet = withId(new QComboBox, kIdParameterSet);
    m_showParameterSet = withId(new QPushButton(uiText(u"Strings/Batch/ShowSettings")), kIdShowParameterSet);
    auto* settingsBox = new QGroupBox(uiText(u"Strings/Batch/Settings"));
    auto* settings = new QGridLayout(settingsBox);
    settings->addWidget(m_ownSettings, 0, 0, 1, 3);
    settings->addWidget(m_storedSettings, 1, 0);
    settings->addWidget(m_parameterSet, 1, 1);
    settings->addWidget(m_showParameterSet, 1, 2);
    settings->setColumnStretch(1, 1);

    // The output and names boxes are the shared dialog's.
    layOut({sourceBox, settingsBox}, m_sourcePath);

    // Whatever changes a choice runs the one method that derives the enabled states.
    for (const uint32_t id : {kIdSourceFolder, kIdSourceFiles, kIdOwnSettings, kIdStoredSettings})
        mapCommand(id, [this] { updateControls(); });
    mapCommand(kIdBrowseSource, [this] { onBrowseSource(); });
    mapCommand(kIdShowParameterSet, [this] { onShowParameterSet(); });
    // Also fires while onInitDialog() clears and fills the box, so updateControls() must cope with
    // a half-filled dialog.
    QObject::connect(m_parameterSet, &QComboBox::currentIndexChanged, this, [this] { updateControls(); });
}

// Keeps the raw files in the order given and drops the rest. Call it before the dialog runs,
// because onInitDialog() copies m_files into the list.
void DlgBatch::setFiles(const std::vector<XpString>& paths)
{
    m_files.clear();
    for (const XpString& path : paths) {
        if (BfDocumentManager::documentKindOf(path) == BfDocument::kKindRaw)
            m_files.push_back(path);
    }
}

XpString DlgBatch::recordFilePath(int32_t type, bool create)
{
    return batchRecordFilePath(getSettingsFolderPath(create), type);
}

// The order matters: fill the lists, set defaults, restore the remembered states, then correct and
// enable. Restoring a combo box by its text needs the entries to be there already.
void DlgBatch::onInitDialog()
{
    // The RAW output is a .VZK file, whatever the sources: named as the
    // save dialog names that output.
    fillOutputTypes(uiToQString(DlgSaveFile::typeName(BfExportParameters::kTypeRaw)));
    m_parameterSet->clear();
    if (BfConfiguration* settings = configuration()) {
        // Entries go in by pool order, so a combo index is also a pool index; collectSettings()
        // and onShowParameterSet() rely on that.
        for (int32_t index = 0; index < settings->parameterPoolCount(); ++index)
            m_parameterSet->addItem(uiToQString(settings->parameterPoolAt(index).GetName()));
    }
    m_fileList->clear();
    for (const XpString& path : m_files)
        m_fileList->addItem(fileNameOf(path));

    m_sourcePath->setText(uiToQString(m_initialFolder));
    destination()->setText(uiToQString(m_initialFolder));

    // Defaults for whatever the restore calls below do not change.
    m_sourceFolder->setChecked(true);
    m_ownSettings->setChecked(true);
    m_parameterSet->setCurrentIndex(m_parameterSet->count() > 0 ? 0 : -1);

    for (const uint32_t id : {kIdSourceFolder, kIdSourceFiles, kIdSubfolders, kIdOwnSettings, kIdStoredSettings})
        m_states.restoreCheck(this, id);
    m_states.restoreComboText(this, kIdParameterSet);
    for (const uint32_t id : {kIdSourceFolderPath, kIdDestination})
        m_states.restoreText(this, id);
    restoreOutputAndNames();

    // The remembered choice may be the stored settings while the pool is now empty. Done after the
    // restore, this falls back to the files' own settings.
    if (m_parameterSet->count() == 0)
        m_ownSettings->setChecked(true);
    updateControls();
}

void DlgBatch::updateControls()
{
    const bool folder = m_sourceFolder->isChecked();
    m_sourcePath->setEnabled(folder);
    m_subfolders->setEnabled(folder);
    m_browseSource->setEnabled(folder);
    m_fileList->setEnabled(m_sourceFiles->isChecked());

    // With an empty pool there is nothing to choose, so the button is disabled.
    m_storedSettings->setEnabled(poolCount() > 0);
    const bool stored = m_storedSettings->isChecked();
    m_parameterSet->setEnabled(stored);
    // Needs a chosen entry as well, since an empty combo box has index -1.
    m_showParameterSet->setEnabled(stored && m_parameterSet->currentIndex() >= 0);
    DlgBatchBase::updateControls();
}

BatchSettings DlgBatch::collectSettings() const
{
    BatchSettings settings;
    // Files and folder are both filled in whichever source is chosen; useFileList tells which one
    // counts.
    settings.files = m_files;
    settings.sourceFolder = uiFromQString(m_sourcePath->text());
    settings.useFileList = m_sourceFiles->isChecked();
    settings.includeSubfolders = m_subfolders->isChecked();
    collectOutputAndNames(settings);
    const int index = m_parameterSet->currentIndex();
    BfConfiguration* pool = configuration();
    // The index is checked against the pool as it is now, not as it was when the box was filled:
    // index 2 passes with three sets but not with two. The test also covers a null pool, so the
    // access below needs no check of its own.
    settings.useParameterSet = m_storedSettings->isChecked() && index >= 0 && pool &&
                               index < pool->parameterPoolCount();
    if (settings.useParameterSet)
        settings.developmentParameters = pool->parameterPoolAt(index);
    return settings;
}

XpString DlgBatch::settingsFolder(bool create) const
{
    return getSettingsFolderPath(create);
}

void DlgBatch::showRunError(const XpString& text)
{
    if (UiApp* app = UiApp::instance())
        app->showMessage(text, bfPromptKindError | bfPromptOk);
}

// Saves the same ids that onInitDialog() restores. A control added to one list must be added to
// the other, or its state is not carried over.
void DlgBatch::onDestroy()
{
    for (const uint32_t id : {kIdSourceFolder, kIdSourceFiles, kIdSubfolders, kIdOwnSettings, kIdStoredSettings})
        m_states.saveCheck(this, id);
    m_states.saveComboText(this, kIdParameterSet);
    for (const uint32_t id : {kIdSourceFolderPath, kIdDestination})
        m_states.saveText(this, id);
    saveOutputAndNames();
}

void DlgBatch::onBrowseSource()
{
    DlgSelectFolder chooser(this);
    if (m_sourcePath->text().isEmpty())
        chooser.setSpecialFolder(XP_FOLDER_PICTURES);
    else
        chooser.setPath(uiFromQString(m_sourcePath->text()));
    // Any result but 1 leaves both paths as they were.
    if (chooser.run() == 1) {
        m_sourcePath->setText(uiToQString(chooser.getPath()));
        // The destination follows the source only while it is empty, so a folder already entered
        // there is not overwritten.
        if (destination()->text().isEmpty())
            destination()->setText(uiToQString(chooser.getPath()));
    }
    updateControls();
}

void DlgBatch::onShowParameterSet()
{
    const int index = m_parameterSet->currentIndex();
    BfConfiguration* pool = configuration();
    // The pool is asked again here, as the set may have gone since the box was filled.
    if (index < 0 || !pool || index >= pool->parameterPoolCount())
        return;
    DlgParametersView view(this);
    view.setParameters(pool->parameterPoolAt(index));
    view.DoModal();
}

int32_t tessaroRunBatch(QWidget* parent, const std::vector<XpString>& selectedFiles, const XpString& currentFolder)
{
    DlgBatch dialog(parent);
    // Both setters come before DoModal(), whose start reads what they store.
    dialog.setFiles(selectedFiles);
    dialog.setOutputFolder(currentFolder);
    return dialog.DoModal();
}
