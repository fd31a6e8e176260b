/*
 * Shows how a document's picture will lie on the chosen printer's page and prints that page.
 * onInitDialog restores the stored choices and onFirstIdle lists the printers and profiles; later
 * changes go to the printer and are read back into members such as m_paperSize and
 * m_printableArea. paintEvent lays out the sheet from these members. onPrint asks for a file where
 * one is needed, waits for the colour conversion and calls printPage. Screen and paper share
 * drawImage, which places the picture by m_printType.
 */
#include "ui/DlgPrintPreview.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpRegistry.h"
#include "base/XpSystem.h"
#include "framework/BfApplication.h"
#include "framework/BfDocument.h"
#include "framework/BfImage.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationCode.h"
#include "framework/BfPixmap.h"
#include "framework/BfViewPrintPreview.h"
#include "framework/BfViewProgress.h"
#include "imaging/XpCmmManager.h"
#include "imaging/XpIccProfile.h"
#include "imaging/XpPrinter.h"
#include "platform/XpCms.h"
#include "platform/XpMountTable.h"
#include "platform/XpPaintTarget.h"
#include "platform/XpUtf.h"
#include "ui/DlgPageSetup.h"
#include "ui/DlgProgress.h"
#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiDc.h"
#include "ui/UiFileDialog.h"
#include "ui/UiNumberText.h"
#include "ui/UiString.h"
#include "ui/UiWindowPlacement.h"

namespace {

// The name cut, at a character, so that with the extension it is a name
// the folder takes.
XpString nameThatFits(XpString name, const XpString& extension, const XpString& folder)
{
    // The limit counts UTF-8 bytes, not characters, and the 1 is for the dot. With a limit of 255
    // and the extension "pdf" the name gets 255 - 4 = 251 bytes. The min keeps the unsigned
    // subtraction from wrapping when the extension alone is longer than the limit.
    const size_t longest = xpLongestFileName(folder.ToUtf8());
    const size_t room = longest - std::min<size_t>(longest, extension.ToUtf8().size() + 1);
    // One UTF-16 unit goes per round, and the byte length is measured anew because a unit may
    // stand for one to three bytes. With 251 bytes of room, 130 letters of two bytes each are cut
    // to 125 (250 bytes). With no room at all the name ends up empty.
    while (name.GetLength() > 0 && name.ToUtf8().size() > room) {
        name = name.Left(name.GetLength() - 1);
        // Never half of a pair that makes one character.
        if (name.GetLength() > 0 && name[name.GetLength() - 1] >= 0xD800 && name[name.GetLength() - 1] <= 0xDBFF)
            name = name.Left(name.GetLength() - 1);
    }
    return name;
}

// Why a file could not be written, by the system's error number: the key
// of the reason's text.
const char16_t* fileErrorReason(int error)
{
    // Several error numbers share one reason where the user would do the same about them. A number
    // without a case of its own gets the general text, so the caller always has a key to look up.
    switch (error) {
    case EACCES:
    case EPERM: return u"Errors/File/Permission";
    case EROFS: return u"Errors/File/ReadOnlyDisk";
    case ENOSPC: return u"Errors/File/9";
    case EDQUOT: return u"Errors/File/Quota";
    case EFBIG: return u"Errors/File/TooLarge";
    case ENOENT:
    case ENOTDIR: return u"Errors/File/6";
    case ENAMETOOLONG: return u"Errors/File/NameTooLong";
    case EINVAL:
    case EILSEQ: return u"Errors/File/NameNotAllowed";
    case EIO: return u"Errors/File/DeviceError";
    default: return u"Errors/File/NotWritten";
    }
}

constexpr int32_t kOperationPrint = 10004;
constexpr int32_t kColumnWidth = 240;
constexpr uint32_t kPrinterClass = 0x70727472; // 'prtr'
constexpr uint32_t kRgbData = 0x52474220;      // 'RGB '

const BfProgressStep kPrintSteps[] = {{bfNotificationUpdateRect, bfNotificationConversionFinished, 10.0}};

std::string utf8(const XpString& s) { return xpUtf16ToUtf8(std::u16string_view(s.GetString(), size_t(s.GetLength()))); }

// Goes by width and height because XpRect's right and bottom lie just outside the rectangle, while
// QRect counts its right and bottom as part of it.
QRect qRect(const XpRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// [x]: adds 0.5 and truncates toward zero.
int32_t Round(double x) { return static_cast<int32_t>(x + 0.5); }

// Selects the first item whose text starts with the name, searching from
// the second item and wrapping around; item 0 for an empty name or when
// nothing matches.
void selectStartingWith(QComboBox& box, const XpString& name)
{
    const int n = box.count();
    if (n == 0)
        return;
    // Every text starts with the empty string, so without this test an empty name would select the
    // second item instead of item 0.
    const QString prefix = uiToQString(name);
    if (!prefix.isEmpty()) {
        for (int k = 0; k < n; ++k) {
            // With three items the order is 1, 2, 0, so a matching item 0 is taken only when no
            // later item matches.
            const int i = (1 + k) % n;
            if (box.itemText(i).startsWith(prefix, Qt::CaseInsensitive)) {
                box.setCurrentIndex(i);
                return;
            }
        }
    }
    box.setCurrentIndex(0);
}

// Whether the file is an ICC profile of the printer class for RGB data: the
// print's pixels are converted to it, which a CMYK profile cannot take.
bool IsPrinterProfile(const XpString& path)
{
    // ICC profiles store their numbers with the high byte first, whatever the machine.
    XpFile file(path, XP_ORDER_BIG_ENDIAN);
    if (file.Open(XP_FILE_READ, XP_SHARE_READ) != XP_OK)
        return false;
    icc_profile profile;
    profile.read(file);
    return profile.getHeader().getDeviceClass() == kPrinterClass &&
           profile.getHeader().getColorSpace() == kRgbData;
}

// A path without a slash comes back whole, and one that ends in a slash gives an empty name.
// Searching bytes is sound here, since in UTF-8 the byte of '/' is never part of a longer
// character.
XpString FileNameOf(const XpString& path)
{
    const std::string p = utf8(path);
    const size_t slash = p.find_last_of('/');
    return XpString::FromUtf8(slash == std::string::npos ? p : p.substr(slash + 1));
}

// The copies field: any number of up to five digits may be typed (the
// dialog limits it), the arrows keep 1 to 9999.
class CopiesSpinBox final : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // Receives the number of steps from the arrows and has to change the value itself, because
    // stepBy does not call the base class. Until it is set, the arrows do nothing.
    std::function<void(int)> onStep;

protected:
    QValidator::State validate(QString& input, int&) const override
    {
        // Judges the form of the text, not its size: 99999 passes here and is limited in
        // valueFromText and onCopiesText. Empty text passes too, so that the field can be cleared
        // before a new number is typed.
        if (input.size() > 5)
            return QValidator::Invalid;
        for (QChar c : input)
            if (!c.isDigit())
                return QValidator::Invalid;
        return QValidator::Acceptable;
    }
    // In the user's language, as the other boxes of numbers.
    QString textFromValue(int value) const override { return uiToQString(uiNumberText(value)); }
    int valueFromText(const QString& text) const override
    {
        if (text.isEmpty())
            return 1;
        // The lower limit is 0, not 1, so that a typed 0 stays a 0; onCopiesText decides what it
        // means.
        return std::clamp(uiWholeNumberOfText(uiFromQString(text)), 0, DlgPrintPreview::kMaxCopies);
    }
    void fixup(QString& input) const override
    {
        if (input.isEmpty())
            input = QStringLiteral("1");
    }
    void stepBy(int steps) override
    {
        if (onStep)
            onStep(steps);
    }
    // QSpinBox would turn an arrow off at the ends of its own range. Both stay on here because the
    // limits are applied by onStep, which clamps the number of copies.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
};

} // namespace

