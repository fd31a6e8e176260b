/*
 * Builds the rows of label, value and key that describe a picture, from a file or from an open
 * document. buildFileInformation detects the type, reads tags and size and adds numbered rows;
 * buildDocumentInformation takes the framework's rows and then adjusts colour rows 25 and 48. A
 * row's number is part of its string key, which gives the label and by which later steps find the
 * row, so numbers and string tables must change together. PlInformationList holds finished rows
 * under a mutex and reports each change through a callback.
 */
#include "pellora/common/PlInformation.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "browser/XfApplication.h"
#include "framework/BfDocument.h"
#include "framework/BfStringsManager.h"
#include "framework/BfTagValueFormatter.h"
#include "imaging/XpColorSpace.h"
#include "imaging/XpFileType.h"
#include "imaging/XpImageIoFactory.h"
#include "imaging/XpTiffTagData.h"
#include "imaging/XpTiffTagIFD.h"
#include "imaging/XpTiffTagManager.h"
#include "pellora/common/PlFramework.h"

namespace pellora {

namespace {

constexpr uint16_t kTagSoftware = 305;
constexpr uint16_t kTagIsoSpeed = 34855;
constexpr uint16_t kTagMakerNoteImageSize = 0xB02B;  // LONG (height, width)
constexpr uint16_t kTagImageWidth = 256;
constexpr uint16_t kTagImageLength = 257;
constexpr uint32_t kKindJpeg = 1;
constexpr uint32_t kKindTiff = 2;

// pellora's string tables in lookup order, kept alive while in use.
struct StringTables {
    // With no application running, both members stay empty and tagTexts() returns null. An
    // application that lists no managers still contributes its single one.
    StringTables()
    {
        if (BfApplication* application = getBfApplication()) {
            owned = application->getStringsManagers();
            for (const XpSharedPtr<BfStringsManager>& table : owned)
                tables.push_back(table.get());
            if (tables.empty())
                tables.push_back(application->getStringsManager());
        }
    }
    // pellora's own table names the tag values.
    const BfStringsManager* tagTexts() const { return tables.empty() ? nullptr : tables.front(); }

