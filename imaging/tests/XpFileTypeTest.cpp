/*
 * Checks how paths and type codes are classified. A name's extension gives its code in any mix of
 * upper and lower case, but a folder that exists on disk is reported as a folder first. The last
 * tests sort names and codes into JPEG names, still images, movies and folder-like types. Only the
 * folder test touches the disk, with directories it makes and removes itself.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "imaging/XpFileType.h"

namespace xp_file_type_test {

namespace {

struct NameCase {
    const char16_t* path;
    uint32_t code;
};

} // namespace

TEST(XpFileTypeTest, ExtensionsGiveTheirCodesWithoutRegardToCase)
{
    // The dot has to belong to the last path component: "jpg" has no dot at all, and in "/a.jpg/b"
    // the dot sits in a directory name, so neither counts as JPEG.
    const NameCase cases[] = {
        {u"/a/IMG_0001.JPG", XP_FILE_TYPE_JPEG_NAME}, {u"/a/img_0001.jpg", XP_FILE_TYPE_JPEG_NAME},
        {u"b.Jpeg", XP_FILE_TYPE_JPEG_NAME},          {u"b.jpe", XP_FILE_TYPE_JPEG_NAME},
        {u"b.THM", XP_FILE_TYPE_THM},                 {u"b.qm2", XP_FILE_TYPE_QM2},
        {u"b.QMT", XP_FILE_TYPE_QMT},                 {u"b.VZK", XP_FILE_TYPE_VZK},
        {u"b.vzr", XP_FILE_TYPE_OTHER_RAW},           {u"b.tif", XP_FILE_TYPE_TIFF},
        {u"b.TIFF", XP_FILE_TYPE_TIFF},               {u"b.gif", XP_FILE_TYPE_GIF},
        {u"b.mpg", XP_FILE_TYPE_MPEG_NAME},           {u"b.MPEG", XP_FILE_TYPE_MPEG_NAME},
        {u"b.m2p", XP_FILE_TYPE_MPEG2_NAME},          {u"b.m2t", XP_FILE_TYPE_MPEG2_NAME},
        {u"b.MTS", XP_FILE_TYPE_MPEG2_NAME},          {u"b.m2ts", XP_FILE_TYPE_MPEG2_NAME},
        {u"b.mmv", XP_FILE_TYPE_MMV},                 {u"b.mp4", XP_FILE_TYPE_MP4},
        {u"b.AVI", XP_FILE_TYPE_AVI_NAME},            {u"b.wmv", XP_FILE_TYPE_WMV},
        // Codes found only by content, and names without a known extension.
        {u"b.modd", XP_FILE_TYPE_UNKNOWN},            {u"b.png", XP_FILE_TYPE_UNKNOWN},
        {u"jpg", XP_FILE_TYPE_UNKNOWN},               {u"/a.jpg/b", XP_FILE_TYPE_UNKNOWN},
        {u"", XP_FILE_TYPE_UNKNOWN},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(uint32_t(xpGetFileType(c.path)), c.code) << XpString(c.path).ToUtf8();
}

TEST(XpFileTypeTest, AnExistingFolderIsAFolderWhateverItsName)
{
    // mkdtemp writes the generated name over the six X characters, so this must be a writable
    // array and not a pointer to a literal.
    char parent[] = "/tmp/xpfiletype.XXXXXX";
    ASSERT_NE(::mkdtemp(parent), nullptr);
    const std::string folder = std::string(parent) + "/album.jpg";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(xpGetFileType(XpString::FromUtf8(folder)), XP_FILE_TYPE_FOLDER);
    ::rmdir(folder.c_str());
    ::rmdir(parent);
    // With the folder gone, the same path falls back to its extension, which shows that the
    // earlier answer came from the disk and not from the text.
    EXPECT_EQ(xpGetFileType(XpString::FromUtf8(folder)), XP_FILE_TYPE_JPEG_NAME);
}

TEST(XpFileTypeTest, JpegNamesIncludeThumbnails)
{
    EXPECT_TRUE(xpIsJpegName(u"x.JPG"));
    EXPECT_TRUE(xpIsJpegName(u"x.jpe"));
    EXPECT_TRUE(xpIsJpegName(u"x.Jpeg"));
    // The first test gives .thm a code of its own, so comparing with XP_FILE_TYPE_JPEG_NAME alone
    // would miss this name.
    EXPECT_TRUE(xpIsJpegName(u"x.thm"));
    EXPECT_FALSE(xpIsJpegName(u"x.jfif"));
    EXPECT_FALSE(xpIsJpegName(u"x.qm2"));
}

TEST(XpFileTypeTest, StillTypesAreTheEightCodesTheReadersHandle)
{
    // GIF is not among the expected codes, so the comparison below also proves that the call
    // replaces the list instead of appending to it.
    std::vector<XpFileType> list{XP_FILE_TYPE_GIF};
    xpGetStillTypes(list);
    const std::vector<XpFileType> expected{XP_FILE_TYPE_JPEG,       XP_FILE_TYPE_JPEG_BURST, XP_FILE_TYPE_JPEG_DUAL,
                                           XP_FILE_TYPE_JPEG_VOICE, XP_FILE_TYPE_TIFF,       XP_FILE_TYPE_QMT,
                                           XP_FILE_TYPE_QM2,        XP_FILE_TYPE_VZK};
    EXPECT_EQ(list, expected);
    for (XpFileType code : list)
        EXPECT_TRUE(xpIsStillImageType(code));
    EXPECT_TRUE(xpIsMovieType(XP_FILE_TYPE_AVI_DV));
    EXPECT_EQ(xpFileTypeClass(XP_FILE_TYPE_MODD), XP_FILE_CLASS_FOLDER);
}

} // namespace xp_file_type_test
