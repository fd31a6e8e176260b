/*
 * Lets the user keep a list of external programs, each with the export settings used for it,
 * through a settings page and a dialog that edits one entry. The page works on its own copies:
 * onInitDialog() loads them from the configuration, adding, editing and removing change the
 * copies, and onApply() writes the whole list back. Row i of m_list and m_records[i] must describe
 * the same entry, and placeRecord() and onRemove() keep the two in step. The editing dialog shows
 * m_parameters in its controls and writes the controls back in onOK().
 */
#include "tessaro/dialogs/DlgRegisteredApplication.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "framework/BfApplication.h"
#include "framework/BfConfiguration.h"
#include "platform/XpDesktopEntries.h"
#include "tessaro/controls/ListBoxEx.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiFileDialog.h"
#include "ui/UiString.h"

namespace {

// Where programs are installed for everyone.
constexpr const char16_t* kProgramsFolder = u"/usr/bin";

QPushButton* makeButton(const QString& caption, uint32_t id, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    uiSetId(button, id);
    return button;
}

} // namespace

// --- One application -----------------------------------------------------------------------

DlgRegisteredApplicationSettings::DlgRegisteredApplicationSettings(QWidget* parent) : UiDialog(parent)
{
    setWindowTitle(uiText(u"Strings/Settings/Application/Caption"));
    m_name = new QLineEdit(this);
    uiSetId(m_name, kIdName);
    m_path = new QLineEdit(this);
    uiSetId(m_path, kIdPath);
    auto* browse = makeButton(uiText(u"Strings/Settings/Application/Browse"), kIdBrowse, this);
    m_type = new QComboBox(this);
    uiSetId(m_type, kIdType);
    m_bitCount8 = new QRadioButton(uiToQString(bfFormatString(u"Strings/BitCount", 8)), this);
    uiSetId(m_bitCount8, kIdBitCount8);
    m_bitCount16 = new QRadioButton(uiToQString(bfFormatString(u"Strings/BitCount", 16)), this);
    uiSetId(m_bitCount16, kIdBitCount16);
    m_colorSpace = new QComboBox(this);
    uiSetId(m_colorSpace, kIdColorSpace);
    m_quality = new QComboBox(this);
    uiSetId(m_quality, kIdQuality);
    m_ok = makeButton(uiText(u"Strings/Button/OK"), uiIdOk, this);
    m_ok->setDefault(true);
    auto* cancel = makeButton(uiText(u"Strings/Button/Cancel"), uiIdCancel, this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(uiText(u"Strings/Settings/Application/Name"), this), 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 2);
    grid->addWidget(new QLabel(uiText(u"Strings/Settings/Application/Program"), this), 1, 0);
    grid->addWidget(m_path, 1, 1);
    grid->addWidget(browse, 1, 2);
    grid->addWidget(new QLabel(uiText(u"Strings/Settings/Application/Type"), this), 2, 0);
    grid->addWidget(m_type, 2, 1, 1, 2);
    auto* bits = new QHBoxLayout;
    bits->addWidget(m_bitCount8);
    bits->addWidget(m_bitCount16);
    bits->addStretch();
    grid->addWidget(new QLabel(uiText(u"Strings/BitDepth"), this), 3, 0);
    grid->addLayout(bits, 3, 1, 1, 2);
    grid->addWidget(new QLabel(uiText(u"Strings/ColorSpace/Name"), this), 4, 0);
    grid->addWidget(m_colorSpace, 4, 1, 1, 2);
    grid->addWidget(new QLabel(uiText(u"Strings/Quality/Name"), this), 5, 0);
    grid->addWidget(m_quality, 5, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    m_path->setMinimumWidth(260);

    QObject::connect(m_name, &QLineEdit::textChanged, this, [this] { onNameChanged(); });
    QObject::connect(m_path, &QLineEdit::textChanged, this, [this] { updateOK(); });
    QObject::connect(m_type, &QComboBox::currentIndexChanged, this, [this] { updateControls(); });
    mapCommand(kIdBrowse, [this] { onBrowse(); });
}

DlgRegisteredApplicationSettings::~DlgRegisteredApplicationSettings() = default;

void DlgRegisteredApplicationSettings::onInitDialog()
{
    // Clearing and filling the type box would otherwise run updateControls() on a half-filled
    // dialog. The call at the end of this method does that work once everything is in place.
    const QSignalBlocker blockType(m_type);
    m_name->setText(uiToQString(m_parameters.name()));
    m_path->setText(uiToQString(m_parameters.path()));
    m_type->clear();
    m_type->addItem(uiText(u"Strings/FileFilter/Jpeg/Type"));
    m_type->addItem(uiText(u"Strings/FileFilter/Tiff/Type"));
    // Index 0 is JPEG and index 1 is TIFF; updateControls() and onOK() rely on the order of the
    // two addItem() calls above. A type other than JPEG is shown as TIFF.
    m_type->setCurrentIndex(m_parameters.type() == BfExportParameters::kTypeJpeg ? 0 : 1);
    m_quality->clear();
    for (const char16_t* key : BfExportParameters::kQualityNameKeys)
        m_quality->addItem(uiText(key));
    // The quality value is itself the index into kQualityNameKeys, so the box must keep the order
    // of that array.
    m_quality->setCurrentIndex(m_parameters.quality());
    m_colorSpace->clear();
    // The loop needs the colour space constants to be consecutive. Each value is stored as item
    // data, so the position in the box does not have to match it; findData() below turns the value
    // back into a position and gives -1, no selection, for a value that is not listed.
    for (int32_t space = BfExportParameters::kColorSpaceSRGB; space <= BfExportParameters::kColorSpaceWideGamutRGB; ++space)
        m_colorSpace->addItem(uiToQString(bfGetColorSpaceName(space)), space);
    m_colorSpace->setCurrentIndex(m_colorSpace->findData(m_parameters.colorSpace()));
    (m_parameters.bitCount() == 8 ? m_bitCount8 : m_bitCount16)->setChecked(true);
    m_name->setFocus();
    updateControls();
}

// Bit depth can be chosen only for TIFF and quality only for JPEG. The disabled controls keep
// their values, and onOK() still reads them.
void DlgRegisteredApplicationSettings::updateControls()
{
    const bool jpeg = m_type->currentIndex() == 0;
    m_bitCount8->setEnabled(!jpeg);
    m_bitCount16->setEnabled(!jpeg);
    m_quality->setEnabled(jpeg);
    updateOK();
}

void DlgRegisteredApplicationSettings::updateOK()
{
    m_ok->setEnabled(!m_name->text().isEmpty() && !m_path->text().isEmpty());
}

void DlgRegisteredApplicationSettings::onNameChanged()
{
    const QString name = m_name->text();
    if (name.size() > kMaxNameLength) {
        // setText() moves the caret to the end, so its place is saved first. A caret at 5 stays at
        // 5; one beyond the limit goes to the limit.
        const int caret = std::min<int>(m_name->cursorPosition(), kMaxNameLength);
        // Without the block, setText() would enter this slot again. The blocked signal is no loss,
        // because updateOK() is called below in either case.
        const QSignalBlocker block(m_name);
        m_name->setText(name.left(kMaxNameLength));
        m_name->setCursorPosition(caret);
    }
    updateOK();
}

void DlgRegisteredApplicationSettings::onBrowse()
{
    UiFileDialog dialog(UiFileDialog::Open, this);
    // Programs on this platform share no extension, so the only filter entry matches every file.
    dialog.setFilter(bfGetString(u"Strings/FileFilter/Application/Name") + u" (*)|*||");
    // The first search starts in the common programs folder; later ones start from the program
    // already entered.
    if (m_path->text().isEmpty())
        dialog.setInitialFolder(kProgramsFolder);
    else
        dialog.setFileName(uiFromQString(m_path->text()));
    if (dialog.doModal() == uiIdOk)
        programChosen(dialog.pathName());
    updateControls();
}

// Takes over the chosen path and proposes a name from the program's desktop entry, but only while
// the name is empty, so a typed name is not overwritten. Setting the name runs onNameChanged(),
// which cuts a long description to the limit. When no description is found the name stays empty
// and OK stays disabled.
void DlgRegisteredApplicationSettings::programChosen(const XpString& path)
{
    m_path->setText(uiToQString(path));
    if (m_name->text().isEmpty()) {
        const std::string description = xpDesktopNameOfProgram(path.ToUtf8());
        if (!description.empty())
            m_name->setText(QString::fromStdString(description));
    }
    updateControls();
}

void DlgRegisteredApplicationSettings::onOK()
{
    m_parameters.name() = uiFromQString(m_name->text());
    m_parameters.path() = uiFromQString(m_path->text());
    m_parameters.setType(m_type->currentIndex() == 0 ? BfExportParameters::kTypeJpeg : BfExportParameters::kTypeTiff);
    m_parameters.setBitCount(m_bitCount8->isChecked() ? 8 : 16);
    m_parameters.setColorSpace(m_colorSpace->currentData().toInt());
    m_parameters.setQuality(m_quality->currentIndex());
    endDialog(uiIdOk);
}

// --- The page ------------------------------------------------------------------------------

DlgRegisteredApplication::DlgRegisteredApplication()
    : UiPropertyPage(bfGetString(u"Strings/Settings/Applications/Title"))
{
    m_list = new ListBoxEx(this);
    uiSetId(m_list, kIdList);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(makeButton(uiText(u"Strings/Settings/Applications/Add"), kIdAdd, this));
    buttons->addWidget(makeButton(uiText(u"Strings/Settings/Applications/Edit"), kIdEdit, this));
    buttons->addWidget(makeButton(uiText(u"Strings/Settings/Applications/Remove"), kIdRemove, this));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(uiText(u"Strings/Settings/Applications/Label"), this);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    QObject::connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    QObject::connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { onEdit(); });
    mapCommand(kIdAdd, [this] { onAdd(); });
    mapCommand(kIdEdit, [this] { onEdit(); });
    mapCommand(kIdRemove, [this] { onRemove(); });
}

