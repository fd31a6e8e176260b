/*
 * Checks which reader class the factory picks, first for a type code and then for a path, and how
 * tags are read through it from files on disk. kindOf reduces a reader to one enum value, so the
 * first two tests can run from tables of input and expected kind. The last test builds small RAW
 * and TIFF files, stores them in a temporary folder and compares the tags that come back with the
 * values put in.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/RawFixtures.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/XpTempDir.h"
#include "imaging/XpFileType.h"
#include "imaging/XpImageIoFactory.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpImageIoTiff.h"

namespace xp_image_io_factory_test {

namespace {

enum class Kind { None, Jpeg, Tiff, Raw };

// A null pointer and a reader of a class not tested for here both give None, so a None row in the
// tables does not tell the two apart.
Kind kindOf(const XpSharedPtr<XpImageIo>& io)
{
    if (!io)
        return Kind::None;
    if (dynamic_cast<XpImageIoJpeg*>(io.get()))
        return Kind::Jpeg;
    if (dynamic_cast<XpImageIoTiff*>(io.get()))
        return Kind::Tiff;
    if (dynamic_cast<XpImageIoQMT_RAW*>(io.get()))
        return Kind::Raw;
    return Kind::None;
}

// The ASSERT macros return from this helper only, so after a failure here the calling test still
// goes on.
void store(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

} // namespace

TEST(XpImageIoFactory, ReaderByTypeCode)
{
    const std::pair<uint32_t, Kind> cases[] = {
        {XP_FILE_TYPE_JPEG_NAME, Kind::Jpeg}, {XP_FILE_TYPE_JPEG, Kind::Jpeg},
        {XP_FILE_TYPE_JPEG_BURST, Kind::Jpeg}, {XP_FILE_TYPE_THM, Kind::Jpeg},
        {XP_FILE_TYPE_TIFF, Kind::Tiff},       {XP_FILE_TYPE_QMT, Kind::Raw},
        {XP_FILE_TYPE_QM2, Kind::Raw},         {XP_FILE_TYPE_VZK, Kind::Raw},
        {XP_FILE_TYPE_GIF, Kind::None},        {XP_FILE_TYPE_OTHER_RAW, Kind::None},
        {XP_FILE_TYPE_FOLDER, Kind::None},     {XP_FILE_TYPE_MPEG_NAME, Kind::None},
        {XP_FILE_TYPE_UNKNOWN, Kind::None},    {0, Kind::None},
    };
    for (const auto& [code, kind] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(kindOf(xpCreateImageIo(code)), kind);
    }
    // Every call makes a reader of its own, with the default settings.
    XpSharedPtr<XpImageIo> a = xpCreateImageIo(XP_FILE_TYPE_JPEG);
    XpSharedPtr<XpImageIo> b = xpCreateImageIo(XP_FILE_TYPE_JPEG);
    EXPECT_NE(a.get(), b.get());
    // The cast is unchecked and relies on the table above, which already shows a JPEG reader for
    // this code.
    EXPECT_EQ(static_cast<XpImageIoJpeg*>(a.get())->GetQuality(), 70);
    auto tiff = xpCreateImageIo(XP_FILE_TYPE_TIFF);
    EXPECT_EQ(static_cast<XpImageIoTiff*>(tiff.get())->GetBitsPerSample(), 8);
    EXPECT_TRUE(static_cast<XpImageIoTiff*>(tiff.get())->GetSoftwareName().IsEmpty());
}

TEST(XpImageIoFactory, ReaderByPath)
{
    xpfixtures::XpTempDir temp("XpImageIoFactory");
    // None of these files is created: the choice has to come from the name alone, with upper and
    // lower case treated alike.
    const std::pair<const char*, Kind> cases[] = {
        {"a.JPG", Kind::Jpeg}, {"a.jpeg", Kind::Jpeg}, {"a.thm", Kind::Jpeg}, {"a.TIF", Kind::Tiff},
        {"a.qmt", Kind::Raw},  {"a.QM2", Kind::Raw},   {"a.Vzk", Kind::Raw},  {"a.gif", Kind::None},
        {"a.vzr", Kind::None}, {"a.avi", Kind::None},  {"a", Kind::None},
    };
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(kindOf(xpCreateImageIoForFile(temp.Path(name))), kind);
    }
    // Writing a file inside makes folder.jpg a folder, so an ending that stands for JPEG must now
    // give no reader.
    temp.Write("folder.jpg/inside", "x");
    EXPECT_EQ(kindOf(xpCreateImageIoForFile(temp.Path("folder.jpg"))), Kind::None);
}

TEST(XpImageIoFactory, RawReaderReadModeAndTagsForFiles)
{
    xpfixtures::XpTempDir temp("XpImageIoFactory");
    xpfixtures::RawTagLayout layout;
    layout.format = xpfixtures::RawFormat::Vzk;
    layout.rawWidth = 640;
    layout.rawHeight = 480;
    layout.modelCode = 256;
    store(temp.Native("a.VZK"), xpfixtures::BuildRawFile(layout));

    XpSharedPtr<XpImageIo> io = xpCreateImageIoForFile(temp.Path("a.VZK"));
    ASSERT_TRUE(io);
    EXPECT_EQ(io->GetTagReadMode(), 1);
    EXPECT_TRUE(io->ReadTagManager(temp.Path("a.VZK")));
    EXPECT_EQ(io->GetTagReadMode(), 2);

    XpSharedPtr<XpTiffTagManager> tags = xpReadTagManagerForFile(temp.Path("a.VZK"));
    ASSERT_TRUE(tags);
    ASSERT_NE(tags->MakerNoteIfd(), nullptr);
    EXPECT_EQ(tags->MakerNoteIfd()->FindShort(0xB001), 256);

    xpfixtures::TiffBuilder b;
    b.Header();
    b.SetIfd0(b.Ifd({b.Ascii(271, "Maker"), b.Short(274, {3})}));
    store(temp.Native("b.tif"), b.Bytes());
    tags = xpReadTagManagerForFile(temp.Path("b.tif"));
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->IfdAt(0)->FindAscii(271), "Maker");

    // The bytes are those of b.tif, which was just read, so the refusal comes from the .vzr
    // ending.
    store(temp.Native("c.vzr"), b.Bytes());
    EXPECT_FALSE(xpReadTagManagerForFile(temp.Path("c.vzr")));
    EXPECT_FALSE(xpReadTagManagerForFile(temp.Path("missing.tif")));
}

} // namespace xp_image_io_factory_test
