// Reads arbitrary bytes as a browsed file's tags, the way the browser does
// for every file it lists: the file's reader (JPEG, TIFF, or the maker's RAW
// containers in the read mode of each) loads the tag structure and the image
// size, a fresh record takes its shooting values from the tags, and then
// everything shown of them is read: each property with its text and
// numbers, each caption converter, the record's own texts, and the display
// text and number of every tag of the first IFD and the EXIF IFD.
//
// The readers take paths: the input is written to one file of this process,
// which is reachable under every extension through hard links made once at
// start, so that each input costs one write. The browser's words come from
// the shipped string tables, loaded once.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FuzzTempFolder.h"
#include "base/XpSharedPtr.h"
#include "base/XpThread.h"
#include "browser/BbContents.h"
#include "browser/BbContentsProperty.h"
#include "browser/BbContentsToString.h"
#include "browser/BbFileIo.h"
#include "browser/ExifValueReader.h"
#include "browser/XfApplication.h"
#include "imaging/XpFileType.h"
#include "imaging/XpTiffTagData.h"
#include "imaging/XpTiffTagManager.h"

using namespace browser;

namespace {

struct Kind {
    const char* extension;
    XpFileType type;
};

// One extension for each reader and read mode the browser uses.
const Kind kKinds[] = {
    {".JPG", XP_FILE_TYPE_JPEG},
    {".TIF", XP_FILE_TYPE_TIFF},
    {".QMT", XP_FILE_TYPE_QMT},
    {".QM2", XP_FILE_TYPE_QM2},
    {".VZK", XP_FILE_TYPE_VZK},
};

const int32_t kPropertyIds[] = {
    bbPropertyMake,          bbPropertyModel,         bbPropertyFNumber,
    bbPropertyIsoSpeed,      bbPropertyDateTimeOriginal, bbPropertyExposureTime,
    bbPropertyFocalLength,   bbPropertyDisplayName,   bbPropertyFileType,
    bbPropertyModificationDate, bbPropertyCreationDate, bbPropertyImageSize,
    bbPropertyFlash,
};

// The most tags of one IFD whose texts are read for an input.
constexpr uint32_t kMostTagsShown = 64;

std::string g_input;
std::vector<std::pair<XpString, XpFileType>> g_paths;
XfApplication* g_application = nullptr;
BbFileIo* g_io = nullptr;
std::vector<std::unique_ptr<BbContentsToString::IConverter>> g_converters;

bool writeInput(const uint8_t* data, size_t size)
{
    // Rewritten in place: the links share the file.
    FILE* out = std::fopen(g_input.c_str(), "wb");
    if (!out)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && written;
}

void readTagTexts(const ExifValueReader& reader, const XpTiffTagIFD* ifd)
{
    if (!ifd)
        return;
    const uint32_t count = ifd->TagCount() < kMostTagsShown ? ifd->TagCount() : kMostTagsShown;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t tag = ifd->TagAt(i)->GetTag();
        reader.getText(tag);
        reader.getDouble(tag);
    }
}

void readEverything(const BbContents& record, const XpSharedPtr<XpTiffTagManager>& tags)
{
    volatile double sink = 0.0;
    for (const int32_t id : kPropertyIds) {
        if (const XpSharedPtr<BbPropertyBase> property = record.getProperty(id)) {
            property->toString();
            sink = sink + property->toInt32() + property->toDouble() + double(property->toInt64());
            property->toDateTime();
            int32_t numerator = 0;
            int32_t denominator = 0;
            property->toFraction(&numerator, &denominator);
        }
        BbContentsPropertyHelper::propertyText(record, id);
    }
    for (const auto& converter : g_converters)
        converter->convert(record);
    record.getFocalLengthText();
    record.getExposureTimeText();
    record.getFNumberText();
    record.getMaxApertureText();
    sink = sink + record.getExposureTime() + record.getExposureBias() + record.getMaxAperture();
    const BbContents::Facts facts = record.getFacts();
    sink = sink + facts.isoSpeed + facts.flash + facts.colorSpace + facts.makerValueB029;

    const ExifValueReader reader(tags);
    readTagTexts(reader, tags->IfdAt(0));
    const XpTiffTagDataBase* exif = tags->FindTag(34665, true);
    if (exif && exif->IsSubIfd()) {
        const auto& nested = static_cast<const XpTiffTagDataIFD&>(*exif);
        if (nested.IfdCount() != 0)
            readTagTexts(reader, nested.IfdAt(0));
    }
    reader.getText(ExifValueReader::kTagExifVersion);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Before any thread starts: the folder's watcher is forked here.
    const std::string folder = vize_moriva::makeFuzzTempFolder("contents_tags_fuzz");
    xpInitProcess();
    if (folder.empty())
        return 0;
    g_input = folder + "/input";
    if (!writeInput(nullptr, 0))
        return 0;
    for (const Kind& kind : kKinds) {
        const std::string link = g_input + kind.extension;
        if (::link(g_input.c_str(), link.c_str()) == 0)
            g_paths.emplace_back(XpString::FromUtf8(link), kind.type);
    }
    g_application = new XfApplication;
    g_application->loadStrings({XpString::FromUtf8(XP_FUZZ_PELLORA_RESOURCES "/Strings_PL.xml"),
                                XpString::FromUtf8(XP_FUZZ_FRAMEWORK_RESOURCES "/Strings.xml")});
    g_io = new BbFileIo;
    for (const int32_t id : kPropertyIds)
        if (std::unique_ptr<BbContentsToString::IConverter> converter = BbContentsToString::createConverter(id))
            g_converters.push_back(std::move(converter));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_paths.empty() || !writeInput(data, size))
        return 0;
    for (const auto& [path, type] : g_paths) {
        const XpSharedPtr<BbContents> record(new BbContents(path, XpSharedPtr<BbContents>(), path));
        record->setFileTypeAt(static_cast<int32_t>(type), 0);
        const XpSharedPtr<XpTiffTagManager> tags = g_io->readTagsOf(*record);
        int32_t width = 0;
        int32_t height = 0;
        if (g_io->readImageSize(*record, &width, &height) && width != 0 && height != 0)
            record->setImageSize(width, height);
        if (!tags)
            continue;
        record->setTags(tags);
        readEverything(*record, tags);
    }
    return 0;
}