// m_records is destroyed right after this body, while the list widget lives on until the QWidget
// base deletes its children.
DlgRegisteredApplication::~DlgRegisteredApplication()
{
    // The rows point at the copies: they go first.
    m_list->clear();
}

void DlgRegisteredApplication::onInitDialog()
{
    if (BfConfiguration* configuration = bfApplication() ? bfApplication()->getConfiguration() : nullptr) {
        const int32_t count = configuration->registeredApplicationCount();
        // On the first fill, i equals the number of records held so far, so placeRecord() appends
        // each one.
        for (int32_t i = 0; i < count; ++i)
            placeRecord(i, configuration->registeredApplicationAt(i));
    }
    updateButtons();
}

// Puts a copy of the parameters at the given row: a row below m_records.size() is replaced, any
// other value appends. The copy lives on the heap, so the pointer handed to the list stays valid
// when the vector grows or moves its elements.
void DlgRegisteredApplication::placeRecord(int32_t row, const BfExportParameters& parameters)
{
    auto copy = std::make_unique<BfExportParameters>(parameters);
    const int32_t added = m_list->addApplication(uiToQString(copy->name()), copy.get());
    if (row < static_cast<int32_t>(m_records.size())) {
        // The new item is taken out before the old one is deleted, because removing the old row
        // first would shift the index in added. For example, with row 1 and added 3, item 3 is
        // taken out, old row 1 is deleted, and the new item goes in at 1.
        QListWidgetItem* item = m_list->takeItem(added);
        delete m_list->takeItem(row);
        m_list->insertItem(row, item);
        // This assignment frees the old copy, so it has to come after the row that pointed at it
        // is gone.
        m_records[row] = std::move(copy);
    } else {
        m_records.push_back(std::move(copy));
    }
}