std::shared_ptr<XpPrintProvider> DlgPrintPreview::systemPrintProvider()
{
    return xpCreateSystemPrintProvider(utf8(bfGetString(u"Strings/PrintPreview/PdfPrinter")));
}

// Builds and wires the controls but lists no printers or profiles; onFirstIdle does that. The ids
// come from m_ids, so the same code can serve dialogs with different templates. A null provider is
// replaced by the system's.
DlgPrintPreview::DlgPrintPreview(QWidget* parent, std::shared_ptr<XpPrintProvider> provider, const Template& ids)
    : UiDialog(parent),
      m_ids(ids),
      m_view(bfCreateView<BfViewPrintPreview>()),
      m_printers(std::make_unique<XpPrinterManager>(provider ? std::move(provider) : systemPrintProvider()))
{
    setWindowTitle(uiText(u"Strings/PrintPreview/Title"));
    // The dialog makes its own grip below, with an id from the template, and resizeEvent places
    // it.
    setSizeGripEnabled(false);

    m_column = new QFrame(this);
    uiSetId(m_column, m_ids.controlColumn);
    m_column->setFixedWidth(kColumnWidth);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);

    auto* printerGroup = new QGroupBox(uiText(u"Strings/PrintPreview/Printer"), m_column);
    auto* printerGrid = new QGridLayout(printerGroup);
    m_printerBox = new QComboBox(printerGroup);
    uiSetId(m_printerBox, m_ids.printers);
    auto* properties = new QPushButton(uiText(u"Strings/PrintPreview/Properties"), printerGroup);
    uiSetId(properties, m_ids.properties);
    m_paperText = new QLabel(printerGroup);
    uiSetId(m_paperText, m_ids.paper);
    m_mediaText = new QLabel(printerGroup);
    uiSetId(m_mediaText, m_ids.media);
    printerGrid->addWidget(m_printerBox, 0, 0, 1, 2);
    printerGrid->addWidget(properties, 1, 1);
    printerGrid->addWidget(new QLabel(uiText(u"Strings/PrintPreview/Paper"), printerGroup), 2, 0);
    printerGrid->addWidget(m_paperText, 2, 1);
    printerGrid->addWidget(new QLabel(uiText(u"Strings/PrintPreview/Media"), printerGroup), 3, 0);
    printerGrid->addWidget(m_mediaText, 3, 1);
    printerGrid->setColumnStretch(1, 1);
    column->addWidget(printerGroup);

    auto* pageGroup = new QGroupBox(uiText(u"Strings/PrintPreview/Page"), m_column);
    auto* pageGrid = new QGridLayout(pageGroup);
    m_portrait = new QRadioButton(uiText(u"Strings/PrintPreview/Portrait"), pageGroup);
    uiSetId(m_portrait, m_ids.portrait);
    m_landscape = new QRadioButton(uiText(u"Strings/PrintPreview/Landscape"), pageGroup);
    uiSetId(m_landscape, m_ids.landscape);
    // Radio buttons with the same parent exclude one another by default. All four on this page
    // share pageGroup, so without the two groups a click on Fit would clear the orientation.
    auto* orientation = new QButtonGroup(this);
    orientation->addButton(m_portrait);
    orientation->addButton(m_landscape);
    m_copiesBox = new CopiesSpinBox(pageGroup);
    uiSetId(m_copiesBox, m_ids.copies);
    m_copiesBox->setRange(0, kMaxCopies);
    m_copiesBox->setValue(1);
    auto* copiesLabel = new QLabel(uiText(u"Strings/PrintPreview/Copies"), pageGroup);
    copiesLabel->setBuddy(m_copiesBox);
    m_fit = new QRadioButton(uiText(u"Strings/PrintPreview/FitImage"), pageGroup);
    uiSetId(m_fit, m_ids.fit);
    m_fill = new QRadioButton(uiText(u"Strings/PrintPreview/FillPage"), pageGroup);
    uiSetId(m_fill, m_ids.fill);
    auto* type = new QButtonGroup(this);
    type->addButton(m_fit);
    type->addButton(m_fill);
    pageGrid->addWidget(m_portrait, 0, 0);
    pageGrid->addWidget(m_landscape, 0, 1);
    pageGrid->addWidget(copiesLabel, 1, 0);
    pageGrid->addWidget(m_copiesBox, 1, 1);
    pageGrid->addWidget(m_fit, 2, 0, 1, 2);
    pageGrid->addWidget(m_fill, 3, 0, 1, 2);
    // When hidden, the two buttons get no command either, yet they still carry the value:
    // updateControls checks the one for m_printType and readControls reads it back from there.
    m_fit->setVisible(m_ids.printType);
    m_fill->setVisible(m_ids.printType);
    column->addWidget(pageGroup);

    auto* colorGroup = new QGroupBox(uiText(u"Strings/PrintPreview/Color"), m_column);
    auto* colorLayout = new QVBoxLayout(colorGroup);
    m_colorManagement = new QCheckBox(uiText(u"Strings/PrintPreview/ColorManagement"), colorGroup);
    uiSetId(m_colorManagement, m_ids.colorManagement);
    m_profileBox = new QComboBox(colorGroup);
    uiSetId(m_profileBox, m_ids.profiles);
    colorLayout->addWidget(m_colorManagement);
    colorLayout->addWidget(new QLabel(uiText(u"Strings/PrintPreview/Profile"), colorGroup));
    colorLayout->addWidget(m_profileBox);
    column->addWidget(colorGroup);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    m_printButton = new QPushButton(uiText(u"Strings/PrintPreview/Print"), m_column);
    uiSetId(m_printButton, m_ids.print);
    auto* cancel = new QPushButton(uiText(u"Strings/Button/Cancel"), m_column);
    uiSetId(cancel, uiIdCancel);
    buttons->addStretch(1);
    buttons->addWidget(m_printButton);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    setDefaultId(m_ids.print);
    uiGiveAccessKeys(*this);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 24);
    // The stretch keeps the column at the right edge. The space it leaves holds no widget;
    // paintEvent draws the sheet there, inside previewArea.
    outer->addStretch(1);
    outer->addWidget(m_column);

    m_grip = new QSizeGrip(this);
    uiSetId(m_grip, m_ids.sizeGrip);

    // With a column of 240 the sum is 390, so the 500 applies; the sum takes over only for a
    // column wider than 350.
    setMinimumSize(std::max(500, kColumnWidth + 150), 420);
    resize(780, 540);

    mapCommand(m_ids.print, [this] { onPrint(); });
    mapCommand(m_ids.properties, [this] { onProperties(); });
    mapCommand(m_ids.colorManagement, [this] {
        applyColorManagement();
        update();
    });
    mapCommand(m_ids.portrait, [this] { onOrientation(XP_ORIENTATION_PORTRAIT); });
    mapCommand(m_ids.landscape, [this] { onOrientation(XP_ORIENTATION_LANDSCAPE); });
    if (m_ids.printType) {
        mapCommand(m_ids.fit, [this] {
            readControls();
            update();
        });
        mapCommand(m_ids.fill, [this] {
            readControls();
            update();
        });
    }
    // Qt emits activated for a choice made by the user, not for setCurrentIndex, so filling the
    // lists does not run these handlers.
    connect(m_printerBox, &QComboBox::activated, this, [this] { onPrinterChanged(); });
    connect(m_profileBox, &QComboBox::activated, this, [this] {
        readControls();
        // The name is kept apart from the box so that fillProfiles can select the same profile
        // again after it has rebuilt the list for another printer.
        m_profileName = uiFromQString(m_profileBox->currentText());
        update();
    });
    // textEdited comes from typing and not from setValue, so the number that updateControls writes
    // into the box does not return here. While the user types, only m_copies and the Print button
    // follow; editingFinished brings the text into line.
    connect(m_copiesBox->findChild<QLineEdit*>(), &QLineEdit::textEdited, this, [this] { onCopiesText(); });
    connect(m_copiesBox, &QAbstractSpinBox::editingFinished, this, [this] { applyCopies(); });
    static_cast<CopiesSpinBox*>(m_copiesBox)->onStep = [this](int steps) {
        // Steps count from m_copies, not from the box's value. From a typed 0 one step up gives 1,
        // and one step down from 1 stays at 1.
        m_copies = std::clamp(m_copies + steps, 1, kMaxCopies);
        updateControls();
    };
}

