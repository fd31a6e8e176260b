/*
 * Adds export settings to the file dialog for saving an image: quality, bit depth, colour space
 * and the area to store. The constructor starts m_parameters from the record of an earlier export,
 * if there is one, then builds the file types and the extra controls. onInitDone() fills those
 * controls, and the handlers at the end carry the user's changes back into m_parameters. The file
 * type leads: updateOutputControls() turns the filter entry into an output type and enables what
 * suits it. Callers that want the settings remembered must use DoModal(), which writes them after
 * the dialog is accepted.
 */
#include "tessaro/dialogs/DlgSaveFile.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

#include "base/XpFileOperation.h"
#include "framework/BfApplication.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfNotification.h"
#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiProfile.h"
#include "ui/UiString.h"

namespace {

// The file types, in the order the dialog offers them.
constexpr const char16_t* kRawFilter = u"Strings/FileFilter/Vzk";
constexpr const char16_t* kJpegFilter = u"Strings/FileFilter/Jpeg";
constexpr const char16_t* kTiffFilter = u"Strings/FileFilter/Tiff";

// Where the colour space the user chose is remembered in the profile.
constexpr const char16_t* kChoiceSection = u"SaveFile";
constexpr const char16_t* kChosenColorSpaceEntry = u"ChosenColorSpace";

// The texts of an output type: "<group>/Name" and "<group>/Extension".
XpString filterGroup(int32_t type)
{
    return XpString(type == BfExportParameters::kTypeRaw    ? kRawFilter
                    : type == BfExportParameters::kTypeJpeg ? kJpegFilter
                                                            : kTiffFilter);
}

} // namespace

DlgSaveFile::DlgSaveFile(const XpSharedPtr<BfDocument>& document, QWidget* parent)
    : UiFileDialog(Save, parent), m_document(document)
{
    // Must be set before buildFilter(), which offers the raw type only for a raw document. Without
    // a document it is false.
    m_raw = document && document->kind() == BfDocument::kKindRaw;

    // Without a remembered record the defaults hold; nobody is told.
    const XpString remembered = settingsFilePath(false);
    if (!remembered.IsEmpty())
        m_parameters.readFile(remembered);

    buildFilter();
    // Filter entries count from 1. A raw document has raw 1, JPEG 2 and TIFF 3; any other has JPEG
    // 1 and TIFF 2. A remembered raw type therefore falls on JPEG when the document is not raw,
    // and updateOutputControls() later corrects the type in m_parameters to match.
    int32_t entry;
    switch (m_parameters.type()) {
    case BfExportParameters::kTypeRaw:
        entry = 1;
        break;
    case BfExportParameters::kTypeJpeg:
        entry = m_raw ? 2 : 1;
        break;
    default:
        entry = m_raw ? 3 : 2;
        break;
    }
    setFilterIndex(entry);
    setDefaultExtension(m_extensions[entry - 1]);
    buildControls();
}

DlgSaveFile::~DlgSaveFile() = default;

// Without a settings folder the path stays empty, which both the constructor and DoModal() take to
// mean that there is no record to read or write.
XpString DlgSaveFile::settingsFilePath(bool create)
{
    const XpString folder = getSettingsFolderPath(create);
    return folder.IsEmpty() ? folder : XpFileOperation::JoinPath(folder, kSettingsFileName);
}

XpString DlgSaveFile::typeName(int32_t type)
{
    const XpString group = filterGroup(type);
    return bfGetString(group + u"/Name") + u" (*." + bfGetString(group + u"/Extension") + u")";
}

// Builds the filter text and m_extensions side by side, so that filter entry n always belongs to
// m_extensions[n - 1]. Skipping the raw type leaves it out of both. An extension of tif gives an
// entry that ends in (*.tif)|*.tif| after the type's name.
void DlgSaveFile::buildFilter()
{
    m_filter = XpString();
    m_extensions.clear();
    for (const int32_t type :
         {BfExportParameters::kTypeRaw, BfExportParameters::kTypeJpeg, BfExportParameters::kTypeTiff}) {
        if (type == BfExportParameters::kTypeRaw && !m_raw)
            continue;
        const XpString extension = bfGetString(filterGroup(type) + u"/Extension");
        m_extensions.push_back(extension);
        m_filter += typeName(type) + u"|*." + extension + u"|";
    }
    setFilter(m_filter);
}

