/*
 * Lets the user set up a batch that writes files as RAW, JPEG or TIFF, and runs it. The controls
 * hold the choices and m_records the export parameters per output type; collectSettings turns both
 * into one BatchSettings, which onOK hands to the batch view's prepare and then start before it
 * shows the progress window. onInitDialog fills the controls and lays the stored states over the
 * defaults; onDestroy stores them again. What is enabled, and the summary, is derived from the
 * controls in updateControls. A parameter set is known by its position in the combo box, which has
 * to match its position in the configuration's pool.
 */
#include "tessaro/DlgBatch.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "framework/BfApplication.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationCode.h"
#include "framework/BfViewBatch.h"
#include "framework/BfViewProgress.h"
#include "tessaro/DlgParametersView.h"
#include "tessaro/DlgProgress.h"
#include "ui/BatchOutputRecords.h"
#include "ui/DlgBatchDetail.h"
#include "ui/DlgSelectFolder.h"
#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiString.h"

namespace {

// A RAW output is one write per file, with no development to wait for.
constexpr BfProgressStep kRawOutputSteps[] = {{bfOperationDocumentWrite, bfNotificationDocumentWritten, 1.0}};

// Null while there is no application object, so callers test the result. It is fetched anew for
// each use rather than kept in the dialog.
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

// The file's name without its folder, for display only: the batch itself works with the full paths
// in m_files.
QString fileNameOf(const XpString& path)
{
    XpString name;
    XpString extension;
    XpFileOperation::SplitPath(path, nullptr, &name, &extension);
    return uiToQString(xpGetDisplayText(name + extension));
}

// Gives the control its id and returns the same pointer, so that a control can be created,
// numbered and stored in one expression. Command mapping and the saving of states go by these ids.
template <class Widget>
Widget* withId(Widget* widget, uint32_t id)
{
    uiSetId(widget, id);
    return widget;
}

} // namespace

DlgBatch::DlgBatch(QWidget* parent)
    : UiDialog(parent), m_states(kTemplateId), m_batch(bfCreateView<BfViewBatch>())
{
    setWindowTitle(uiText(u"Strings/Batch/Title"));
    buildControls();
}

// The view created in the constructor is given up through detach; it is not deleted here.
DlgBatch::~DlgBatch()
{
    m_batch->detach();
}