DlgPrintPreview::~DlgPrintPreview()
{
    closeAdapter();
    // The view is unplugged while the members that redraw writes to still exist, and before it is
    // detached.
    disconnectPlug(*m_view);
    m_view->detach();
}

int32_t DlgPrintPreview::printerCount() { return m_printers->GetPrinterCount(); }

void DlgPrintPreview::setDocument(const XpSharedPtr<BfDocument>& document) { m_view->setDocument(document); }

void DlgPrintPreview::setVersion(int32_t version) { m_view->setVersion(version); }

int32_t DlgPrintPreview::DoModal()
{
    // Makes onFirstIdle list the printers afresh on each run of the dialog.
    m_listsFilled = false;
    return doModal();
}

bool DlgPrintPreview::notify(XpSharedPtr<BfNotification>) { return false; }

int32_t DlgPrintPreview::redraw()
{
    // The view's pixmaps changed: the picture is scaled again from them.
    m_shown = QImage();
    // Clearing the pointer is what forces the new scaling. New pixels may lie at the same address
    // with the same size, and drawImage would then take the old picture for the current one.
    m_shownFrom = nullptr;
    update();
    return 0;
}

XpSharedPtr<XpPrinter> DlgPrintPreview::printer()
{
    // The printer is looked up by name on each call rather than held, so a change of m_printerName
    // takes effect at once. The result is null for an empty name, and callers test for that.
    return m_printerName.IsEmpty() ? XpSharedPtr<XpPrinter>() : m_printers->FindPrinter(m_printerName);
}

void DlgPrintPreview::onInitDialog()
{
    connectPlug(*m_view);
    // Without a stored key the members keep the values they have. The key is closed at the end of
    // the block; loadPlacement opens and closes one of its own.
    if (XpRegistry* key = bfOpenRegistryKeyReadOnly(m_ids.settingsKey)) {
        m_printerName = key->GetString(u"Printer", XpString());
        // Any stored number other than 1 counts as 0, so m_printType is 0 (fit) or 1 (fill) from
        // here on.
        m_printType = key->GetInt(u"PrintType", m_printType) == 1 ? 1 : 0;
        m_colorManagement->setChecked(key->GetInt(u"ColorManagement", 0) != 0);
        loadPlacement();
        XpRegistry::Close(key);
    }
    // This only records the colour space. The view is told to prepare it later, by
    // applyColorManagement when onFirstIdle calls readPrinter.
    if (m_colorManagement->isChecked())
        m_colorSpace = 2;
    // The two flags differ: m_printed is set as soon as Print is pressed and lets applyCopies pass
    // the copies to the printer, while m_pagePrinted waits for a page that went out and lets
    // savePlacement store the choices.
    m_printed = false;
    m_pagePrinted = false;
    updateControls();
}

