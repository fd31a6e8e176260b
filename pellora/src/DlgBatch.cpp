/*
 * Collects RAW files with their version numbers, lets the user choose how they are developed,
 * written and named, and hands the result to the batch view as one BatchSettings. Files and folder
 * must be supplied before the dialog opens. From then on updateControls derives enabled states and
 * the summary from the controls, and the handlers call it after a change. m_records holds an
 * export record per output type, indexed by the type value; the detail dialog, the summary and the
 * collected settings share it, and it is loaded in onInitDialog and stored in onDestroy. The text
 * of the parameter file box decides whether m_fileParameters counts.
 */
#include "pellora/DlgBatch.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/XpIniElement.h"
#include "base/XpSystem.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "framework/BfApplication.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfNotificationCode.h"
#include "framework/BfViewBatch.h"
#include "framework/BfViewProgress.h"
#include "pellora/DlgProgress.h"
#include "pellora/PelloraWinApp.h"
#include "pellora/PlLaunchers.h"
#include "pellora/PlMessageBoxHost.h"
#include "pellora/PlPalettes.h"
#include "ui/DlgBatchDetail.h"
#include "ui/DlgSelectFolder.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiString.h"

namespace pellora {

namespace {

// A RAW output is one write per file, with no development to wait for.
constexpr BfProgressStep kRawOutputSteps[] = {{bfOperationDocumentWrite, bfNotificationDocumentWritten, 1.0}};

// Hands back the widget with its own type, so a control can be created, numbered and stored in one
// expression. The number is what mapCommand, control and the saved states use to reach it.
template <class Widget>
Widget* withId(Widget* widget, uint32_t id)
{
    uiSetId(widget, id);
    return widget;
}

// The development settings a file holds; false when it holds none that can
// be read.
bool loadParametersFile(const XpString& path, BfDevelopmentParameters& parameters)
{
    XpIniDict* dict = XpIniDict::Create();
    if (!dict)
        return false;
    // Loading goes into a local set, so a file that fails halfway leaves the caller's parameters
    // as they were.
    BfDevelopmentParameters loaded;
    const bool ok = dict->Load(path.GetString()) == XP_OK && loaded.Load(*dict) == XP_OK;
    // The dictionary is released on success and on failure alike, which is why the result is kept
    // in ok first.
    XpIniDict::Release(dict);
    if (ok)
        parameters = loaded;
    return ok;
}

} // namespace

DlgBatch::DlgBatch(QWidget* parent, LfConfiguration* configuration, UiProfile* profile)
    : UiDialog(parent), m_configuration(configuration), m_profile(profile), m_states(kTemplateId, profile),
      m_batch(bfCreateView<BfViewBatch>())
{
    setWindowTitle(uiText(u"Strings/Batch/Title"));

    // Development settings.
    m_ownSettings = withId(new QRadioButton(uiText(u"Strings/Batch/OwnSettings")), kIdOwnSettings);
    m_fileSettings = withId(new QRadioButton(uiText(u"Strings/Batch/FileSettings")), kIdFileSettings);
    m_parameterFile = withId(new QLineEdit, kIdParameterFile);
    // Only code fills this box. Its text doubles as the sign that a parameter set was loaded, so
    // free typing would break that link.
    m_parameterFile->setReadOnly(true);
    m_chooseFile = withId(new QPushButton(uiText(u"Strings/Batch/Browse")), kIdChooseFile);
    m_showPalette = withId(new QPushButton(uiText(u"Strings/Batch/ShowSettings")), kIdShowPalette);
    // Qt makes radio buttons with the same parent exclusive. Keeping each pair in its own group
    // box lets the settings choice and the naming choice stand independently.
    auto* settingsBox = new QGroupBox(uiText(u"Strings/Batch/Settings"));
    auto* settings = new QGridLayout(settingsBox);
    settings->addWidget(m_ownSettings, 0, 0, 1, 3);
    settings->addWidget(m_fileSettings, 1, 0, 1, 3);
    settings->addWidget(m_parameterFile, 2, 0);
    settings->addWidget(m_chooseFile, 2, 1);
    settings->addWidget(m_showPalette, 2, 2);
    settings->setColumnStretch(0, 1);

    // Output.
    m_outputType = withId(new QComboBox, kIdOutputType);
    m_outputDetails = withId(new QPushButton(uiText(u"Strings/Batch/Details")), kIdOutputDetails);
    m_summary = withId(new QLabel, kIdSummary);
    m_destination = withId(new QLineEdit, kIdDestination);
    m_destination->setMaxLength(kMaxFolderLength);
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
    m_nameText = withId(new QLineEdit, kIdNameText);
    // A character typed into a full box is refused where it was typed and
    // the caret stays; a longer text pasted or restored is cut to its start.
    m_nameText->setMaxLength(kMaxNameLength);
    auto* namesBox = new QGroupBox(uiText(u"Strings/Batch/Names"));
    auto* names = new QGridLayout(namesBox);
    names->addWidget(m_keepNames, 0, 0, 1, 2);
    names->addWidget(m_numberedNames, 1, 0);
    names->addWidget(m_nameText, 1, 1);
    names->setColumnStretch(1, 1);

    // The start button carries uiIdOk, the id under which updateControls looks it up to enable or
    // disable it.
    auto* start = withId(new QPushButton(uiText(u"Strings/Batch/Start")), uiIdOk);
    start->setDefault(true);
    auto* close = withId(new QPushButton(uiText(u"Strings/Button/Close")), uiIdCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(settingsBox);
    layout->addWidget(outputBox);
    layout->addWidget(namesBox);
    layout->addLayout(buttons);
    // With SetFixedSize the dialog keeps the size its layout asks for and cannot be widened by
    // hand, so this minimum of 48 average characters is what gives a long path its room.
    m_destination->setMinimumWidth(m_destination->fontMetrics().averageCharWidth() * 48);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // These choices only need a refresh. kIdFileSettings has a handler of its own because
    // selecting it may first have to ask for a file.
    for (const uint32_t id : {kIdOwnSettings, kIdKeepNames, kIdNumberedNames})
        mapCommand(id, [this] { updateControls(); });
    mapCommand(kIdFileSettings, [this] { onFileSettings(); });
    mapCommand(kIdChooseFile, [this] { onChooseFile(); });
    mapCommand(kIdShowPalette, [this] {
        // The palette exists only between onInitDialog and onDestroy.
        if (m_palette)
            m_palette->setVisible(!m_palette->isVisible());
    });
    mapCommand(kIdBrowseDestination, [this] { onBrowseDestination(); });
    mapCommand(kIdOutputDetails, [this] { onOutputDetails(); });
    // Qt reports index -1 when the list loses its selection, for instance on clear; there is no
    // type to show then.
    QObject::connect(m_outputType, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            updateControls();
    });
    QObject::connect(m_parameterFile, &QLineEdit::textChanged, this, [this] { updateControls(); });
}

// onDestroy has normally dropped the palette already, and resetting an empty pointer does nothing.
// The reset here covers a dialog that goes away without that call.
DlgBatch::~DlgBatch()
{
    m_palette.reset();
    m_batch->detach();
}

void DlgBatch::addContents(const XpSharedPtr<browser::BbUIObjectContents>& tile)
{
    if (!tile || !tile->getContents())
        return;
    addPath(tile->getContents()->getPath(), tile->getVersionIndex());
}

// Files that are not RAW are dropped without a message, so three paths with one of another kind
// leave two entries. m_paths and m_versions are parallel: an entry must be added to both or
// neither, since index i in one belongs to index i in the other.
void DlgBatch::addPath(const XpString& path, int32_t version)
{
    if (BfDocumentManager::documentKindOf(path) != BfDocumentManager::kRaw)
        return;
    m_paths.push_back(path);
    m_versions.push_back(version);
}

// The type is the item's data, not its position in the list. With nothing selected the result is
// 0, and callers check or clamp the value before using it as an index.
int32_t DlgBatch::outputType() const
{
    const int index = m_outputType->currentIndex();
    return index < 0 ? 0 : m_outputType->itemData(index).toInt();
}

void DlgBatch::onInitDialog()
{
    m_outputType->clear();
    m_outputType->addItem(uiText(u"Strings/FileFilter/Vzk2/Type"), BfExportParameters::kTypeRaw);
    m_outputType->addItem(uiText(u"Strings/FileFilter/Jpeg/Type"), BfExportParameters::kTypeJpeg);
    m_outputType->addItem(uiText(u"Strings/FileFilter/Tiff/Type"), BfExportParameters::kTypeTiff);

    // With versions shown, each tile names its own settings.
    m_fileSettings->setEnabled(!(m_configuration && m_configuration->showVersion().get()));
    // The box takes the folder at this point only, so runBatch sets it before DoModal.
    m_destination->setText(uiToQString(m_outputFolder));

    // Defaults go in first and the stored states are applied over them. The settings source is not
    // among the stored states, so each opening starts with the files' own settings and no
    // parameter file.
    m_ownSettings->setChecked(true);
    m_outputType->setCurrentIndex(0);
    m_keepNames->setChecked(true);
    for (const uint32_t id : {kIdKeepNames, kIdNumberedNames})
        m_states.restoreCheck(this, id);
    m_states.restoreComboText(this, kIdOutputType);
    m_states.restoreText(this, kIdNameText);

    // Missing or unreadable records keep their defaults, silently.
    readBatchRecords(getSettingsFolderPath(false), m_records);

    m_palette = std::make_unique<DlgParametersView>(
        this, m_profile, m_configuration ? &m_configuration->paletteDevelopmentInfo() : nullptr);
    m_parameterFile->clear();
    updateControls();
}

// Keeps no state of its own and can be called repeatedly. It also runs while onInitDialog is still
// filling the type list, before the palette exists, hence the test of m_palette.
void DlgBatch::updateControls()
{
    const bool fromFile = m_fileSettings->isChecked();
    m_parameterFile->setEnabled(fromFile);
    m_showPalette->setEnabled(fromFile);
    m_chooseFile->setEnabled(fromFile);
    // The button that toggles the palette is disabled with own settings, so an open palette has to
    // be closed here.
    if (!fromFile && m_palette && m_palette->isVisible())
        m_palette->hide();

    const int32_t type = outputType();
    m_outputDetails->setEnabled(type == BfExportParameters::kTypeJpeg || type == BfExportParameters::kTypeTiff);
    // The clamp keeps the index within 0 to 3 even for an unexpected type: a value of 7 would read
    // record 3.
    m_summary->setText(uiToQString(batchOutputSummary(type, m_records[size_t(std::clamp(type, 0, 3))])));
    m_nameText->setEnabled(m_numberedNames->isChecked());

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
    // Cancelling also gives up a file chosen earlier. File settings stay selected, so the start
    // button is disabled until a file is picked or own settings are chosen. The old
    // m_fileParameters remain but are ignored while the box is empty.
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
    // The name is set before the copy, so the palette and the batch both receive the set under the
    // path shown to the user.
    loaded.SetName(shown);
    m_fileParameters = loaded;
    if (m_palette) {
        m_palette->setParameters(m_fileParameters);
        m_palette->show();
    }
    m_parameterFile->setText(uiToQString(shown));
    // Setting a changed text already triggers a refresh through textChanged, but choosing the same
    // file again changes no text and sends no signal.
    updateControls();
}

void DlgBatch::onFileSettings()
{
    // The chooser opens only when no file is held, so switching to own settings and back keeps the
    // earlier choice.
    if (m_parameterFile->text().isEmpty())
        onChooseFile();
    updateControls();
}

void DlgBatch::onBrowseDestination()
{
    DlgSelectFolder chooser(this);
    chooser.allowNewFolder(true);
    if (m_destination->text().isEmpty())
        chooser.setSpecialFolder(XP_FOLDER_PICTURES);
    else
        chooser.setPath(uiFromQString(m_destination->text()));
    // On cancel the typed folder stays untouched.
    if (chooser.run() == 1) {
        m_destination->setText(uiToQString(chooser.getPath()));
        updateControls();
    }
}

void DlgBatch::onOutputDetails()
{
    const int32_t type = outputType();
    // The type is used as an index into m_records below, so anything outside the raw to TIFF range
    // must stop here.
    if (type < BfExportParameters::kTypeRaw || type > BfExportParameters::kTypeTiff)
        return;
    DlgBatchDetail details(this);
    details.setParameters(m_records[size_t(type)]);
    // Changes reach the shared record only on OK; the summary is then rebuilt from it.
    if (details.doModal() != uiIdOk)
        return;
    m_records[size_t(type)] = details.parameters();
    updateControls();
}

// Takes a snapshot of the controls, so later changes in the dialog do not reach a batch already
// collected. For a type outside the known range the export parameters stay at their defaults, a
// case onOK has ruled out beforehand.
BatchSettings DlgBatch::collectSettings() const
{
    BatchSettings settings;
    settings.files = m_paths;
    settings.versions = m_versions;
    settings.useFileList = true;
    settings.destinationFolder = uiFromQString(m_destination->text());
    const int32_t type = outputType();
    if (type >= BfExportParameters::kTypeRaw && type <= BfExportParameters::kTypeTiff)
        settings.exportParameters = m_records[size_t(type)];
    settings.useParameterSet = m_fileSettings->isChecked() && !m_parameterFile->text().trimmed().isEmpty();
    if (settings.useParameterSet)
        settings.developmentParameters = m_fileParameters;
    settings.numberedNames = m_numberedNames->isChecked();
    // The text is passed on even when names are kept; numberedNames tells which naming applies.
    settings.namePrefix = uiFromQString(m_nameText->text());
    return settings;
}

// Checks the input, lets the view prepare, then starts the batch and shows its progress. Nothing
// here closes the dialog, so another batch can follow with the same files.
void DlgBatch::onOK()
{
    const int32_t type = outputType();
    if (type < BfExportParameters::kTypeRaw || type > BfExportParameters::kTypeTiff)
        return;
    if (m_fileSettings->isChecked() && m_parameterFile->text().trimmed().isEmpty())
        return;
    BatchSettings settings = collectSettings();
    // The view has told the user why it refused.
    if (m_batch->prepare(settings) != XP_OK)
        return;

    // The progress dialog is set up completely before the batch starts. If the start fails it is
    // discarded unshown and the user sees only the error.
    DlgProgress progress(this, kDlgProgressIds);
    progress.setMessageKey(u"Messages/Batch");
    progress.setShowMessages(true);
    progress.setOperationCode(bfOperationDocumentWrite);
    progress.setItemCount(static_cast<int32_t>(settings.files.size()));
    progress.setKeepOpen(true);
    if (type == BfExportParameters::kTypeRaw)
        progress.setSteps(kRawOutputSteps, 1);
    const XpResult started = m_batch->start(settings);
    if (started != XP_OK) {
        showPlMessageBox(kWarningBox, bfGetErrorString(started));
        return;
    }
    runProgress(progress);
}

int32_t DlgBatch::runProgress(DlgProgress& progress)
{
    return progress.DoModal();
}

// Counterpart of onInitDialog: the ids saved here must match those restored there. It saves
// whether or not a batch was run, and leaves out the destination and the settings source.
void DlgBatch::onDestroy()
{
    for (const uint32_t id : {kIdKeepNames, kIdNumberedNames})
        m_states.saveCheck(this, id);
    m_states.saveComboText(this, kIdOutputType);
    m_states.saveText(this, kIdNameText);

    // A record that cannot be written only costs the next batch its
    // starting point.
    writeBatchRecords(getSettingsFolderPath(true), m_records);
    m_palette.reset();
}

// Returns 0 for an empty selection without building the dialog; otherwise the result is that of
// DoModal. Tiles and folder go in before DoModal.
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