// Controls are created without a parent and get one when their layout takes them in. Radio buttons
// exclude each other among the children of one parent, so the source, settings and name pairs stay
// independent only because each pair sits in its own group box; in a common parent, choosing the
// file list would uncheck the own settings.
void DlgBatch::buildControls()
{
    // Source.
    m_sourceFolder = withId(new QRadioButton(uiText(u"Strings/Batch/SourceFolder")), kIdSourceFolder);
    m_sourcePath = withId(new QLineEdit, kIdSourceFolderPath);
    m_browseSource = withId(new QPushButton(uiText(u"Strings/Batch/Browse")), kIdBrowseSource);
    m_subfolders = withId(new QCheckBox(uiText(u"Strings/Batch/Subfolders")), kIdSubfolders);
    m_sourceFiles = withId(new QRadioButton(uiText(u"Strings/Batch/SourceFiles")), kIdSourceFiles);
    m_fileList = withId(new QListWidget, kIdFileList);
    // The list only shows what will be processed; nothing can be picked out of it, and the batch
    // reads m_files.
    m_fileList->setSelectionMode(QAbstractItemView::NoSelection);
    // Room for five lines of text plus 8 pixels: a font height of 16 gives 5 * 16 + 8 = 88.
    m_fileList->setFixedHeight(m_fileList->fontMetrics().height() * 5 + 8);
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

    // Output.
    m_outputType = withId(new QComboBox, kIdOutputType);
    m_outputDetails = withId(new QPushButton(uiText(u"Strings/Batch/Details")), kIdOutputDetails);
    m_summary = withId(new QLabel, kIdSummary);
    m_destination = withId(new QLineEdit, kIdDestination);
    m_browseDestination = withId(new QPushButton(uiText(u"Strings/Batch/Browse")), kIdBrowseDestination);
    auto* outputBox = new QGroupBox(uiText(u"Strings/Batch/Output"));
    auto* output = new QGridLayout(outputBox);
    output->addWidget(new QLabel(uiText(u"Strings/Batch/OutputType")), 0, 0);
    output->addWidget(m_outputType, 0, 1);
    output->addWidget(m_outputDetails, 0, 2);
    output->addWidget(m_summary, 1, 1, 1, 2);
    output->addWidget(new QLabel(uiText(u"Strings/Batch/Destination")), 2, 0);
    output->addWidget(m_destination, 2, 1);
    output->addWidget(m_browseDestination, 2, 2);
    output->setColumnStretch(1, 1);

    // Names.
    m_keepNames = withId(new QRadioButton(uiText(u"Strings/Batch/KeepNames")), kIdKeepNames);
    m_numberedNames = withId(new QRadioButton(uiText(u"Strings/Batch/NumberedNames")), kIdNumberedNames);
    m_namePrefix = withId(new QLineEdit, kIdNamePrefix);
    // A character typed into a full box is refused where it was typed and
    // the caret stays; a longer text pasted or restored is cut to its start.
    m_namePrefix->setMaxLength(kMaxPrefixLength);
    auto* namesBox = new QGroupBox(uiText(u"Strings/Batch/Names"));
    auto* names = new QGridLayout(namesBox);
    names->addWidget(m_keepNames, 0, 0, 1, 2);
    names->addWidget(m_numberedNames, 1, 0);
    names->addWidget(m_namePrefix, 1, 1);
    names->setColumnStretch(1, 1);

    auto* start = withId(new QPushButton(uiText(u"Strings/Batch/Start")), uiIdOk);
    start->setDefault(true);
    auto* close = withId(new QPushButton(uiText(u"Strings/Button/Close")), uiIdCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sourceBox);
    layout->addWidget(settingsBox);
    layout->addWidget(outputBox);
    layout->addWidget(namesBox);
    layout->addLayout(buttons);
    // The dialog is fixed to the size its layout asks for and cannot be dragged wider, so this
    // minimum of 48 average characters is what gives the path boxes their room.
    m_sourcePath->setMinimumWidth(m_sourcePath->fontMetrics().averageCharWidth() * 48);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // These radio buttons switch other controls on or off. The subfolder box is left out because
    // nothing else depends on it.
    for (const uint32_t id : {kIdSourceFolder, kIdSourceFiles, kIdOwnSettings, kIdStoredSettings, kIdKeepNames,
                              kIdNumberedNames})
        mapCommand(id, [this] { updateControls(); });
    mapCommand(kIdBrowseSource, [this] { onBrowseSource(); });
    mapCommand(kIdBrowseDestination, [this] { onBrowseDestination(); });
    mapCommand(kIdOutputDetails, [this] { onOutputDetails(); });
    mapCommand(kIdShowParameterSet, [this] { onShowParameterSet(); });
    // Clearing the box reports index -1, which is skipped. Adding the first entry to the empty box
    // reports index 0, so updateControls already runs while onInitDialog is still filling the
    // dialog and has to cope with controls not yet set.
    QObject::connect(m_outputType, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            updateControls();
    });
    QObject::connect(m_parameterSet, &QComboBox::currentIndexChanged, this, [this] { updateControls(); });
}

// Replaces the list with the paths whose kind is RAW, in the order given; others are dropped
// without a message and duplicates stay. It has to come before the dialog opens, as the visible
// list is filled from m_files only in onInitDialog.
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

// The type is the chosen entry's item data, not its row, so the entries may be reordered. Without
// a choice it is 0; callers check the range before they use it as an index into m_records.
int32_t DlgBatch::outputType() const
{
    const int index = m_outputType->currentIndex();
    return index < 0 ? 0 : m_outputType->itemData(index).toInt();
}