void DlgPrintPreview::loadPlacement()
{
    XpRegistry* key = bfOpenRegistryKeyReadOnly(m_ids.settingsKey);
    if (!key)
        return;
    // The key is read through a callback that takes a value's name and a fallback, so the helper
    // needs to know nothing of the registry. It must run before the key is closed.
    const QRect normal =
        uiReadNormalPosition([key](const char16_t* name, int32_t fallback) { return key->GetInt(name, fallback); });
    XpRegistry::Close(key);
    // A rectangle that was never stored (all zero) keeps the dialog's own.
    // Its size comes back; its place does not: the dialog opens over the
    // window it is opened from, which may stand elsewhere now.
    if (normal.width() >= minimumWidth() && normal.height() >= minimumHeight())
        resize(normal.size());
}

void DlgPrintPreview::savePlacement()
{
    XpRegistry* key = bfOpenRegistryKey(m_ids.settingsKey);
    if (!key)
        return;
    // The choices are remembered once they have printed a page.
    if (m_pagePrinted) {
        key->SetString(u"Printer", m_printerName);
        key->SetInt(u"PrintType", m_printType);
        key->SetInt(u"ColorManagement", m_colorManagement->isChecked() ? 1 : 0);
    }
    // A maximized or minimized window reports a size that is no use for the next run, so the size
    // it would return to is stored. This happens on every close, printed or not.
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    uiWriteNormalPosition([key](const char16_t* name, int32_t value) { key->SetInt(name, value); }, normal);
    XpRegistry::Close(key);
}

void DlgPrintPreview::onFirstIdle()
{
    // Idle may come many times during one run; the lists are filled on the first.
    if (m_listsFilled)
        return;
    m_listsFilled = true;
    std::vector<XpString> names;
    m_printers->GetPrinterNames(names);
    // While m_updating is set, onPrinterChanged returns at once, so a half-filled list cannot
    // change the chosen printer.
    m_updating = true;
    m_printerBox->clear();
    for (const XpString& name : names)
        m_printerBox->addItem(uiToQString(name));
    selectStartingWith(*m_printerBox,
                       m_printerName.IsEmpty() ? m_printers->GetDefaultPrinterName() : m_printerName);
    m_updating = false;
    // The selection goes by the start of the text, so the full name is read back: a stored
    // "Office" may have matched "Office Laser", and FindPrinter needs the listed name. With an
    // empty list the index is -1 and the stored name stays.
    if (m_printerBox->currentIndex() >= 0)
        m_printerName = uiFromQString(m_printerBox->currentText());
    // The order matters: the orientation is set on the printer first, because readPrinter then
    // takes both the orientation and the paper sizes from it.
    chooseOrientation();
    readPrinter();
    fillProfiles();
}

// Copies the printer's state into the members and then into the controls, so updateControls has to
// follow the reads. It also runs after the user has changed the printer's properties.
void DlgPrintPreview::readPrinter()
{
    readPaper();
    readMedia();
    readOrientation();
    readCopies();
    applyColorManagement();
    updateControls();
    onPaperChanged();
}

void DlgPrintPreview::chooseOrientation()
{
    const XpSharedPtr<XpPrinter> p = printer();
    if (!p)
        return;
    // Landscape holds for a square picture and when there is no document; portrait is chosen only
    // when the height is greater than the width.
    int32_t orientation = XP_ORIENTATION_LANDSCAPE;
    if (const XpSharedPtr<BfDocument> document = m_view->document()) {
        const BfImage& image = document->image(0);
        XpRect r;
        if (const XpSharedPtr<BfPixmap> best = image.bestPixmap(3)) {
            r = image.pixmapRect(best->type(), 3);
        } else if (image.completePixmap(3)) {
            // A document just read (nothing developed from its data yet):
            // the full-size image turned as it is shown.
            r = image.levelImageRect(3);
            int32_t turns = 0;
            {
                // The lock covers just the copying of the number, so the document is not held
                // while the printer is being set.
                BfDocumentReadLock read(*document);
                turns = document->imageInformation().orientation();
            }
            // An odd number of quarter turns swaps the sides: an image stored as 4000 by 3000 with
            // one turn is shown as 3000 by 4000 and so gets portrait.
            if (turns & 1)
                r = XpRect(0, 0, r.Height(), r.Width());
        }
        if (r.Width() < r.Height())
            orientation = XP_ORIENTATION_PORTRAIT;
    }
    p->SetOrientation(orientation);
}

void DlgPrintPreview::readPaper()
{
    const XpSharedPtr<XpPrinter> p = printer();
    if (!p)
        return;
    m_paperText->setText(uiToQString(p->GetPaperName()));
    // pageRect and printableRect scale from these two values. They have to be read again after
    // every change of paper or orientation, or the sheet would be drawn in its old shape.
    p->GetPhysicalSize(m_paperSize);
    p->GetPrintableArea(m_printableArea);
}

void DlgPrintPreview::readMedia()
{
    if (const XpSharedPtr<XpPrinter> p = printer())
        m_mediaText->setText(uiToQString(p->GetMediaTypeName()));
}

void DlgPrintPreview::readOrientation()
{
    if (const XpSharedPtr<XpPrinter> p = printer())
        m_orientation = p->GetOrientation() == XP_ORIENTATION_LANDSCAPE ? XP_ORIENTATION_LANDSCAPE
                                                                         : XP_ORIENTATION_PORTRAIT;
}

void DlgPrintPreview::readCopies()
{
    // The clamp turns a 0 from the printer into 1; a 0 would leave the Print button disabled.
    if (const XpSharedPtr<XpPrinter> p = printer())
        m_copies = std::clamp(p->GetCopies(), 1, kMaxCopies);
}

void DlgPrintPreview::applyColorManagement()
{
    // 2 stands for managed colours and 1 for unmanaged. What prepare returns does not matter here,
    // since redraw brings in new pixmaps; onPrint is where the dialog waits for a conversion.
    m_colorSpace = m_colorManagement->isChecked() ? 2 : 1;
    m_view->prepare(m_colorSpace);
    m_profileBox->setEnabled(m_colorManagement->isChecked());
}