void DlgRegisteredApplication::updateButtons()
{
    // A list widget can have a current row with nothing selected, so both are tested; onEdit() and
    // onRemove() use the same test.
    const bool selected = m_list->currentRow() >= 0 && !m_list->selectedItems().isEmpty();
    control(kIdAdd)->setEnabled(m_list->count() < kMaxApplications);
    control(kIdEdit)->setEnabled(selected);
    control(kIdRemove)->setEnabled(selected);
}

void DlgRegisteredApplication::onAdd()
{
    if (m_list->count() >= kMaxApplications)
        return;
    DlgRegisteredApplicationSettings dialog(this);
    if (dialog.doModal() != uiIdOk)
        return;
    // The row count equals m_records.size(), so this takes the appending branch of placeRecord().
    placeRecord(m_list->count(), dialog.parameters());
    updateButtons();
    setModified();
}

// A double click comes here directly, without passing the state of the Edit button, so the
// selection is checked again.
void DlgRegisteredApplication::onEdit()
{
    const int32_t row = m_list->currentRow();
    if (row < 0 || m_list->selectedItems().isEmpty())
        return;
    DlgRegisteredApplicationSettings dialog(this);
    dialog.setParameters(*m_records[row]);
    if (dialog.doModal() != uiIdOk)
        return;
    placeRecord(row, dialog.parameters());
    // placeRecord() deleted the old item and its selection with it; the new item is made current
    // so that the same entry can be edited again.
    m_list->setCurrentRow(row);
    updateButtons();
    setModified();
}

void DlgRegisteredApplication::onRemove()
{
    const int32_t row = m_list->currentRow();
    if (row < 0 || m_list->selectedItems().isEmpty())
        return;
    // The row goes before its record because it points at the copy that erase() frees. Both
    // removals use the same index, which keeps the later rows and records aligned.
    delete m_list->takeItem(row);
    m_records.erase(m_records.begin() + row);
    updateButtons();
    setModified();
}

// Replaces the configuration's whole list with the page's records, in row order. The records stay
// in the page, so it can be applied again after more changes. Without a configuration nothing is
// written, and the base class still gets its call.
bool DlgRegisteredApplication::onApply()
{
    if (BfConfiguration* configuration = bfApplication() ? bfApplication()->getConfiguration() : nullptr) {
        configuration->clearRegisteredApplications();
        for (const auto& record : m_records)
            configuration->addRegisteredApplication(*record);
    }
    return UiPropertyPage::onApply();
}