// The order matters: the combo boxes are filled first, since a choice restored by its text needs
// its entry there, then the defaults are set, and the stored states come last so that they win
// over the defaults.
void DlgBatch::onInitDialog()
{
    m_outputType->clear();
    m_outputType->addItem(uiText(u"Strings/FileFilter/Qm2/Type"), BfExportParameters::kTypeRaw);
    m_outputType->addItem(uiText(u"Strings/FileFilter/Jpeg/Type"), BfExportParameters::kTypeJpeg);
    m_outputType->addItem(uiText(u"Strings/FileFilter/Tiff/Type"), BfExportParameters::kTypeTiff);
    m_parameterSet->clear();
    if (BfConfiguration* settings = configuration()) {
        for (int32_t index = 0; index < settings->parameterPoolCount(); ++index)
            m_parameterSet->addItem(uiToQString(settings->parameterPoolAt(index).GetName()));
    }
    m_fileList->clear();
    for (const XpString& path : m_files)
        m_fileList->addItem(fileNameOf(path));

    // Source and destination start from the same folder; the texts restored below may replace
    // either.
    m_sourcePath->setText(uiToQString(m_initialFolder));
    m_destination->setText(uiToQString(m_initialFolder));

    m_sourceFolder->setChecked(true);
    m_ownSettings->setChecked(true);
    m_keepNames->setChecked(true);
    m_outputType->setCurrentIndex(0);
    m_parameterSet->setCurrentIndex(m_parameterSet->count() > 0 ? 0 : -1);

    for (const uint32_t id : {kIdSourceFolder, kIdSourceFiles, kIdSubfolders, kIdOwnSettings, kIdStoredSettings,
                              kIdKeepNames, kIdNumberedNames})
        m_states.restoreCheck(this, id);
    for (const uint32_t id : {kIdOutputType, kIdParameterSet})
        m_states.restoreComboText(this, id);
    for (const uint32_t id : {kIdNamePrefix, kIdSourceFolderPath, kIdDestination})
        m_states.restoreText(this, id);

    // Missing or unreadable records keep their defaults, silently.
    readBatchRecords(getSettingsFolderPath(false), m_records);

    // A restored choice of stored settings means nothing without a parameter set, so it falls back
    // to the files' own settings; checking this button unchecks the other.
    if (m_parameterSet->count() == 0)
        m_ownSettings->setChecked(true);
    updateControls();
}

// Derives every state anew from the controls instead of tracking changes, so it can be called at
// any time and as often as needed.
void DlgBatch::updateControls()
{
    const bool folder = m_sourceFolder->isChecked();
    m_sourcePath->setEnabled(folder);
    m_subfolders->setEnabled(folder);
    m_browseSource->setEnabled(folder);
    m_fileList->setEnabled(m_sourceFiles->isChecked());

    m_storedSettings->setEnabled(poolCount() > 0);
    const bool stored = m_storedSettings->isChecked();
    m_parameterSet->setEnabled(stored);
    // Showing a set needs one selected as well, which fails while the pool is empty.
    m_showParameterSet->setEnabled(stored && m_parameterSet->currentIndex() >= 0);

    m_namePrefix->setEnabled(m_numberedNames->isChecked());

    if (m_outputType->currentIndex() < 0) {
        m_summary->clear();
        return;
    }
    const int32_t type = outputType();
    // The clamp keeps the index within 0 to 3 whatever the item data holds: a type of 5 would read
    // record 3.
    const BfExportParameters& chosen = m_records[size_t(std::clamp(type, 0, 3))];
    const XpString summary = batchOutputSummary(type, chosen);
    m_outputDetails->setEnabled(type == BfExportParameters::kTypeJpeg || type == BfExportParameters::kTypeTiff);
    m_summary->setText(uiToQString(summary));
}

BatchSettings DlgBatch::collectSettings() const
{
    BatchSettings settings;
    settings.files = m_files;
    settings.sourceFolder = uiFromQString(m_sourcePath->text());
    settings.destinationFolder = uiFromQString(m_destination->text());
    settings.useFileList = m_sourceFiles->isChecked();
    settings.includeSubfolders = m_subfolders->isChecked();
    const int32_t type = outputType();
    // A type outside the range leaves the export parameters as BatchSettings creates them.
    if (type >= BfExportParameters::kTypeRaw && type <= BfExportParameters::kTypeTiff)
        settings.exportParameters = m_records[size_t(type)];
    const int index = m_parameterSet->currentIndex();
    BfConfiguration* pool = configuration();
    // The combo box was filled when the dialog opened, so its index is checked against the pool as
    // it is now. With index 2 and only two sets left, 2 < 2 fails and the batch runs without a
    // parameter set.
    settings.useParameterSet = m_storedSettings->isChecked() && index >= 0 && pool &&
                               index < pool->parameterPoolCount();
    if (settings.useParameterSet)
        settings.developmentParameters = pool->parameterPoolAt(index);
    settings.numberedNames = m_numberedNames->isChecked();
    settings.namePrefix = uiFromQString(m_namePrefix->text());
    return settings;
}