void DlgPrintPreview::fillProfiles()
{
    m_updating = true;
    m_profileBox->clear();
    m_profilePaths.clear();
    bool printerProfiles = false;
    // Row i of the box belongs to entry i of m_profilePaths, so the two must grow together;
    // selectedProfilePath depends on it.
    auto add = [this](const XpString& path) {
        m_profilePaths.push_back(path);
        m_profileBox->addItem(uiToQString(FileNameOf(path)));
    };
    if (const XpSharedPtr<XpPrinter> p = printer()) {
        // The program manages the colours itself: the print system is told
        // to leave them alone.
        if (XpPrintDeviceMode* mode = p->GetDevMode())
            mode->icmMethod = XP_PRINT_ICM_SYSTEM;
        // A file's colours are sRGB unless the user picks another profile.
        if (!p->GetOutputFileType().IsEmpty()) {
            // An empty path stands for sRGB. This row comes first, so it is also the one selected
            // when m_profileName is empty or matches nothing.
            m_profilePaths.push_back(XpString());
            m_profileBox->addItem(uiText(u"Strings/PrintPreview/SrgbProfile"));
            printerProfiles = true;
        }
        const XpString assigned = p->GetICMProfile();
        if (!assigned.IsEmpty())
            add(assigned);
        std::vector<XpString> installed;
        xpGetInstalledColorProfiles(installed);
        for (const XpString& path : installed)
            if (IsPrinterProfile(path)) {
                add(path);
                printerProfiles = true;
            }
    }
    // Without an installed printer profile the printer's own entries are
    // listed but none is chosen: the print then goes out in sRGB.
    if (printerProfiles)
        selectStartingWith(*m_profileBox, m_profileName);
    else
        m_profileBox->setCurrentIndex(-1);
    m_updating = false;
    readControls();
    // The name is read back only if a profile was selected. Otherwise the earlier wish is kept,
    // and it is found again when the user returns to a printer that lists it.
    if (printerProfiles)
        m_profileName = uiFromQString(m_profileBox->currentText());
    update();
}

XpString DlgPrintPreview::selectedProfilePath() const
{
    const int i = m_profileBox->currentIndex();
    // Both the sRGB row and an empty selection give an empty path, which printerTransform treats
    // alike.
    return i >= 0 && size_t(i) < m_profilePaths.size() ? m_profilePaths[size_t(i)] : XpString();
}

void DlgPrintPreview::readControls()
{
    // The counterpart of updateControls: here the buttons decide the members, there the members
    // decide the buttons. Calling the wrong one first would overwrite the user's choice with the
    // old value.
    m_orientation = m_landscape->isChecked() ? XP_ORIENTATION_LANDSCAPE : XP_ORIENTATION_PORTRAIT;
    m_printType = m_fill->isChecked() ? 1 : 0;
}

void DlgPrintPreview::updateControls()
{
    (m_orientation == XP_ORIENTATION_LANDSCAPE ? m_landscape : m_portrait)->setChecked(true);
    (m_printType == 1 ? m_fill : m_fit)->setChecked(true);
    // With signals blocked, writing the value is not reported as a change to listeners of the box.
    m_copiesBox->blockSignals(true);
    m_copiesBox->setValue(m_copies);
    m_copiesBox->blockSignals(false);
    m_printButton->setEnabled(m_copies > 0 && m_printEnabled);
}

void DlgPrintPreview::setPrintEnabled(bool enabled)
{
    // The flag is stored, not just applied, because later edits of the copies set the button again
    // and must respect it.
    m_printEnabled = enabled;
    m_printButton->setEnabled(m_copies > 0 && m_printEnabled);
}

QWidget* DlgPrintPreview::controlColumn() const { return m_column; }

bool DlgPrintPreview::colorManaged() const { return m_colorManagement->isChecked(); }

void DlgPrintPreview::onPrinterChanged()
{
    if (m_updating)
        return;
    readControls();
    // The name has to change before the calls below, since each of them finds its printer through
    // it. m_profileName is left alone, so fillProfiles tries to keep the profile chosen for the
    // previous printer.
    m_printerName = uiFromQString(m_printerBox->currentText());
    chooseOrientation();
    readPrinter();
    fillProfiles();
    applyColorManagement();
    update();
}

void DlgPrintPreview::onOrientation(int32_t orientation)
{
    readControls();
    if (const XpSharedPtr<XpPrinter> p = printer()) {
        // The paper is read again after this because the sheet's width and height change places
        // with the orientation.
        p->SetOrientation(orientation);
        readPaper();
        onPaperChanged();
    }
    update();
}

void DlgPrintPreview::onCopiesText()
{
    const int32_t n = uiWholeNumberOfText(uiFromQString(m_copiesBox->findChild<QLineEdit*>()->text()));
    // The box itself is not rewritten, so typing is not disturbed. A typed 12000 becomes 9999; a 0
    // stays 0 and disables Print, or becomes 1 where zeroCopiesBecomeOne is set.
    m_copies = n <= 0 ? (m_ids.zeroCopiesBecomeOne ? 1 : 0) : std::min(n, kMaxCopies);
    m_printButton->setEnabled(m_copies > 0 && m_printEnabled);
}

void DlgPrintPreview::applyCopies()
{
    // An empty field counts as one copy once editing ends, whatever zeroCopiesBecomeOne says.
    if (m_copiesBox->findChild<QLineEdit*>()->text().isEmpty())
        m_copies = 1;
    else
        onCopiesText();
    // Before Print has been pressed, the number stays in the dialog and the printer's own setting
    // is untouched.
    if (m_printed)
        if (const XpSharedPtr<XpPrinter> p = printer())
            p->SetCopies(m_copies);
    updateControls();
}

void DlgPrintPreview::onProperties()
{
    if (const XpSharedPtr<XpPrinter> p = printer()) {
        int32_t answer = p->ShowProperties(this);
        // A file printer has no settings dialog of its own: its paper is
        // chosen here.
        if (answer == -1 && !p->GetOutputFileType().IsEmpty() && p->GetDevMode()) {
            DlgPageSetup setup(this, *p);
            answer = setup.DoModal();
        }
        // DlgPageSetup also ends with 1 when it has stored a paper, so both ways lead to the same
        // reading. After any other answer the members still match the printer.
        if (answer == 1)
            readPrinter();
    }
    update();
}

uint32_t DlgPrintPreview::ask(int32_t code, const XpString& message, uint32_t style)
{
    // A prompt that has been set replaces the message box altogether.
    if (m_prompt)
        return m_prompt(code, message, style);
    if (UiApp* app = UiApp::instance())
        return app->showMessage(message, style);
    // With neither a prompt nor an application the answer is OK. onPrint stops only on No, so its
    // colour warning then lets the print go on.
    return bfPromptOk;
}