void DlgSaveFile::buildControls()
{
    auto* controls = new QWidget;
    auto* grid = new QGridLayout(controls);
    grid->setContentsMargins(0, 0, 0, 0);

    m_quality = new QComboBox(controls);
    uiSetId(m_quality, kIdQuality);
    m_colorSpace = new QComboBox(controls);
    uiSetId(m_colorSpace, kIdColorSpace);
    m_storeImageArea = new QComboBox(controls);
    uiSetId(m_storeImageArea, kIdStoreImageArea);
    m_bitCount8 = new QRadioButton(uiToQString(bfFormatString(u"Strings/BitCount", 8)), controls);
    uiSetId(m_bitCount8, kIdBitCount8);
    m_bitCount16 = new QRadioButton(uiToQString(bfFormatString(u"Strings/BitCount", 16)), controls);
    uiSetId(m_bitCount16, kIdBitCount16);
    auto* bits = new QHBoxLayout;
    bits->addWidget(m_bitCount8);
    bits->addWidget(m_bitCount16);
    bits->addStretch();

    grid->addWidget(new QLabel(uiText(u"Strings/Quality/Name"), controls), 0, 0);
    grid->addWidget(m_quality, 0, 1);
    grid->addWidget(new QLabel(uiText(u"Strings/BitDepth"), controls), 0, 2);
    grid->addLayout(bits, 0, 3);
    grid->addWidget(new QLabel(uiText(u"Strings/ColorSpace/Name"), controls), 1, 0);
    grid->addWidget(m_colorSpace, 1, 1);
    grid->addWidget(new QLabel(uiText(u"Strings/StoreImageArea/Name"), controls), 1, 2);
    grid->addWidget(m_storeImageArea, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    setExtraControls(controls);

    // Only the user's choices reach the record: onInitDone fills the
    // boxes with these signals blocked.
    QObject::connect(m_quality, &QComboBox::currentIndexChanged, this, [this](int i) { OnSelChangeQuality(i); });
    QObject::connect(m_colorSpace, &QComboBox::currentIndexChanged, this,
                     [this](int i) { OnSelChangeColorSpace(i); });
    QObject::connect(m_storeImageArea, &QComboBox::currentIndexChanged, this,
                     [this](int i) { OnSelChangeStoreImageArea(i); });
    mapCommand(kIdBitCount8, [this] { OnBitCount8(); });
    mapCommand(kIdBitCount16, [this] { OnBitCount16(); });
}

// Proposes the source's folder and title without its extension. The two are joined as they are, so
// the folder part has to bring its own separator.
void DlgSaveFile::composeFileName(const XpString& sourcePath)
{
    XpString folder;
    XpString title;
    XpFileOperation::SplitPath(sourcePath, &folder, &title, nullptr);
    m_fileName = folder + title;
    // One place of the capacity stays free: with a capacity of 100, at most 99 characters are
    // kept, and the cut falls at the end of the title.
    if (m_fileName.GetLength() > kFileNameCapacity - 1)
        m_fileName = m_fileName.Left(kFileNameCapacity - 1);
    setFileName(m_fileName);
}

// Presets the colour space without touching m_chosenColorSpace, so a preset is not remembered as
// the user's choice. It has to be called before onInitDone() for the box to show it.
void DlgSaveFile::setColorSpace(int32_t colorSpace)
{
    m_parameters.setColorSpace(colorSpace);
}

int32_t DlgSaveFile::DoModal()
{
    const int32_t result = doModal();
    if (result == 1) {
        // A record that cannot be written only costs the next export its
        // starting point.
        const XpString path = settingsFilePath(true);
        if (!path.IsEmpty())
            m_parameters.writeFile(path);
        // 0 means that the user did not change the colour space box; the entry from an earlier
        // choice then stays in the profile.
        if (m_chosenColorSpace != 0)
            if (UiApp* app = UiApp::instance())
                app->profile().writeInt(kChoiceSection, kChosenColorSpaceEntry, m_chosenColorSpace);
    }
    return result;
}

void DlgSaveFile::onInitDone()
{
    {
        const QSignalBlocker blockQuality(m_quality);
        const QSignalBlocker blockColorSpace(m_colorSpace);
        m_quality->clear();
        for (const char16_t* key : BfExportParameters::kQualityNameKeys)
            m_quality->addItem(uiText(key));
        m_quality->setCurrentIndex(m_parameters.quality());

        m_colorSpace->clear();
        // Each item carries its colour space value as data, which OnSelChangeColorSpace() reads
        // back; the position in the box is not the value.
        for (int32_t space = BfExportParameters::kColorSpaceSRGB; space <= BfExportParameters::kColorSpaceWideGamutRGB;
             ++space)
            m_colorSpace->addItem(uiToQString(bfGetColorSpaceName(space)), space);
        m_colorSpace->setCurrentIndex(m_colorSpace->findData(m_parameters.colorSpace()));
    }
    (m_parameters.bitCount() == 8 ? m_bitCount8 : m_bitCount16)->setChecked(true);
    fillStoreImageArea();
    updateOutputControls();
}

// Offers the areas this image has and preselects one. The whole size is always in the list; the
// trimmed and 16:9 areas are added only when the image information calls for them.
void DlgSaveFile::fillStoreImageArea()
{
    bool trimmed = false;
    int32_t maskMode = 0;
    if (m_document) {
        // The lock covers just the reading. The reference to the image information is used only
        // inside this block, and the two results are copied out before the box is filled.
        BfDocumentReadLock lock(*m_document);
        const BfImageInformation& information = m_document->imageInformation();
        trimmed = information.imageArea() != m_document->image(0).levelImageRect(3);
        maskMode = information.aspectMaskMode();
    }
    // Either mask flag puts the 16:9 area in the list, but only kAspectFrame16_9 makes it the
    // preselected one further down.
    const bool masked = maskMode & (BfImageInformation::kAspectFrame1080 | BfImageInformation::kAspectFrame16_9);

    const QSignalBlocker block(m_storeImageArea);
    m_storeImageArea->clear();
    m_storeImageArea->addItem(uiText(u"Strings/StoreImageArea/WholeSize"), BfExportParameters::kAreaWholeSize);
    if (trimmed)
        m_storeImageArea->addItem(uiText(u"Strings/StoreImageArea/TrimmedArea"), BfExportParameters::kAreaTrimmed);
    if (masked)
        m_storeImageArea->addItem(uiText(u"Strings/StoreImageArea/Aspect16_9"), BfExportParameters::kAreaAspect16_9);

    // The image decides which area is offered first, not the last export.
    int32_t area = BfExportParameters::kAreaWholeSize;
    if (maskMode & BfImageInformation::kAspectFrame16_9)
        area = BfExportParameters::kAreaAspect16_9;
    else if (trimmed)
        area = BfExportParameters::kAreaTrimmed;
    // The area chosen above is one that was added to the box under the same condition, so
    // findData() finds it.
    m_storeImageArea->setCurrentIndex(m_storeImageArea->findData(area));
    // The box's signal is blocked, so OnSelChangeStoreImageArea() does not run and the preselected
    // area has to be stored here.
    m_parameters.setStoreImageArea(area);
}

// Takes the output type from the filter entry and sets the controls to match. It does not write
// the bit count, so a 16 stored for TIFF is not replaced when JPEG shows the 8-bit button.
void DlgSaveFile::updateOutputControls()
{
    const int32_t entry = filterIndex();
    if (entry < 1 || entry > static_cast<int32_t>(m_extensions.size()))
        return;
    // Without the raw entry the list starts at JPEG, so entry 1 becomes type 2. This needs the
    // type constants to run raw 1, JPEG 2, TIFF 3, in the order buildFilter() uses.
    const int32_t type = m_raw ? entry : entry + 1;
    m_parameters.setType(type);
    const bool jpeg = type == BfExportParameters::kTypeJpeg;
    const bool tiff = type == BfExportParameters::kTypeTiff;
    m_quality->setEnabled(jpeg);
    m_colorSpace->setEnabled(jpeg || tiff);
    m_bitCount8->setEnabled(tiff);
    m_bitCount16->setEnabled(tiff);
    // A JPEG holds 8 bits per channel, whatever is chosen for a TIFF.
    (jpeg || m_parameters.bitCount() == 8 ? m_bitCount8 : m_bitCount16)->setChecked(true);
    m_storeImageArea->setEnabled(jpeg || tiff);
}

// updateOutputControls() has to come first: it stores the new type in m_parameters, which
// nameForType() reads to pick the extension.
void DlgSaveFile::onTypeChange()
{
    updateOutputControls();
    const int32_t entry = filterIndex();
    if (entry >= 1 && entry <= static_cast<int32_t>(m_extensions.size()))
        setDefaultExtension(m_extensions[entry - 1]);
    // A name that carries a picture type's extension takes the new type's;
    // a name without one gets it when it is taken.
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        const XpString typed = uiFromQString(name->text());
        if (BfDocumentManager::documentKindOf(typed) != BfDocumentManager::kNotSupported)
            name->setText(nameForType(name->text()));
    }
}

