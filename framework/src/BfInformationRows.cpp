/*
 * Builds the labelled rows of an information panel from a loaded document: file name and kind,
 * dates, size, EXIF values, colour space and maker-note values. bfBuildInformationRows() holds the
 * document's read lock while it adds the rows in display order to a Rows object, which also looks
 * up the texts in one or more string tables. bfAppendMakerNoteRows() makes just the maker-note
 * rows from a set of tags, without a document. A value that cannot be found mostly leaves a row
 * with an empty text, but the size rows, and the maker-note rows of a document without tags, are
 * left out altogether.
 */
#include "framework/BfInformationRows.h"

#include "base/XpFileOperation.h"
#include "framework/BfApplication.h"
#include "framework/BfDocument.h"
#include "framework/BfPixmap.h"
#include "framework/BfStringsManager.h"
#include "framework/BfTagValueFormatter.h"
#include "imaging/XpColorSpace.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpTiffTagData.h"
#include "imaging/XpTiffTagIFD.h"
#include "imaging/XpTiffTagManager.h"
#include "imaging/XpTiffTags.h"

namespace {

// Maker-note tags of the information rows.
constexpr uint16_t kTagWhiteBalanceKelvin = 45089;     // LONG, 0: none
constexpr uint16_t kTagColorCompensation = 45090;      // LONG, low 16 bits signed
constexpr uint16_t kTagWhiteBalanceMode = 45091;       // LONG, "VizeTag/45091"
constexpr uint16_t kTagSharpnessMode = 45092;          // LONG, "VizeTag/45092"
constexpr uint16_t kTagNoiseReduction = 45093;         // LONG, "VizeTag/45093"
constexpr uint16_t kTagStabilizer = 45094;             // LONG, bit 0 on
// Used only when the lens record gives no text.
constexpr uint16_t kTagLensId = 45095;                 // LONG, lens table
constexpr uint16_t kTagLensRecord = 45098;             // 8 bytes
constexpr uint16_t kTagColorModeName = 45088;          // ASCII

constexpr int32_t kPixmapLevelFullSize = 3;

// The rows and the texts they are made with: the tables in order, the
// first non-empty text winning.
class Rows {
public:
    // Keeps a reference, so the tables must outlive this object.
    explicit Rows(const BfStringTables& tables) : m_tables(tables) {}

    XpString text(const XpString& key) const
    {
        return first([&](const BfStringsManager& table) { return table.getString(key); });
    }
    XpString group(const XpString& groupKey, const XpString& key) const
    {
        return first([&](const BfStringsManager& table) { return table.getGroupString(groupKey, key); });
    }
    // The text of the key filled with two texts.
    XpString format(const XpString& key, const XpString& one, const XpString& two) const
    {
        const XpFormatArg args[] = {one, two};
        return first([&](const BfStringsManager& table) { return table.formatStringV(key, args); });
    }
    bool contains(const XpString& key) const
    {
        // Asks only whether the key is there. A key with an empty text counts here, while first()
        // would pass over it.
        for (const BfStringsManager* table : m_tables)
            if (table && table->contains(key))
                return true;
        return false;
    }

    // A row labelled with the text of its key ("InformationPanel/<n>";
    // the keys stand whole at the calls, where the text-key test finds them).
    void add(const char16_t* labelKey, const XpString& value) { rows.push_back({text(labelKey), value, labelKey}); }

    std::vector<BfInformationRow> rows;

private:
    template <class Lookup>
    XpString first(Lookup lookup) const
    {
        // Null entries are skipped, and an empty text lets the next table try. If no table has a
        // text, the result is empty.
        for (const BfStringsManager* table : m_tables)
            if (table)
                if (XpString found = lookup(*table); !found.IsEmpty())
                    return found;
        return XpString();
    }