bool DlgPrintPreview::chooseOutputFile(XpPrinter& p, const XpString& suggestedName)
{
    // Cleared first, so that printFailureText cannot name the file of an earlier print when this
    // one goes to paper.
    m_outputFile = XpString();
    const XpString type = p.GetOutputFileType();
    // True means that printing may go on, so a printer that writes no file passes without a
    // dialog.
    if (type.IsEmpty())
        return true;
    XpString folder;
    if (XpRegistry* key = bfOpenRegistryKeyReadOnly(u"Print")) {
        folder = key->GetString(u"OutputFolder", XpString());
        XpRegistry::Close(key);
    }
    // The folder is the remembered one if it still exists, then the documents folder, then the
    // profile folder. It must be settled before nameThatFits, because the longest name depends on
    // where the file goes.
    if (folder.IsEmpty() || !XpFileOperation::FolderExists(folder))
        folder = xpGetSpecialFolderPath(XP_FOLDER_DOCUMENTS, false);
    if (folder.IsEmpty() || !XpFileOperation::FolderExists(folder))
        folder = xpGetSpecialFolderPath(XP_FOLDER_PROFILE, false);
    // The suggestion's name without its own extension.
    XpString name = XpFileOperation::GetTitle(suggestedName);
    if (name.IsEmpty())
        name = bfGetString(u"Strings/PrintPreview/PdfDefaultName");
    name = nameThatFits(name, type, folder);

    UiFileDialog dialog(UiFileDialog::Save, this);
    dialog.setWindowTitle(uiText(u"Strings/PrintPreview/PdfFileTitle"));
    // For the type "pdf" the filter ends in "(*.pdf)|*.pdf||": the shown text, a bar, the pattern
    // and the two bars that close the list.
    dialog.setFilter(bfGetString(u"Strings/PrintPreview/PdfFiles") + u" (*." + type + u")|*." + type + u"||");
    dialog.setDefaultExtension(type);
    dialog.setInitialFolder(folder);
    dialog.setFileName(name + u"." + type);
    if (dialog.doModal() != 1)
        return false;
    const XpString path = dialog.pathName();
    if (path.IsEmpty())
        return false;
    // The folder is remembered as soon as the file is chosen, even if the print fails afterwards.
    if (XpRegistry* key = bfOpenRegistryKey(u"Print")) {
        key->SetString(u"OutputFolder", XpFileOperation::GetFolder(path));
        XpRegistry::Close(key);
    }
    p.SetOutputFile(path);
    m_outputFile = path;
    return true;
}

XpString DlgPrintPreview::printFailureText(const XpPrintJob* job, bool atEnd) const
{
    // The job may be null, when the printer could not create one. Without a file or an error
    // number there is no reason to give, and the general text is used.
    const int error = job ? job->FileError() : 0;
    if (m_outputFile.IsEmpty() || error == 0)
        return bfGetString(atEnd ? u"Errors/Print/Failed" : u"Errors/Print/CantStart");
    XpString folder = XpFileOperation::GetFolder(m_outputFile);
    // A root folder "/" is only its separator; removing that would leave nothing to show.
    if (folder.GetLength() > 1)
        XpFileOperation::RemoveTrailingSeparator(folder);
    return bfFormatString(u"Errors/Print/File", xpGetDisplayText(XpFileOperation::GetFileName(m_outputFile)),
                          xpGetDisplayPath(folder), bfGetString(fileErrorReason(error)));
}

void DlgPrintPreview::onPrint()
{
    // Must come before applyCopies, which passes the number to the printer only when this is set.
    m_printed = true;
    applyCopies();
    const XpSharedPtr<XpPrinter> p = printer();
    if (!p) {
        ask(kOperationPrint, bfGetString(u"Errors/Print/NoPrinter"), bfPromptKindError | bfPromptOk);
        return;
    }
    // A printer that writes a file asks for its name first; cancelled,
    // nothing is printed and nothing said.
    const XpSharedPtr<BfDocument> printed = m_view->document();
    if (!chooseOutputFile(*p, printed ? printed->fileName() : XpString()))
        return;
    const bool managed = m_colorManagement->isChecked();
    m_colorSpace = managed ? 2 : 1;
    bool converting = m_view->prepare(m_colorSpace);
    // The user is asked only when managed colours are wanted and the printer does not report that
    // the system handles them. Any answer but No goes on.
    if (managed && !p->IsICMBySystem()) {
        if (ask(kOperationPrint, bfGetString(u"Warnings/Print/CantColorManagement"),
                bfPromptKindWarning | bfPromptYes | bfPromptNo) == bfPromptNo)
            return;
        // Asked again because the conversion begun above may have moved on while the question
        // stood open.
        converting = m_view->prepare(m_colorSpace);
    }
    if (converting) {
        DlgProgress progress(this);
        progress.setOperationCode(kOperationPrint);
        progress.setDocument(m_view->document());
        progress.setItemCount(1);
        progress.setSteps(kPrintSteps, 1);
        progress.setMessageKey(u"Messages/DocumentPrint");
        // A 2 ends this attempt but not the dialog, so the user can change something and print
        // again.
        if (progress.DoModal() == 2)
            return;
    }
    // The dialog closes only after a page that worked. On failure printPage has already told the
    // user why, and the settings stay as they were.
    if (printPage(*p)) {
        m_pagePrinted = true;
        endDialog(1);
    }
}

bool DlgPrintPreview::printPage(XpPrinter& p)
{
    // Set again before the job is created, since the printer's settings may have been changed
    // after fillProfiles set it.
    if (XpPrintDeviceMode* mode = p.GetDevMode())
        mode->icmMethod = XP_PRINT_ICM_SYSTEM;
    const std::unique_ptr<XpPrintJob> job = p.CreateJob();
    const XpSharedPtr<BfDocument> document = m_view->document();
    const XpString title = document ? FileNameOf(document->fileName()) : XpString();
    if (!job || !job->Begin(utf8(title)) || !job->Painter()) {
        ask(kOperationPrint, printFailureText(job.get(), false), bfPromptKindError | bfPromptOk);
        return false;
    }
    QPainter& painter = *job->Painter();
    // The printable part of the job's own page, at the job's resolution,
    // which may not be that of the printer's sizes the preview measured
    // with: the picture fits inside what the page can print.
    XpRect target(0, 0, m_printableArea.Width(), m_printableArea.Height());
    if (const QPaintDevice* device = painter.device(); device && device->width() > 0 && device->height() > 0)
        target = XpRect(0, 0, device->width(), device->height());
    painter.save();
    // In fill mode the picture is larger than the page on one side; the clip cuts off what hangs
    // over.
    painter.setClipRect(qRect(target));
    drawImage(painter, target, m_view->printPixmap(true), true);
    painter.restore();
    // A print that began well can still fail here, for instance when the file cannot be completed.
    // The job still exists at this point, so its error number can be read for the message.
    if (!job->End()) {
        ask(kOperationPrint, printFailureText(job.get(), true), bfPromptKindError | bfPromptOk);
        return false;
    }
    return true;
}

