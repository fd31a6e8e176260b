/*
 * Holds the half of a batch dialog that does not depend on where the files come from: output type,
 * destination, names and the run itself. A derived dialog adds its own boxes with layOut, fills
 * the type list and then restores the stored choices, which need that list. The records, one per
 * output type, are the shared state: the details dialog edits them, the summary shows them and the
 * collected settings take the chosen one. Starting checks and collects the settings, has the batch
 * view prepare them, and only then sets up the progress dialog and starts the view.
 */
#include "ui/DlgBatchBase.h"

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

#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "framework/BfApplication.h"
#include "framework/BfNotificationCode.h"
#include "framework/BfViewBatch.h"
#include "framework/BfViewProgress.h"
#include "ui/DlgBatchDetail.h"
#include "ui/DlgSelectFolder.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiString.h"

namespace {

// A RAW output is one write per file, with no development to wait for.
constexpr BfProgressStep kRawOutputSteps[] = {{bfOperationDocumentWrite, bfNotificationDocumentWritten, 1.0}};

bool isOutputType(int32_t type)
{
    return type >= BfExportParameters::kTypeRaw && type <= BfExportParameters::kTypeTiff;
}

} // namespace

// Builds the two boxes but puts them in no window layout and leaves the type list empty; layOut
// and fillOutputTypes have to follow.
DlgBatchBase::DlgBatchBase(QWidget* parent, UiProfile* profile, const DlgProgressIds& progressIds)
    : UiDialog(parent), m_states(kTemplateId, profile), m_progressIds(progressIds),
      m_batch(bfCreateView<BfViewBatch>())
{
    setWindowTitle(uiText(u"Strings/Batch/Title"));

    // Output.
    m_outputType = withId(new QComboBox, kIdOutputType);
    m_outputDetails = withId(new QPushButton(uiText(u"Strings/Batch/Details")), kIdOutputDetails);
    m_summary = withId(new QLabel, kIdSummary);
    m_destination = withId(new QLineEdit, kIdDestination);
    m_browseDestination = withId(new QPushButton(uiText(u"Strings/Batch/Browse")), kIdBrowseDestination);
    m_outputBox = new QGroupBox(uiText(u"Strings/Batch/Output"));
    auto* output = new QGridLayout(m_outputBox);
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
    m_namesBox = new QGroupBox(uiText(u"Strings/Batch/Names"));
    auto* names = new QGridLayout(m_namesBox);
    names->addWidget(m_keepNames, 0, 0, 1, 2);
    names->addWidget(m_numberedNames, 1, 0);
    names->addWidget(m_nameText, 1, 1);
    names->setColumnStretch(1, 1);

    for (const uint32_t id : {kIdKeepNames, kIdNumberedNames})
        mapCommand(id, [this] { updateControls(); });
    mapCommand(kIdBrowseDestination, [this] { onBrowseDestination(); });
    mapCommand(kIdOutputDetails, [this] { onOutputDetails(); });
    // Clearing the list reports index -1, which is passed over. The first item added to an empty
    // list becomes current, so filling it already calls updateControls, which needs the controls
    // built above.
    QObject::connect(m_outputType, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            updateControls();
    });
}

DlgBatchBase::~DlgBatchBase()
{
    // Pairs with bfCreateView in the constructor. This body runs before the members are destroyed,
    // so they still exist while the view is detached.
    m_batch->detach();
}