    const BfStringTables& m_tables;
};

XpString decimal(int32_t value)
{
    XpString text;
    text.Format(u"%d", value);
    return text;
}

// A maker-note tag used only when it is a LONG: its first element.
bool makerNoteLong(const XpTiffTagIFD* makerNote, uint16_t tag, uint32_t& value)
{
    // FindTagOf gives nothing for a tag stored with another type. On false, value keeps what it
    // held before, so callers may read it only after true.
    const auto* data = makerNote ? makerNote->FindTagOf<XpTiffTagTypeLong>(tag) : nullptr;
    if (!data || data->GetCount() == 0)
        return false;
    value = (*data)[0];
    return true;
}

// Returns the key of a text, not the text itself; the caller looks it up.
XpString fileKindText(const BfDocument& document, const XpTiffTagManager* tags)
{
    switch (document.kind()) {
    case BfDocument::kKindJpeg:
        return u"Strings/FileFilter/Jpeg/Type";
    case BfDocument::kKindTiff:
        return u"Strings/FileFilter/Tiff/Type";
    case BfDocument::kKindRaw: {
        // Raw files are told apart by extension, ignoring case, and one that is not listed falls
        // through to the last key.
        const XpString extension = XpFileOperation::GetExtension(document.filePath());
        if (extension.CompareNoCase(u".qm2") == 0)
            return u"Strings/FileFilter/Qm2/Type";
        if (extension.CompareNoCase(u".vzk") == 0) {
            // This question comes first, so the raw file type in the tags matters only for files
            // that need no conversion. Without tags the normal kind is assumed.
            if (xpNeedsVzkConversion(document.filePath()))
                return u"Strings/FileFilter/Vzk/Type";
            return tags && tags->GetRawFileType() != 0 ? u"Strings/FileFilter/Vzk2Comp/Type"
                                                       : u"Strings/FileFilter/Vzk2Normal/Type";
        }
        return u"Strings/FileFilter/Qmt/Type";
    }
    default:
        return XpString();
    }
}

// Width and height of the developed image as the palette shows them; false
// without a finished full-size pixmap.
bool imageSize(const BfDocument& document, const XpTiffTagManager* tags, XpSize& size)
{
    const BfImage& image = document.image(0);
    // Any complete pixmap of the level will do, since only its type is needed to get the rect.
    const XpSharedPtr<BfPixmap> finished = image.completePixmap(kPixmapLevelFullSize);
    if (!finished)
        return false;
    // This rect is already turned to the orientation of the pixmap.
    const XpRect developed = image.pixmapRect(finished->type(), kPixmapLevelFullSize);

    // Raw files leave the size at zero and so reach the last step, which takes the developed size.
    // That step has to follow the swap, because its rect is already turned and must not be turned
    // twice. A stored 6000 x 4000 with an odd orientation comes out as 4000 x 6000.
    size = XpSize();
    const XpTiffTagIFD* ifd0 = tags ? tags->IfdAt(0) : nullptr;
    if (document.kind() == BfDocument::kKindJpeg) {
        XpImageIoJpeg reader;
        // A failed read must not leave a partial size behind, or the last step would not replace
        // it.
        if (reader.GetStoredImageSize(document.readPath(), size) != XP_OK)
            size = XpSize();
    } else if (document.kind() == BfDocument::kKindTiff && ifd0) {
        // 256 and 257 are the TIFF tags ImageWidth and ImageLength.
        size = XpSize(int32_t(ifd0->FindLong(256)), int32_t(ifd0->FindLong(257)));
    }
    // The file stores its picture unturned; the palette tells it upright,
    // as it is shown and exported.
    if (document.imageInformation().orientation() % 2 != 0)
        size = XpSize(size.y, size.x);
    // Otherwise the developed image, odd or even: the size an export of it
    // writes.
    if (size.x <= 0 || size.y <= 0)
        size = XpSize(developed.Width(), developed.Height());
    return true;
}

XpString colorSpaceText(const BfDocument& document, const BfTagValueFormatter& formatter, const Rows& rows)
{
    const BfImageInformation& information = document.imageInformation();
    const int32_t space = information.fileColorSpace();
    // May be null for a space without a name, and then both profile branches are passed over and
    // the EXIF mark decides.
    const char16_t* spaceName = bfColorSpaceNameKey(space);
    // An embedded profile tells the space better than the EXIF mark: its
    // colours name a space of its own, or its description one of another
    // kind, which the picture was converted from.
    if (information.embeddedProfileSpace() == XP_COLOR_SPACE_OTHER && spaceName) {
        // A profile without a description gets a general text, so the combined line is never
        // missing its first part.
        const XpString profile = information.embeddedProfileName().IsEmpty()
                                     ? rows.text(u"Strings/ColorSpace/UnnamedProfile")
                                     : information.embeddedProfileName();
        return rows.format(u"Strings/ColorSpace/ConvertedProfile", profile, rows.text(spaceName));
    }
    // This relies on the order of the constants: the spaces with a name of their own are numbered
    // above XP_COLOR_SPACE_OTHER.
    if (information.embeddedProfileSpace() > XP_COLOR_SPACE_OTHER && spaceName)
        return rows.text(spaceName);
    // For these two values the formatter's text for the EXIF tag already fits.
    if (space == 1 || space == 2)
        return formatter.formatTag(BfTagValueFormatter::kTagColorSpace);
    const XpString group = u"ExifTag/40961";
    // Spaces 3 and 4 share one text and the rest take the general one. The contains() check below
    // gives an empty value when no table has the key.
    const XpString name = space == 3 || space == 4 ? u"65533" : u"Other";
    return rows.contains(group + u"/" + name) ? rows.group(group, name) : XpString();
}

// Tries three places in order: the number in the maker note, the as-shot parameters of a raw file
// and the maker-note texts. A negative result means that no mode is known, and the caller then
// leaves the value empty.
int32_t colorMode(const BfDocument& document, const XpTiffTagManager* tags)
{
    if (tags) {
        // A negative number means there is nothing to use here, and the next source is tried.
        const int32_t value = int32_t(tags->GetMakerNoteTagB029());
        if (value >= 0)
            return bfColorModeOfMakerNoteValue(value);
    }
    if (document.kind() == BfDocument::kKindRaw)
        return document.imageInformation().asShotParameters().colorMode();
    return tags ? bfColorModeOfMakerNoteTexts(*tags) : 0;
}

} // namespace