std::unique_ptr<XpCmsProfile> DlgPrintPreview::adobeRgbProfile()
{
    const XpString beside = xpGetProgramRelativePath(u"Vize_AdobeRGB_1998.icc");
    // The file beside the program is preferred; if it is absent or does not open, an equivalent
    // profile is built from the numbers below.
    if (!beside.IsEmpty())
        if (std::unique_ptr<XpCmsProfile> profile = XpCmsProfile::OpenFile(utf8(beside)))
            return profile;
    // Adobe RGB (1998): D65 white, its three primaries, gamma 563/256.
    return XpCmsProfile::CreateRgb({0.3127, 0.3290}, {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, 563.0 / 256.0,
                                   "Adobe RGB (1998)");
}

std::unique_ptr<XpCmsTransform> DlgPrintPreview::printerTransform() const
{
    // The source is fixed as Adobe RGB, so the transform suits only pixels prepared as managed.
    // drawImage asks for it only when colour management is on; if the result is null, the pixels
    // are drawn unconverted.
    const std::unique_ptr<XpCmsProfile> source = adobeRgbProfile();
    if (!source)
        return nullptr;
    const XpString path = selectedProfilePath();
    if (!path.IsEmpty()) {
        if (const std::unique_ptr<XpCmsProfile> chosen = XpCmsProfile::OpenFile(utf8(path)))
            if (std::unique_ptr<XpCmsTransform> transform =
                    XpCmsTransform::CreateBgra8(*source, *chosen, XpCmsIntent::Perceptual))
                return transform;
    }
    // Without a printer profile, or with one that cannot be used (gone
    // since it was listed, damaged), the print goes out in sRGB, which the
    // print system takes.
    const std::unique_ptr<XpCmsProfile> srgb = XpCmsProfile::CreateSrgb();
    return srgb ? XpCmsTransform::CreateBgra8(*source, *srgb, XpCmsIntent::Perceptual) : nullptr;
}

// Converts a copy, because Apply works in place and the source pixels belong to the document's
// pixmap, which the preview may show as well. The source must have 32 bits per pixel; drawImage
// checks that first.
bool DlgPrintPreview::convertForPrinter(const XpPixmapBase& pixels, XpPixmapBase& converted) const
{
    const std::unique_ptr<XpCmsTransform> transform = printerTransform();
    const XpPlaneBase* in = pixels.GetPlane(0);
    if (!transform || !in || converted.Allocate(in->GetWidth(), in->GetHeight()) != XP_OK)
        return false;
    const XpPlaneBase* out = converted.GetPlane(0);
    // Copied row by row because the two planes may pad their rows differently. A row of 1000
    // pixels is 4000 bytes, whatever the stride.
    for (int32_t y = 0; y < in->GetHeight(); ++y)
        std::copy_n(in->GetRow(y), size_t(in->GetWidth()) * 4, out->GetRow(y));
    transform->Apply(out->GetData(), out->GetWidth(), out->GetHeight(), size_t(out->GetStride()));
    return true;
}

bool DlgPrintPreview::convertImageForPrinter(QImage& image) const
{
    if (image.isNull())
        return false;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    const std::unique_ptr<XpCmsTransform> transform = printerTransform();
    if (!transform)
        return false;
    // 32-bit pixels lie in memory as blue, green, red, alpha.
    transform->Apply(image.bits(), image.width(), image.height(), size_t(image.bytesPerLine()));
    return true;
}

// Keeps the picture's proportions either way. For 3000 by 2000 on a target of 600 by 600, fit
// gives 600 by 400 and fill gives 900 by 600, whose overhang the clip in drawImage removes.
XpRect DlgPrintPreview::placeImage(const XpRect& target, int32_t width, int32_t height) const
{
    XpRect placed(0, 0, width, height);
    if (m_printType == 1)
        placed.FillInto(target);
    else
        placed.FitInto(target);
    return placed;
}

XpRect DlgPrintPreview::drawImage(QPainter& painter, const XpRect& target, const XpSharedPtr<BfPixmap>& pixmap,
                                  bool managed)
{
    const XpSharedPtr<BfDocument> document = m_view->document();
    XpPixmapBase* pixels = pixmap ? pixmap->pixels() : nullptr;
    const XpPlaneBase* plane = pixels ? pixels->GetPlane(0) : nullptr;
    // An empty rectangle tells the caller that nothing was drawn. Pixels of another depth are
    // refused because the copying and the transform count on four bytes each.
    if (!document || !plane || plane->GetBitsPerPixel() != 32)
        return XpRect();
    const XpRect source = document->image(0).pixmapRect(pixmap->type(), pixmap->level());
    // The document's rectangle and the plane may differ in size; the smaller one keeps the drawing
    // within the plane's rows.
    const int32_t w = std::min(source.Width(), plane->GetWidth());
    const int32_t h = std::min(source.Height(), plane->GetHeight());
    if (w <= 0 || h <= 0)
        return XpRect();
    const XpRect placed = placeImage(target, w, h);

    // Declared at this level because drawn may point into it until the end of the function.
    XpPixmapBgra converted;
    const XpPlaneBase* drawn = plane;
    if (managed && m_colorManagement->isChecked() && convertForPrinter(*pixels, converted))
        drawn = converted.GetPlane(0);
    const QImage image = uiImageOfRows(XpPixelRows{drawn->GetData(), drawn->GetWidth(), drawn->GetHeight(),
                                                   int32_t(drawn->GetStride())});
    painter.save();
    // Intersecting keeps the caller's clip in force: paintEvent has already limited the drawing to
    // the inside of the page's outline.
    painter.setClipRect(qRect(target), Qt::IntersectClip);
    if (!managed) {
        // On the screen: the picture scaled once to the device pixels it
        // covers, by averaging (a full-size picture drawn straight into a
        // small rectangle would be sampled, a small one stretched).
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // A picture placed at 400 by 300 on a screen with ratio 2 is scaled to 800 by 600. The
        // lower limit of 1 keeps a very thin picture from scaling to nothing.
        const QSize device(std::max(1, qRound(placed.Width() * ratio)), std::max(1, qRound(placed.Height() * ratio)));
        // The scaled picture is reused while the source pixels, their size and the target size are
        // the same, so a plain repaint does not scale again. redraw and onDestroy clear it when
        // the pixels change or go.
        if (m_shownFrom != drawn->GetData() || m_shownSourceSize != QSize(w, h) || m_shownSize != device) {
            m_shown = image.copy(0, 0, w, h).scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_shownFrom = drawn->GetData();
            m_shownSourceSize = QSize(w, h);
            m_shownSize = device;
        }
        m_shown.setDevicePixelRatio(ratio);
        // Replaces the white of the page with the picture's pixels instead of blending the two.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(qRect(placed)), m_shown);
    } else {
        UiDc dc(painter);
        dc.setStretchMode(XP_STRETCH_HALFTONE);
        dc.stretchImage(qRect(placed), image, QRect(0, 0, w, h));
    }
    painter.restore();
    // Returns the part that is covered: in fill mode the whole target, since the rest was clipped,
    // otherwise the placed rectangle.
    return m_printType == 1 ? target : placed;
}

XpRect DlgPrintPreview::previewArea() const
{
    const int32_t column = m_column ? m_column->width() : 0;
    // At a width of 780 and a column of 240 the right edge is 780 - 288 + 16 = 508. The column
    // starts at 780 - 16 - 240 = 524, which leaves a gap of 16.
    return XpRect(16, 16, width() - (column + 48) + 16, height() - 16);
}

XpRect DlgPrintPreview::pageRect() const
{
    XpRect area = previewArea();
    // Leaves a grey border round the sheet. In a dialog of 780 by 540 the area runs from 16 to 508
    // and from 16 to 524, so the sheet has 460 by 476 pixels to fit into.
    area.Inflate(-16, -16);
    XpRect page(0, 0, m_paperSize.x, m_paperSize.y);
    // Until a printer has given its paper size the sheet may be empty, and paintEvent then draws
    // just the grey area.
    if (page.IsEmpty() || area.IsEmpty())
        return XpRect();
    page.FitInto(area);
    return page;
}

XpRect DlgPrintPreview::printableRect() const
{
    const XpRect page = pageRect();
    // Returning the page itself avoids rounding, so that paintEvent's comparison finds the two
    // equal and draws no inner frame.
    if (m_printableArea == XpRect(0, 0, m_paperSize.x, m_paperSize.y))
        return page;
    // One factor serves both directions because the sheet keeps the paper's proportions. Paper
    // 3000 high on a page of 450 pixels gives 0.15, so a margin of 100 becomes 15 pixels and a
    // printable width of 1800 becomes 270.
    const double s = m_paperSize.y == 0 ? 0.0 : double(page.Height()) / double(m_paperSize.y);
    const int32_t left = page.left + Round(s * m_printableArea.left);
    const int32_t top = page.top + Round(s * m_printableArea.top);
    return XpRect(left, top, left + Round(s * m_printableArea.Width()), top + Round(s * m_printableArea.Height()));
}

void DlgPrintPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const XpRect area = previewArea();
    if (area.IsEmpty())
        return;
    const XpRect page = pageRect();
    const XpRect printable = printableRect();

    // The area round the page.
    painter.fillRect(qRect(area), QColor(0xC6, 0xC6, 0xC6));
    painter.setPen(QColor(0x9B, 0x9B, 0x9B));
    // A pen of one pixel draws the right and bottom lines just outside the given size, hence the 1
    // taken off. The same holds for the two outlines below.
    painter.drawRect(QRect(area.left, area.top, area.Width() - 1, area.Height() - 1));
    if (page.IsEmpty())
        return;
    // The page: outlined, white inside, its printable part framed unless it
    // is the whole sheet.
    painter.setPen(QColor(0x57, 0x57, 0x57));
    painter.drawRect(QRect(page.left, page.top, page.Width() - 1, page.Height() - 1));
    painter.fillRect(QRect(page.left + 1, page.top + 1, page.Width() - 2, page.Height() - 2), Qt::white);
    if (!(printable == page) && !printable.IsEmpty()) {
        painter.setPen(QColor(0xC8, 0xC8, 0xC8));
        painter.drawRect(QRect(printable.left, printable.top, printable.Width() - 1, printable.Height() - 1));
    }
    // The image over it, as the colours of the screen show it.
    painter.setClipRect(QRect(page.left + 1, page.top + 1, page.Width() - 2, page.Height() - 2));
    paintSheet(painter, printable);
}