// Nothing here closes the dialog: after a batch, or a refusal, it stays open with its choices for
// another start.
void DlgBatch::onOK()
{
    const int32_t type = outputType();
    if (type < BfExportParameters::kTypeRaw || type > BfExportParameters::kTypeTiff)
        return;
    BatchSettings settings = collectSettings();
    // The view has told the user why it refused.
    if (m_batch->prepare(settings) != XP_OK)
        return;

    // The progress window gets its count and steps before start is called, so they are in place
    // when the work begins.
    DlgProgress progress(this);
    progress.setMessageKey(u"Messages/Batch");
    progress.setShowMessages(true);
    progress.setOperationCode(bfOperationDocumentWrite);
    progress.setItemCount(static_cast<int32_t>(settings.files.size()));
    progress.setKeepOpen(true);
    // Other output types keep the steps the progress window has by itself. The count passed must
    // match the entries of kRawOutputSteps.
    if (type == BfExportParameters::kTypeRaw)
        progress.setSteps(kRawOutputSteps, 1);
    const XpResult started = m_batch->start(settings);
    // Unlike a refusal by prepare, a failed start is reported here, and the progress window is
    // never run.
    if (started != XP_OK) {
        if (UiApp* app = UiApp::instance())
            app->showMessage(bfGetErrorString(started), bfPromptKindError | bfPromptOk);
        return;
    }
    runProgress(progress);
}

// Modal, so onOK gets control back only once the progress window has closed.
int32_t DlgBatch::runProgress(DlgProgress& progress)
{
    return progress.DoModal();
}

// Saves the ids that onInitDialog restores; a control added to one of the lists belongs in the
// other too. The states and records are stored whether or not a batch was run.
void DlgBatch::onDestroy()
{
    for (const uint32_t id : {kIdSourceFolder, kIdSourceFiles, kIdSubfolders, kIdOwnSettings, kIdStoredSettings,
                              kIdKeepNames, kIdNumberedNames})
        m_states.saveCheck(this, id);
    for (const uint32_t id : {kIdOutputType, kIdParameterSet})
        m_states.saveComboText(this, id);
    for (const uint32_t id : {kIdNamePrefix, kIdSourceFolderPath, kIdDestination})
        m_states.saveText(this, id);

    // A record that cannot be written only costs the next batch its
    // starting point.
    writeBatchRecords(getSettingsFolderPath(true), m_records);
}

void DlgBatch::onBrowseSource()
{
    DlgSelectFolder chooser(this);
    if (m_sourcePath->text().isEmpty())
        chooser.setSpecialFolder(XP_FOLDER_PICTURES);
    else
        chooser.setPath(uiFromQString(m_sourcePath->text()));
    if (chooser.run() == 1) {
        m_sourcePath->setText(uiToQString(chooser.getPath()));
        // The chosen source serves as destination only while none is entered; a destination
        // already there is kept.
        if (m_destination->text().isEmpty())
            m_destination->setText(uiToQString(chooser.getPath()));
    }
    updateControls();
}

void DlgBatch::onBrowseDestination()
{
    DlgSelectFolder chooser(this);
    // Only the destination may be a folder created on the spot, as the source has to hold files
    // already.
    chooser.allowNewFolder(true);
    if (m_destination->text().isEmpty())
        chooser.setSpecialFolder(XP_FOLDER_PICTURES);
    else
        chooser.setPath(uiFromQString(m_destination->text()));
    if (chooser.run() == 1)
        m_destination->setText(uiToQString(chooser.getPath()));
    updateControls();
}

void DlgBatch::onOutputDetails()
{
    const int32_t type = outputType();
    if (type < BfExportParameters::kTypeRaw || type > BfExportParameters::kTypeTiff)
        return;
    DlgBatchDetail details(this);
    details.setParameters(m_records[size_t(type)]);
    // The record is replaced only on OK, so leaving the details any other way keeps the previous
    // parameters.
    if (details.doModal() != uiIdOk)
        return;
    m_records[size_t(type)] = details.parameters();
    // Brings the summary in line with the changed record.
    updateControls();
}

void DlgBatch::onShowParameterSet()
{
    const int index = m_parameterSet->currentIndex();
    BfConfiguration* pool = configuration();
    // The same check against the present pool as in collectSettings, since the combo box may be
    // older than the pool.
    if (index < 0 || !pool || index >= pool->parameterPoolCount())
        return;
    DlgParametersView view(this);
    view.setParameters(pool->parameterPoolAt(index));
    view.DoModal();
}

// Files and folder are handed over before DoModal because the controls are filled when the dialog
// opens. The call returns after the dialog has closed, with its result.
int32_t tessaroRunBatch(QWidget* parent, const std::vector<XpString>& selectedFiles, const XpString& currentFolder)
{
    DlgBatch dialog(parent);
    dialog.setFiles(selectedFiles);
    dialog.setOutputFolder(currentFolder);
    return dialog.DoModal();
}