// The name is tried first, and only if it matches no entry is the numeric tag used.
int32_t bfColorModeOfMakerNoteTexts(const XpTiffTagManager& tags)
{
    if (const XpTiffTagIFD* makerNote = tags.MakerNoteIfd()) {
        const XpString name = makerNote->FindAsciiWide(kTagColorModeName);
        static const struct {
            const char16_t* beginning;
            // Only the beginning is compared, ignoring case, so a name such as "Vivid 2" still
            // gives mode 4.
            int32_t mode;
        } names[] = {{u"standard", 2}, {u"real", 3}, {u"vivid", 4}, {u"adobe", 5}, {u"none", 6}};
        for (const auto& entry : names) {
            const XpString beginning(entry.beginning);
            if (name.Left(beginning.GetLength()).CompareNoCase(entry.beginning) == 0)
                return entry.mode;
        }
    }
    const int32_t byte = tags.GetMakerNoteTag2000();
    // The numeric tag counts from 0 where the modes begin at 2, so 0 becomes 2 and 4 becomes 6. A
    // negative value is passed on unchanged as unknown.
    return byte < 0 ? byte : byte + 2;
}

namespace {

XpString colorCompensationText(uint32_t value, const Rows& rows)
{
    // Only the low 16 bits count, read as a signed number: 0xFFFE becomes -2, whatever the upper
    // bits hold.
    const int32_t v = int16_t(uint16_t(value & 0xFFFF));
    if (v > 0)
        return rows.text(u"InformationPanel/CCIndex/+") + decimal(v);
    // The sign is part of the looked-up text, so the number itself is added without one. Negating
    // cannot overflow, as the value came from 16 bits and is held in 32.
    if (v < 0)
        return rows.text(u"InformationPanel/CCIndex/-") + decimal(-v);
    return rows.text(u"InformationPanel/CCIndex/0");
}

// makerNote must not be null; addMakerNoteRows() has checked it before the call.
XpString lensText(const XpTiffTagIFD* makerNote, const Rows& rows)
{
    XpString text;
    const XpTiffTagDataBase* record = makerNote->FindTag(kTagLensRecord);
    // The data is read as eight single bytes, so both the count and the element size have to match
    // before the cast.
    if (record && record->GetCount() == 8 && record->GetElementSize() == 1)
        XpTiffTagManager::FormatLensText(text, static_cast<const unsigned char*>(record->GetData()), 8);
    uint32_t lensId = 0;
    // An id without an entry in the lens table gives the text for an unknown lens. With neither
    // tag usable the value stays empty.
    if (text.IsEmpty() && makerNoteLong(makerNote, kTagLensId, lensId)) {
        text = bfGetLensName(int32_t(lensId));
        if (text.IsEmpty())
            text = rows.text(u"InformationPanel/Lens/Unknown");
    }
    return text;
}

void addMakerNoteRows(const XpTiffTagManager& tags, Rows& rows)
{
    const XpTiffTagIFD* makerNote = tags.MakerNoteIfd();
    if (!makerNote) {
        // The same seven rows in the same order as below, with empty values, so the list keeps its
        // shape without a maker note. A row added below belongs here as well.
        for (const char16_t* key : {u"InformationPanel/47", u"InformationPanel/34", u"InformationPanel/35",
                                    u"InformationPanel/36", u"InformationPanel/37", u"InformationPanel/38",
                                    u"InformationPanel/39"})
            rows.add(key, XpString());
        return;
    }
    // Shared by the lambda and the rows below, and read only after makerNoteLong() has returned
    // true for the tag in question.
    uint32_t value = 0;
    auto named = [&](const char16_t* group, uint16_t tag) {
        // The number itself is the key within the group: a value of 2 looks up "2" there.
        return makerNoteLong(makerNote, tag, value) ? rows.group(group, decimal(int32_t(value))) : XpString();
    };
    rows.add(u"InformationPanel/47", named(u"VizeTag/45091", kTagWhiteBalanceMode));
    rows.add(u"InformationPanel/34", named(u"VizeTag/45092", kTagSharpnessMode));
    XpString kelvin;
    if (makerNoteLong(makerNote, kTagWhiteBalanceKelvin, value)) {
        // Zero stands for no temperature and is shown as dashes, while a missing tag leaves the
        // value empty. A value of 5500 gives "5500K".
        if (value == 0)
            kelvin = u"----";
        else
            kelvin.Format(u"%dK", int32_t(value));
    }
    rows.add(u"InformationPanel/35", kelvin);
    rows.add(u"InformationPanel/36", makerNoteLong(makerNote, kTagColorCompensation, value)
                                         ? colorCompensationText(value, rows)
                                         : XpString());
    rows.add(u"InformationPanel/37", lensText(makerNote, rows));
    // Only the lowest bit decides, so 3 reads as on and 2 as off.
    rows.add(u"InformationPanel/38", makerNoteLong(makerNote, kTagStabilizer, value)
                                         ? rows.group(u"InformationPanel/Stabilizer", (value & 1) ? u"On" : u"Off")
                                         : XpString());
    rows.add(u"InformationPanel/39", named(u"VizeTag/45093", kTagNoiseReduction));
}

} // namespace