XpSharedPtr<BfPixmap> DlgPrintPreview::screenPixmap() const
{
    // The preview is a small level of the picture; once the page's own
    // pixels are there in the screen's colours, they are what it shows.
    if (m_view->printColorSpace() == BfViewPrintPreview::screenColorSpace())
        if (XpSharedPtr<BfPixmap> page = m_view->printPixmap(true))
            return page;
    // Pixels prepared for managed printing would show false colours on the screen, so the small
    // level stays in use for them.
    return m_view->printPixmap(false);
}

void DlgPrintPreview::paintSheet(QPainter& painter, const XpRect& printable)
{
    // Passing false for managed leaves out the printer's profile and uses the scaled picture kept
    // for the screen.
    drawImage(painter, printable, screenPixmap(), false);
}

void DlgPrintPreview::resizeEvent(QResizeEvent* event)
{
    UiDialog::resizeEvent(event);
    // The grip is in no layout, so it has to be moved to the corner by hand at every new size.
    if (m_grip)
        m_grip->move(width() - m_grip->sizeHint().width(), height() - m_grip->sizeHint().height());
    if (!m_printerName.IsEmpty())
        onPaperChanged();
    update();
}

void DlgPrintPreview::onDestroy()
{
    // The placement is saved first, while the window still has its size. The scaled picture and
    // the pointer to its source are dropped before the view is released, so that the pointer does
    // not outlast the pixels.
    savePlacement();
    m_shown = QImage();
    m_shownFrom = nullptr;
    m_view->release();
    disconnectPlug(*m_view);
}