QString DlgSaveFile::nameForType(const QString& typed) const
{
    return uiToQString(BfDocumentManager::pathForType(uiFromQString(typed), m_parameters.type()));
}

// Refuses an invalid name with a warning. The refused characters are listed with a space after
// each, so that they can be told apart in the message. The result is false even when there is no
// application object to show it.
bool DlgSaveFile::onFileNameOK()
{
    const XpString name = fileName();
    if (XpFileOperation::IsValidFileName(name))
        return true;

    // The message names every character a name may not hold.
    const XpString refused = XpFileOperation::GetInvalidNameChars();
    XpString list;
    for (int32_t i = 0; i < refused.GetLength(); ++i) {
        list += refused.GetString()[i];
        list += u' ';
    }
    if (UiApp* app = UiApp::instance())
        app->showMessage(bfFormatString(u"Errors/File/InvalidFileName", list), bfPromptKindWarning | bfPromptOk);
    return false;
}

void DlgSaveFile::OnSelChangeQuality(int index)
{
    // The index is -1 when the box has no current item; the stored value is then kept.
    if (index >= 0)
        m_parameters.setQuality(index);
}

void DlgSaveFile::OnSelChangeColorSpace(int index)
{
    if (index >= 0) {
        m_parameters.setColorSpace(m_colorSpace->itemData(index).toInt());
        // Only a change made outside the blocked filling gets here, so a value other than 0 marks
        // a choice that DoModal() should remember.
        m_chosenColorSpace = m_parameters.colorSpace();
    }
}

// Gives the colour space remembered by DoModal(), or 0 when there is no application object, no
// entry, or a value outside the known range. Callers must treat 0 as no choice.
int32_t DlgSaveFile::chosenColorSpace()
{
    UiApp* app = UiApp::instance();
    const int32_t space = app ? app->profile().getInt(kChoiceSection, kChosenColorSpaceEntry, 0) : 0;
    return space >= BfExportParameters::kColorSpaceSRGB && space <= BfExportParameters::kColorSpaceWideGamutRGB ? space
                                                                                                               : 0;
}

void DlgSaveFile::OnSelChangeStoreImageArea(int index)
{
    if (index >= 0)
        m_parameters.setStoreImageArea(m_storeImageArea->itemData(index).toInt());
}

void DlgSaveFile::OnBitCount8()
{
    m_parameters.setBitCount(8);
}

void DlgSaveFile::OnBitCount16()
{
    m_parameters.setBitCount(16);
}