    // tables holds raw pointers to these managers, so the two must live equally long; dropping
    // owned could leave tables dangling.
    std::vector<XpSharedPtr<BfStringsManager>> owned;
    BfStringTables tables;
};

XpString decimal(int32_t value)
{
    XpString text;
    text.Format(u"%d", value);
    return text;
}

// The key serves for the label lookup and for finding the row again: 25 gives
// "InformationPanel/25".
XpString lineKey(int32_t n)
{
    XpString key;
    key.Format(u"InformationPanel/%d", n);
    return key;
}

// Adds the row even when the value is empty, so the label still shows and plFillInformationGaps
// can fill the value later.
void addLine(PlInformationLines& lines, int32_t n, const XpString& value)
{
    const XpString key = lineKey(n);
    lines.push_back({getLocalizedString(key), value, key});
}

// The kind sits in the second lowest byte: 0x0203 shifted right by 8 gives 2, which is kKindTiff.
// The low byte does not matter here.
uint32_t fileKind(uint32_t type)
{
    return (type >> 8) & 0xFF;
}

// The detected type decides for JPEG and TIFF, whatever the extension says. Other files go by
// extension, ignoring case, and an extension not listed here gives an empty text. The tags are
// looked at for ".vzk" alone.
XpString fileTypeText(const XpString& path, uint32_t type, const XpTiffTagManager* tags)
{
    if (fileKind(type) == kKindJpeg)
        return getLocalizedString(u"Strings/FileFilter/Jpeg/Type");
    if (fileKind(type) == kKindTiff)
        return getLocalizedString(u"Strings/FileFilter/Tiff/Type");
    const XpString extension = XpFileOperation::GetExtension(path);
    if (extension.CompareNoCase(u".qmt") == 0)
        return getLocalizedString(u"Strings/FileFilter/Qmt/Type");
    if (extension.CompareNoCase(u".qm2") == 0)
        return getLocalizedString(u"Strings/FileFilter/Qm2/Type");
    if (extension.CompareNoCase(u".vzk") != 0)
        return XpString();
    const XpTiffTagIFD* ifd0 = tags ? tags->IfdAt(0) : nullptr;
    const XpString software = ifd0 ? ifd0->FindAsciiWide(kTagSoftware) : XpString();
    // The literal is exactly 11 characters long, so any text may follow the "v". A different
    // length in Left() would make the comparison fail for every file.
    if (software.Left(11) == XpString(u"VAVO-R420 v"))
        return getLocalizedString(u"Strings/FileFilter/Vzk/Type");
    // Missing tags count as the normal form, the same as a raw file type of 0.
    return getLocalizedString(tags && tags->GetRawFileType() != 0 ? u"Strings/FileFilter/Vzk2Comp/Type"
                                                                  : u"Strings/FileFilter/Vzk2Normal/Type");
}

// Width and height texts; empty where nothing tells them.
void imageSize(const XpString& path, uint32_t type, XpImageIo* reader, const XpTiffTagManager* tags,
               XpString& width, XpString& height)
{
    // A JPEG's size comes from the reader alone. If reading fails, both texts stay empty and the
    // tags are not tried.
    if (fileKind(type) == kKindJpeg) {
        XpSize size;
        if (reader && reader->GetImageSize(path, size) == XP_OK) {
            width = decimal(size.x);
            height = decimal(size.y);
        }
        return;
    }
    if (!tags)
        return;
    const XpTiffTagIFD* makerNote = tags->MakerNoteIfd();
    if (makerNote) {
        const auto* value = makerNote->FindTagOf<XpTiffTagTypeLong>(kTagMakerNoteImageSize);
        // The count is checked before indexing. The height comes first in the tag: the values
        // {2608, 3888} give width 3888 and height 2608.
        if (value && value->GetCount() == 2) {
            width = decimal(int32_t((*value)[1]));
            height = decimal(int32_t((*value)[0]));
            return;
        }
    } else {
        // This table is used only when the file has no maker note at all. A maker note without a
        // usable size tag goes straight on to the sub-IFD below.
        static const struct {
            const char16_t* model;
            const char16_t* width;
            const char16_t* height;
        } models[] = {
            {u"QRX-B512", u"3360", u"2460"},
            {u"QRX-T6", u"3168", u"2324"},
            {u"QRX-M4", u"3984", u"2608"},
            {u"VAVO-R420", u"3888", u"2608"},
        };
        const XpTiffTagIFD* ifd0 = tags->IfdAt(0);
        const XpString model = ifd0 ? ifd0->FindAsciiWide(BfTagValueFormatter::kTagModel) : XpString();
        for (const auto& entry : models)
            if (model.CompareNoCase(entry.model) == 0) {
                width = entry.width;
                height = entry.height;
                return;
            }
    }
    // Where neither the maker note nor the camera's table tells it (a
    // camera the table does not know): the size of the sensor data the
    // file holds.
    if (const XpTiffTagIFD* raw = tags->SubIfd()) {
        // SHORT or LONG, as TIFF allows.
        const auto dimension = [raw](uint16_t tag) {
            // A zero from FindLong is taken as "not stored as LONG", and the SHORT form is tried.
            // If that is zero as well, the check below rejects the size.
            const uint32_t value = raw->FindLong(tag);
            return value != 0 ? value : uint32_t(raw->FindShort(tag));
        };
        const uint32_t w = dimension(kTagImageWidth);
        const uint32_t h = dimension(kTagImageLength);
        // decimal() takes an int32_t, so a larger value would turn negative in the cast. Both
        // sides must pass, or neither text is set.
        if (w > 0 && h > 0 && w <= uint32_t(INT32_MAX) && h <= uint32_t(INT32_MAX)) {
            width = decimal(int32_t(w));
            height = decimal(int32_t(h));
        }
    }
}

// The text of "ExifTag/40961/<code>" in the browser's strings (pellora's own
// lookup when the browser side is not running); null when no table has it.
bool colorSpaceName(const XpString& code, XpString& text)
{
    // For code "1" the key becomes "ExifTag/40961/1".
    const XpString group = u"ExifTag/40961";
    const XpString key = group + u"/" + code;
    if (const browser::XfApplication* application = browser::getXfApplication()) {
        // The first table that contains the key wins, so the order of the managers matters.
        for (const XpSharedPtr<BfStringsManager>& table : application->getStringsManagers())
            if (table->contains(key)) {
                text = table->getGroupString(group, code);
                return true;
            }
        // While the browser side is running, pellora's own lookup is not tried, even when no
        // browser table has the key. text is left as it was.
        return false;
    }
    if (!hasLocalizedString(key))
        return false;
    text = getLocalizedStringInGroup(group, code);
    return true;
}

// The EXIF ColorSpace text, replaced by the name of the colour space the
// embedded profile describes.
XpString colorSpaceText(const BfTagValueFormatter& formatter, XpImageIo* reader, const XpString& path)
{
    // This EXIF text is the fallback. It stays when there is no reader, the file cannot be opened,
    // the profile gives no code, or no string table names the code, because colorSpaceName writes
    // to text only on success.
    XpString text = formatter.formatTag(BfTagValueFormatter::kTagColorSpace);
    std::vector<uint8_t> profile;
    if (reader) {
        XpFile file;
        if (file.OpenPath(path, XP_FILE_READ, XP_SHARE_READ) == XP_OK)
            profile = reader->ReadIccProfileBytes(file, 0);
    }
    const XpString code = colorSpaceCodeOfProfile(profile);
    if (!code.IsEmpty())
        colorSpaceName(code, text);
    return text;
}

XpString colorModeText(int32_t mode)
{
    // A negative mode means that none was found and gives an empty value, so row 48 appears with
    // its label alone.
    return mode < 0 ? XpString() : getLocalizedStringInGroup(u"ColorMode", decimal(mode));
}

// The colour-mode line and the maker-note lines of a file's tags.
void addMakerNoteLines(PlInformationLines& lines, const XpTiffTagManager& tags, const StringTables& strings)
{
    // The cast makes the value signed so that a negative result can select the second way:
    // 0xFFFFFFFF becomes -1, and the mode is then worked out from the maker note's texts.
    const int32_t value = int32_t(tags.GetMakerNoteTagB029());
    const int32_t mode = value >= 0 ? bfColorModeOfMakerNoteValue(value) : bfColorModeOfMakerNoteTexts(tags);
    addLine(lines, 48, colorModeText(mode));
    // Appends after row 48, so the maker-note rows end up last in the list.
    bfAppendMakerNoteRows(tags, strings.tables, lines);
}

} // namespace

// Returns the last part of the string key that colorSpaceName looks up, so each code has to match
// an entry in the string tables. An empty profile or one of an unrecognised kind returns an empty
// string, which makes colorSpaceText keep the EXIF text.
XpString colorSpaceCodeOfProfile(const std::vector<uint8_t>& profile)
{
    if (profile.empty())
        return XpString();
    switch (xpColorSpaceOfProfile(profile)) {
    case XP_COLOR_SPACE_SRGB:
        return u"1";
    case XP_COLOR_SPACE_ADOBE_RGB:
        return u"65535";
    case XP_COLOR_SPACE_WIDE_GAMUT:
        return u"65533";
    case XP_COLOR_SPACE_OTHER:
        return u"Other";
    default:
        return XpString();
    }
}

// The rows appear in the order they are added here. Name and type are given for any path; the rest
// depends on whether tags could be read.
PlInformationLines buildFileInformation(const XpString& path)
{
    PlInformationLines lines;
    const uint32_t type = xpGetFileType(path);
    const XpSharedPtr<XpImageIo> reader = xpCreateImageIo(type);
    // A type without a reader leaves tags null, and the function then takes the short way out
    // below.
    const XpSharedPtr<XpTiffTagManager> tags = reader ? reader->ReadTagManager(path) : nullptr;
    const StringTables strings;
    const BfTagValueFormatter formatter(tags, strings.tagTexts());
    // Formats one tag and adds it as row n. It captures by reference, so it may be used only
    // inside this function.
    auto tag = [&](int32_t n, uint16_t number) { addLine(lines, n, formatter.formatTag(number)); };

    addLine(lines, 0, XpFileOperation::GetLastComponent(path));
    addLine(lines, 1, fileTypeText(path, type, tags.get()));
    if (!tags) {
        // A picture without tags (a JPEG without EXIF) still tells its size.
        XpString width;
        XpString height;
        imageSize(path, type, reader.get(), nullptr, width, height);
        // Without tags the size rows appear only if both numbers are known. With tags, further
        // down, they are added even when empty.
        if (!width.IsEmpty() && !height.IsEmpty()) {
            addLine(lines, 4, width);
            addLine(lines, 5, height);
        }
        return lines;
    }
    tag(2, BfTagValueFormatter::kTagDateTimeOriginal);
    tag(3, BfTagValueFormatter::kTagDateTime);
    XpString width;
    XpString height;
    imageSize(path, type, reader.get(), tags.get(), width, height);
    addLine(lines, 4, width);
    addLine(lines, 5, height);
    tag(6, BfTagValueFormatter::kTagOrientation);
    tag(7, BfTagValueFormatter::kTagMake);
    tag(8, BfTagValueFormatter::kTagModel);
    tag(9, BfTagValueFormatter::kTagMaxApertureValue);
    tag(10, BfTagValueFormatter::kTagFocalLength);
    tag(11, BfTagValueFormatter::kTagShutterSpeedValue);
    tag(12, BfTagValueFormatter::kTagFNumber);
    tag(13, BfTagValueFormatter::kTagExposureBiasValue);
    tag(14, BfTagValueFormatter::kTagExposureProgram);
    tag(15, BfTagValueFormatter::kTagMeteringMode);
    tag(16, kTagIsoSpeed);
    tag(17, BfTagValueFormatter::kTagLightSource);
    tag(18, BfTagValueFormatter::kTagWhiteBalance);
    // A file without an EXIF directory still gets the three flash rows, empty, so the list keeps
    // its usual shape.
    if (!formatter.exifIfd()) {
        for (int32_t n = 19; n <= 21; ++n)
            addLine(lines, n, XpString());
    } else {
        std::vector<XpString> flash;
        formatter.appendTagLines(BfTagValueFormatter::kTagFlash, flash);
        // One flash tag fills rows 19 to 21, one text each. The size is checked before indexing,
        // and any other number of texts adds no flash row.
        if (flash.size() == 3)
            for (int32_t i = 0; i < 3; ++i)
                addLine(lines, 19 + i, flash[size_t(i)]);
    }
    tag(22, BfTagValueFormatter::kTagSaturation);
    tag(23, BfTagValueFormatter::kTagContrast);
    tag(24, BfTagValueFormatter::kTagSharpness);
    addLine(lines, 25, colorSpaceText(formatter, reader.get(), path));
    tag(26, BfTagValueFormatter::kTagSceneCaptureType);
    addMakerNoteLines(lines, *tags, strings);
    return lines;
}

// Merges rows from another source without overwriting: a value already present stays. Rows are
// matched by label, since the other source has no keys. If lines has "Make" empty and "Model"
// filled, and other names both, only "Make" takes the new value.
void plFillInformationGaps(PlInformationLines& lines, const std::vector<std::pair<XpString, XpString>>& other)
{
    for (const std::pair<XpString, XpString>& line : other) {
        const XpString& label = line.first;
        const XpString& value = line.second;
        if (value.IsEmpty() || label.IsEmpty())
            continue;
        const auto same = std::find_if(lines.begin(), lines.end(),
                                       [&label](const PlInformationLine& own) { return own.label == label; });
        // An unknown label is appended with an empty key, so a lookup by key, as in
        // applyDocumentColourRules, does not find it. A repeated label in other meets the row just
        // added and changes nothing.
        if (same == lines.end())
            lines.push_back({label, value, XpString()});
        else if (same->value.IsEmpty())
            same->value = value;
    }
}

// Rows are looked up by key because labels change with the language. A row that is missing is
// skipped, not created.
void applyDocumentColourRules(PlInformationLines& lines, const XpString& colorSpace, bool withTags)
{
    const auto find = [&](int32_t n) {
        const XpString key = lineKey(n);
        return std::find_if(lines.begin(), lines.end(), [&](const PlInformationLine& line) { return line.key == key; });
    };
    if (const auto space = find(25); space != lines.end())
        space->value = colorSpace;
    // Without tags pellora shows no colour-mode line.
    if (!withTags)
        if (const auto mode = find(48); mode != lines.end())
            lines.erase(mode);
}

// Returns no rows for a null document, and stops before reading any file when the framework gives
// none. Otherwise the framework's rows stay as they are except for the colour rows.
PlInformationLines buildDocumentInformation(const XpSharedPtr<BfDocument>& document)
{
    if (!document)
        return {};
    const StringTables strings;
    PlInformationLines lines = bfBuildInformationRows(*document, strings.tables);
    if (lines.empty())
        return lines;
    XpSharedPtr<XpTiffTagManager> tags;
    XpString readPath;
    {
        // The lock covers only taking the tag manager and the path. The slower file access below
        // runs without it, while the shared pointer keeps the tags alive.
        BfDocumentReadLock lock(*document);
        tags = document->imageInformation().tagManager();
        readPath = document->readPath();
    }
    const XpSharedPtr<XpImageIo> reader = xpCreateImageIo(xpGetFileType(readPath));
    const BfTagValueFormatter formatter(tags, strings.tagTexts());
    applyDocumentColourRules(lines, colorSpaceText(formatter, reader.get(), readPath), tags != nullptr);
    return lines;
}

void PlInformationList::setLines(PlInformationLines lines)
{
    {
        // The inner scope releases the mutex before changed() runs. The callback may call lines(),
        // which takes the same mutex and would deadlock if it were still held.
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines = std::move(lines);
    }
    changed();
}

void PlInformationList::clear()
{
    setLines(PlInformationLines());
}

// Returns a copy made under the lock, so the caller can walk it while another thread sets new
// rows.
PlInformationLines PlInformationList::lines() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
}

void PlInformationList::changed()
{
    if (m_update)
        m_update();
}

} // namespace pellora