void bfAppendMakerNoteRows(const XpTiffTagManager& tags, const BfStringTables& tables,
                           std::vector<BfInformationRow>& rows)
{
    Rows made(tables);
    addMakerNoteRows(tags, made);
    // Rows already in the caller's list stay in front of the new ones.
    rows.insert(rows.end(), made.rows.begin(), made.rows.end());
}

int32_t bfColorModeOfMakerNoteValue(int32_t value)
{
    // The value is the index: 0 gives mode 2 and 18, the last one, gives 3. Anything from 19
    // upwards gives 6, and a negative value gives -1 for no mode.
    static const int32_t modes[] = {2, 4, 8, 9, 13, 14, 16, 5, 6, 6, 6, 6, 7, 10, 11, 12, 15, 17, 3};
    constexpr int32_t count = int32_t(sizeof(modes) / sizeof(modes[0]));
    if (value < 0)
        return -1;
    return value < count ? modes[value] : 6;
}

std::vector<BfInformationRow> bfBuildInformationRows(BfDocument& document, const BfStringsManager* strings)
{
    // A null pointer may be passed: the list then holds one null table, which the lookups skip,
    // and the label texts come out empty.
    return bfBuildInformationRows(document, BfStringTables{strings});
}

std::vector<BfInformationRow> bfBuildInformationRows(BfDocument& document, const BfStringTables& tables)
{
    Rows rows(tables);
    // Checked before the lock is taken; the list is then empty, without even the file name.
    if (!document.isLoaded())
        return {};
    // Held until the return, so all rows describe the same state of the document.
    BfDocumentReadLock lock(document);
    const XpSharedPtr<XpTiffTagManager> tags = document.imageInformation().tagManager();
    // The formatter gets the first table only, so texts made from tag values do not fall back on
    // the later tables as the labels do.
    const BfTagValueFormatter formatter(tags, tables.empty() ? nullptr : tables.front());
    auto tag = [&](uint16_t number) { return formatter.formatTag(number); };

    rows.add(u"InformationPanel/0", document.fileName());
    rows.add(u"InformationPanel/1", rows.text(fileKindText(document, tags.get())));
    rows.add(u"InformationPanel/2", tag(BfTagValueFormatter::kTagDateTimeOriginal));
    rows.add(u"InformationPanel/3", tag(BfTagValueFormatter::kTagDateTime));
    XpSize size;
    // Without a finished full-size pixmap these two rows are missing. The position of a later row
    // therefore varies, and a row has to be found by its key.
    if (imageSize(document, tags.get(), size)) {
        rows.add(u"InformationPanel/4", decimal(size.x));
        rows.add(u"InformationPanel/5", decimal(size.y));
    }
    rows.add(u"InformationPanel/6", tag(BfTagValueFormatter::kTagOrientation));
    rows.add(u"InformationPanel/7", tag(BfTagValueFormatter::kTagMake));
    rows.add(u"InformationPanel/8", tag(BfTagValueFormatter::kTagModel));
    rows.add(u"InformationPanel/9", tag(BfTagValueFormatter::kTagMaxApertureValue));
    rows.add(u"InformationPanel/10", tag(BfTagValueFormatter::kTagFocalLength));
    rows.add(u"InformationPanel/11", tag(BfTagValueFormatter::kTagShutterSpeedValue));
    rows.add(u"InformationPanel/12", tag(BfTagValueFormatter::kTagFNumber));
    rows.add(u"InformationPanel/13", tag(BfTagValueFormatter::kTagExposureBiasValue));
    rows.add(u"InformationPanel/14", tag(BfTagValueFormatter::kTagExposureProgram));
    rows.add(u"InformationPanel/15", tag(BfTagValueFormatter::kTagMeteringMode));
    // 34855 is the EXIF tag for the ISO speed.
    rows.add(u"InformationPanel/16", tag(34855));
    rows.add(u"InformationPanel/17", tag(BfTagValueFormatter::kTagLightSource));
    rows.add(u"InformationPanel/18", tag(BfTagValueFormatter::kTagWhiteBalance));
    std::vector<XpString> flash;
    formatter.appendTagLines(BfTagValueFormatter::kTagFlash, flash);
    // The flash tag can give fewer or more lines than the three rows show. Resizing pads with
    // empty texts or cuts, so the three indexes below are valid.
    flash.resize(3);
    rows.add(u"InformationPanel/19", flash[0]);
    rows.add(u"InformationPanel/20", flash[1]);
    rows.add(u"InformationPanel/21", flash[2]);
    rows.add(u"InformationPanel/22", tag(BfTagValueFormatter::kTagSaturation));
    rows.add(u"InformationPanel/23", tag(BfTagValueFormatter::kTagContrast));
    rows.add(u"InformationPanel/24", tag(BfTagValueFormatter::kTagSharpness));
    rows.add(u"InformationPanel/25", colorSpaceText(document, formatter, rows));
    rows.add(u"InformationPanel/26", tag(BfTagValueFormatter::kTagSceneCaptureType));
    const int32_t mode = colorMode(document, tags.get());
    rows.add(u"InformationPanel/48", mode < 0 ? XpString() : rows.group(u"ColorMode", decimal(mode)));
    if (tags)
        addMakerNoteRows(*tags, rows);
    // A member is not moved by a plain return, so without std::move the whole list would be
    // copied.
    return std::move(rows.rows);
}