void DlgBatchBase::layOut(std::initializer_list<QWidget*> ownBoxes, QLineEdit* widest)
{
    auto* start = withId(new QPushButton(uiText(u"Strings/Batch/Start")), uiIdOk);
    start->setDefault(true);
    auto* close = withId(new QPushButton(uiText(u"Strings/Button/Close")), uiIdCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    for (QWidget* box : ownBoxes)
        layout->addWidget(box);
    layout->addWidget(m_outputBox);
    layout->addWidget(m_namesBox);
    layout->addLayout(buttons);
    // Room for about 48 average characters: at 7 pixels each the field is at least 336 wide, and
    // the fixed-size layout below makes the whole dialog follow.
    widest->setMinimumWidth(widest->fontMetrics().averageCharWidth() * 48);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void DlgBatchBase::fillOutputTypes(const char16_t* rawTypeKey)
{
    fillOutputTypes(uiText(rawTypeKey));
}

// outputType reads the type from the item data, so positions carry no meaning except the first:
// restoreOutputAndNames falls back on it, and it must stay RAW. The item texts are what gets
// stored, so a changed wording no longer matches an older choice.
void DlgBatchBase::fillOutputTypes(const QString& rawTypeName)
{
    m_outputType->clear();
    m_outputType->addItem(rawTypeName, BfExportParameters::kTypeRaw);
    m_outputType->addItem(uiText(u"Strings/FileFilter/Jpeg/Type"), BfExportParameters::kTypeJpeg);
    m_outputType->addItem(uiText(u"Strings/FileFilter/Tiff/Type"), BfExportParameters::kTypeTiff);
}

int32_t DlgBatchBase::outputType() const
{
    const int index = m_outputType->currentIndex();
    return index < 0 ? 0 : m_outputType->itemData(index).toInt();
}

// The defaults come first because a restore leaves a control alone when nothing is stored. The
// records are read last and do not refresh the summary themselves; updateControls does that.
void DlgBatchBase::restoreOutputAndNames()
{
    m_outputType->setCurrentIndex(0);
    m_keepNames->setChecked(true);
    // Both buttons are stored, and the one with 1 decides. With 0 and 1, the 0 cannot uncheck the
    // default, then the 1 checks numbered names and Qt unchecks the other; with 0 twice the
    // default stays.
    for (const uint32_t id : {kIdKeepNames, kIdNumberedNames})
        m_states.restoreCheck(this, id);
    m_states.restoreComboText(this, kIdOutputType);
    m_states.restoreText(this, kIdNameText);
    // Missing or unreadable records keep their defaults, silently.
    readBatchRecords(settingsFolder(false), m_records);
}

void DlgBatchBase::saveOutputAndNames()
{
    for (const uint32_t id : {kIdKeepNames, kIdNumberedNames})
        m_states.saveCheck(this, id);
    m_states.saveComboText(this, kIdOutputType);
    m_states.saveText(this, kIdNameText);
    // A record that cannot be written only costs the next batch its
    // starting point.
    writeBatchRecords(settingsFolder(true), m_records);
}

void DlgBatchBase::updateControls()
{
    m_nameText->setEnabled(m_numberedNames->isChecked());
    const int32_t type = outputType();
    m_outputDetails->setEnabled(type == BfExportParameters::kTypeJpeg || type == BfExportParameters::kTypeTiff);
    // The clamp keeps the index inside the array whatever the type is; for a type without a
    // summary the text is empty, so the record picked does not matter.
    m_summary->setText(uiToQString(batchOutputSummary(type, m_records[size_t(std::clamp(type, 0, 3))])));
}

// Without a valid type the export parameters stay as the caller set them. The name text goes along
// even while its box is greyed, and numberedNames tells which choice is on.
void DlgBatchBase::collectOutputAndNames(BatchSettings& settings) const
{
    settings.destinationFolder = uiFromQString(m_destination->text());
    const int32_t type = outputType();
    if (isOutputType(type))
        settings.exportParameters = m_records[size_t(type)];
    settings.numberedNames = m_numberedNames->isChecked();
    settings.namePrefix = uiFromQString(m_nameText->text());
}

// Does not end the dialog, so the user can start another batch from it after the progress dialog
// has closed.
void DlgBatchBase::onOK()
{
    const int32_t type = outputType();
    if (!isOutputType(type) || !canStart())
        return;
    BatchSettings settings = collectSettings();
    // Only the folder the dialog itself offered is created here, and only while the field still
    // holds exactly that path. A different folder the user entered is left to prepare.
    if (!m_offeredDestination.IsEmpty() && settings.destinationFolder == m_offeredDestination &&
        !XpFileOperation::FolderExists(m_offeredDestination))
        XpFileOperation::CreateDirectories(m_offeredDestination);
    // The view has told the user why it refused.
    if (m_batch->prepare(settings) != XP_OK)
        return;

    // The progress dialog is set up in full before the batch starts, so nothing the batch reports
    // can come ahead of the item count or the steps.
    DlgProgress progress(this, m_progressIds);
    progress.setMessageKey(u"Messages/Batch");
    progress.setShowMessages(true);
    progress.setOperationCode(bfOperationDocumentWrite);
    progress.setItemCount(static_cast<int32_t>(settings.files.size()));
    progress.setKeepOpen(true);
    if (type == BfExportParameters::kTypeRaw)
        progress.setSteps(kRawOutputSteps, 1);
    const XpResult started = m_batch->start(settings);
    // A batch that did not start has no progress to run; the dialog above is dropped unshown and
    // the error appears here instead.
    if (started != XP_OK) {
        showRunError(bfGetErrorString(started));
        return;
    }
    runProgress(progress);
}

// Remembers the folder besides showing it, so that onOK can tell an untouched offer from a path
// the user changed.
void DlgBatchBase::offerDestination(const XpString& folder)
{
    m_offeredDestination = folder;
    m_destination->setText(uiToQString(folder));
}

int32_t DlgBatchBase::runProgress(DlgProgress& progress)
{
    return progress.DoModal();
}

void DlgBatchBase::onBrowseDestination()
{
    DlgSelectFolder chooser(this);
    chooser.allowNewFolder(true);
    // The chooser opens at the present destination, or at the pictures folder when the field is
    // empty. Cancelling keeps the text.
    if (m_destination->text().isEmpty())
        chooser.setSpecialFolder(XP_FOLDER_PICTURES);
    else
        chooser.setPath(uiFromQString(m_destination->text()));
    if (chooser.run() == 1)
        m_destination->setText(uiToQString(chooser.getPath()));
    updateControls();
}

void DlgBatchBase::onOutputDetails()
{
    const int32_t type = outputType();
    if (!isOutputType(type))
        return;
    DlgBatchDetail details(this);
    // The dialog works on its own parameters, so anything but OK leaves the record unchanged. An
    // accepted change reaches the files only through saveOutputAndNames.
    details.setParameters(m_records[size_t(type)]);
    if (details.doModal() != uiIdOk)
        return;
    m_records[size_t(type)] = details.parameters();
    updateControls();
}
