#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/XpDateTime.h"
#include "base/XpFile.h"
#include "fixtures/MovieBuilder.h"
#include "imaging/XpContentDetect.h"

namespace xp_content_detect_test {

using namespace xpfixtures::movie;

namespace {

namespace fs = std::filesystem;

XpDateTime Date(int y, int mo, int d, int h, int mi, int s) { return XpDateTime(y, mo, d, h, mi, s); }

// "m3.MPG": a file name per case. Built by appending, which g++ 12 does not
// mistake for an overlapping copy, as it does "m" + std::to_string(3).
std::string Numbered(const char* stem, int number, const char* extension)
{
    std::string name = stem;
    name += std::to_string(number);
    name += extension;
    return name;
}

class XpContentDetectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/xpcontent.XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_folder = folder;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    XpString Write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = m_folder + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return XpString::FromUtf8(path);
    }
    XpString PathOf(const std::string& name) const { return XpString::FromUtf8(m_folder + "/" + name); }

    std::string m_folder;
};

} // namespace

TEST_F(XpContentDetectTest, NamesWithFixedCodesAndFolders)
{
    EXPECT_EQ(xpGetFileTypeByContent(XpString::FromUtf8(m_folder)), XP_FILE_TYPE_FOLDER);
    // These are decided by the name alone: the files need not even exist.
    EXPECT_EQ(xpGetFileTypeByContent(PathOf("a.jpeg")), XP_FILE_TYPE_JPEG);
    EXPECT_EQ(xpGetFileTypeByContent(PathOf("a.JPE")), XP_FILE_TYPE_JPEG);
    EXPECT_EQ(xpGetFileTypeByContent(PathOf("a.thm")), XP_FILE_TYPE_THM);
    EXPECT_EQ(xpGetFileTypeByContent(PathOf("a.QM2")), XP_FILE_TYPE_QM2);
    EXPECT_EQ(xpGetFileTypeByContent(PathOf("a.vzr")), XP_FILE_TYPE_OTHER_RAW);
    EXPECT_EQ(xpGetFileTypeByContent(PathOf("a.MODD")), XP_FILE_TYPE_MODD);
    EXPECT_EQ(xpGetFileTypeByContent(PathOf("a.m2p")), XP_FILE_TYPE_MPEG2_PS);
    EXPECT_EQ(xpGetFileTypeByContent(PathOf("a.mp4")), XP_FILE_TYPE_MP4);
    EXPECT_EQ(xpGetFileTypeByContent(PathOf("a.txt")), XP_FILE_TYPE_UNKNOWN);
    // A JPEG that cannot be read is a plain JPEG.
    EXPECT_EQ(xpGetFileTypeByContent(PathOf("missing.jpg")), XP_FILE_TYPE_JPEG);
}

TEST_F(XpContentDetectTest, BurstSeriesAreFoundInJpegFilesOfEitherCase)
{
    const Bytes burst = ExifJpeg(StillTags("2010:05:06 12:00:01", "2010:05:06 07:08:09", 1));
    EXPECT_EQ(xpGetFileTypeByContent(Write("IMG_0001.JPG", burst)), XP_FILE_TYPE_JPEG_BURST);
    EXPECT_EQ(xpGetFileTypeByContent(Write("img_0001.jpg", burst)), XP_FILE_TYPE_JPEG_BURST);
    // ".jpeg" files are not opened.
    EXPECT_EQ(xpGetFileTypeByContent(Write("img_0001.jpeg", burst)), XP_FILE_TYPE_JPEG);
    const Bytes single = ExifJpeg(StillTags("2010:05:06 12:00:01", "2010:05:06 07:08:09", 0));
    EXPECT_EQ(xpGetFileTypeByContent(Write("single.jpg", single)), XP_FILE_TYPE_JPEG);
}

TEST_F(XpContentDetectTest, MpegKindFollowsThePackHeader)
{
    const struct {
        Bytes head;
        XpFileType code;
    } cases[] = {
        {{0, 0, 1, 0xBA, 0x44, 0, 0}, XP_FILE_TYPE_MPEG2_PS},
        {{0, 0, 1, 0xBA, 0x21, 0, 0}, XP_FILE_TYPE_MPEG1_PS},
        {{0, 0, 1, 0xBA, 0x00, 0, 0}, XP_FILE_TYPE_UNKNOWN},
        {{0, 0, 1, 0xB3, 0x44, 0, 0}, XP_FILE_TYPE_UNKNOWN}, // a sequence header, no pack
        {{0, 0, 1, 0xBA}, XP_FILE_TYPE_UNKNOWN},             // too short
    };
    int n = 0;
    for (const auto& c : cases)
        EXPECT_EQ(xpGetFileTypeByContent(Write(Numbered("m", n++, ".MPG"), c.head)), c.code) << n;
}

TEST_F(XpContentDetectTest, TransportStreamsOf188And192BytePackets)
{
    // 188-byte packets, program map on PID 0x100 registered "TSHV".
    Bytes plain;
    Append(plain, TsPacket(0x000, true, {0, 0, 0xB0, 0x0D}));
    Append(plain, TsPacket(0x100, true, ProgramMap("TSHV", 11)));
    Append(plain, TsPacket(0x1011, false, {}));
    Append(plain, TsPacket(0x1011, false, {}));
    Append(plain, TsPacket(0x1011, false, {}));
    Append(plain, TsPacket(0x1011, false, {}));
    Append(plain, TsPacket(0x1011, false, {}));
    EXPECT_EQ(xpGetFileTypeByContent(Write("a.m2t", plain)), XP_FILE_TYPE_MPEG2_TS_TSHV);

    // 192-byte packets: a 4-byte time stamp before each sync byte. The stray
    // 0x47 in the first stamp is not confirmed and does not stop the search.
    Bytes stamped;
    const Bytes packets[] = {TsPacket(0x000, true, {0, 0, 0xB0, 0x0D}), TsPacket(0x1011, false, {}),
                             TsPacket(0x081, true, ProgramMap("HDMV", 4)), TsPacket(0x1011, false, {}),
                             TsPacket(0x1011, false, {}), TsPacket(0x1011, false, {})};
    for (const Bytes& p : packets) {
        Append(stamped, {0x00, uint8_t(stamped.empty() ? 0x47 : 0x00), 0x12, 0x34});
        Append(stamped, p);
    }
    EXPECT_EQ(xpGetFileTypeByContent(Write("a.M2TS", stamped)), XP_FILE_TYPE_MPEG2_TS_HDMV);

    // No registration, or no sync pattern at all.
    Bytes none;
    for (int i = 0; i < 6; ++i)
        Append(none, TsPacket(0x100, true, ProgramMap("XXXX", 4)));
    EXPECT_EQ(xpGetFileTypeByContent(Write("none.mts", none)), XP_FILE_TYPE_UNKNOWN);
    EXPECT_EQ(xpGetFileTypeByContent(Write("noise.mts", Bytes(2000, 0x47 ^ 1))), XP_FILE_TYPE_UNKNOWN);
}

TEST_F(XpContentDetectTest, RegistrationsAreReadOnlyInsideTheirPacket)
{
    // A descriptor whose data would lie past the end of its 188-byte packet,
    // where the next packet's time stamp happens to read "HDMV".
    // The section head ends at byte 182; a one-byte descriptor at 183 puts
    // the registration's tag and length at bytes 186 and 187.
    Bytes section = ProgramMap("HDMV", 4, 100);
    section.resize(section.size() - 6);
    Append(section, {0xAA, 0x01, 0x00, 0x05, 0x04});
    Bytes stream;
    Append(stream, {0, 0, 0, 0});
    Append(stream, TsPacket(0x100, true, section, 165));
    for (int i = 0; i < 5; ++i) {
        Append(stream, {'H', 'D', 'M', 'V'});
        Append(stream, TsPacket(0x1011, false, {}));
    }
    EXPECT_EQ(xpGetFileTypeByContent(Write("edge.m2ts", stream)), XP_FILE_TYPE_UNKNOWN);

    // An adaptation field that fills the packet leaves no room for a section.
    Bytes full;
    Append(full, TsPacket(0x100, true, {}, 183));
    for (int i = 0; i < 5; ++i)
        Append(full, TsPacket(0x1011, false, {}));
    EXPECT_EQ(xpGetFileTypeByContent(Write("full.m2t", full)), XP_FILE_TYPE_UNKNOWN);
}

TEST_F(XpContentDetectTest, AviKindFollowsTheVideoHandlerAndTheMakersSignatures)
{
    EXPECT_EQ(xpGetFileTypeByContent(Write("dv.avi", MakeAvi({}))), XP_FILE_TYPE_AVI_DV);
    AviLayout named;
    named.handler = "MJPG";
    named.streamName = true;
    EXPECT_EQ(xpGetFileTypeByContent(Write("named.AVI", MakeAvi(named))), XP_FILE_TYPE_AVI_MJPEG);
    AviLayout software;
    software.handler = "mjpg";
    software.software = true;
    EXPECT_EQ(xpGetFileTypeByContent(Write("software.avi", MakeAvi(software))), XP_FILE_TYPE_AVI_MJPEG);
    AviLayout foreign;
    foreign.handler = "MJPG";
    EXPECT_EQ(xpGetFileTypeByContent(Write("foreign.avi", MakeAvi(foreign))), XP_FILE_TYPE_UNKNOWN);
    AviLayout other;
    other.handler = "XVID";
    EXPECT_EQ(xpGetFileTypeByContent(Write("xvid.avi", MakeAvi(other))), XP_FILE_TYPE_UNKNOWN);
    Bytes tiny = MakeAvi({});
    tiny.resize(999);
    EXPECT_EQ(xpGetFileTypeByContent(Write("tiny.avi", tiny)), XP_FILE_TYPE_UNKNOWN);
}

TEST_F(XpContentDetectTest, SizesFromTheFileThatPointOutsideEndTheDetection)
{
    // Header sizes near 2^32 that wrap in 32 bits, and sizes that point
    // past the 1000 bytes read.
    const uint32_t sizes[] = {0xFFFFFFF0u, 0xFFFFFFC8u, 941u, 0x7FFFFFFFu};
    int n = 0;
    for (uint32_t size : sizes) {
        Bytes avi = MakeAvi({});
        PatchLe32(avi, 28, size);
        EXPECT_EQ(xpGetFileTypeByContent(Write(Numbered("a", n++, ".avi"), avi)), XP_FILE_TYPE_UNKNOWN);

        AviLayout named;
        named.handler = "MJPG";
        named.streamName = true;
        Bytes chain = MakeAvi(named);
        PatchLe32(chain, 32 + 56 + 16, size); // the strh size: where strf lies
        EXPECT_EQ(xpGetFileTypeByContent(Write(Numbered("c", n++, ".avi"), chain)), XP_FILE_TYPE_UNKNOWN);
        PatchLe32(chain, 32 + 56 + 16, 56);
        PatchLe32(chain, 16, size); // the header list's size: where ISFT would lie
        EXPECT_EQ(xpGetFileTypeByContent(Write(Numbered("d", n++, ".avi"), chain)), XP_FILE_TYPE_AVI_MJPEG);
    }
}

TEST_F(XpContentDetectTest, AviDateChunkGivesTheCaptureDate)
{
    AviLayout layout;
    layout.handler = "MJPG";
    layout.streamName = true;
    layout.dateText = "SAT JAN 06 10:20:30 2007";
    XpDateTime date;
    ASSERT_TRUE(xpGetCaptureDate(Write("date.avi", MakeAvi(layout)), &date));
    EXPECT_EQ(date, Date(2007, 1, 6, 10, 20, 30));

    layout.dateText = "Wed dec 31 23:59:59 1999";
    ASSERT_TRUE(xpGetCaptureDate(Write("lower.avi", MakeAvi(layout)), &date));
    EXPECT_EQ(date, Date(1999, 12, 31, 23, 59, 59));

    // An unknown month makes no date.
    layout.dateText = "SAT XYZ 06 10:20:30 2007";
    EXPECT_FALSE(xpGetCaptureDate(Write("month.avi", MakeAvi(layout)), &date));
    layout.dateText = nullptr;
    EXPECT_FALSE(xpGetCaptureDate(Write("none.avi", MakeAvi(layout)), &date));
}

TEST_F(XpContentDetectTest, DvFramePacksGiveTheCaptureDate)
{
    const struct {
        uint8_t yearByte;
        int dateBlock, timeBlock;
        bool found;
        int year;
    } cases[] = {
        {0x05, 4, 4, true, 2005},
        {0x98, 3, 3, true, 1998},
        {0x94, 5, 5, true, 2094},
        {0x05, 3, 4, false, 0},  // date and time in different blocks
        {0x05, 1, 1, false, 0},  // not a VAUX block
    };
    int n = 0;
    for (const auto& c : cases) {
        AviLayout layout;
        layout.movi = DvFrame(c.yearByte, c.dateBlock, c.timeBlock);
        XpDateTime date;
        const XpString path = Write(Numbered("dv", n++, ".avi"), MakeAvi(layout));
        ASSERT_EQ(xpGetFileTypeByContent(path), XP_FILE_TYPE_AVI_DV);
        ASSERT_EQ(xpGetCaptureDate(path, &date), c.found) << n;
        if (c.found) {
            EXPECT_EQ(date, Date(c.year, 1, 6, 10, 20, 30)) << n;
        }
    }

    // A chunk of size 0 in the list ends the search.
    AviLayout empty;
    AppendTag(empty.movi, "01wb");
    Le32(empty.movi, 0);
    Append(empty.movi, DvFrame(0x05, 4, 4));
    EXPECT_FALSE(xpGetCaptureDate(Write("zero.avi", MakeAvi(empty)), nullptr));
}

TEST_F(XpContentDetectTest, ProgramStreamDateIsThePrivateRecord)
{
    Bytes stream = PackHeader();
    Append(stream, PsPacket(0xE0, Bytes(100, 0x11)));
    // A private packet shorter than the record is stepped over by its own
    // length.
    Append(stream, PsPacket(0xBD, Bytes(10, 0x22)));
    Bytes body(60, 0);
    Append(body, AriRecord(2008, 3, 15, 14, 25, 36));
    body.resize(body.size() + 30, 0);
    Append(stream, PsPacket(0xBF, body));
    Append(stream, PackHeader());

    const XpString path = Write("a.mpg", stream);
    ASSERT_EQ(xpGetFileTypeByContent(path), XP_FILE_TYPE_MPEG2_PS);
    XpDateTime date;
    ASSERT_TRUE(xpGetCaptureDate(path, &date));
    EXPECT_EQ(date, Date(2008, 3, 15, 14, 25, 36));

    // A record with an impossible date ends the search without one.
    Bytes bad = PackHeader();
    Bytes badBody(4, 0);
    Append(badBody, AriRecord(2008, 13, 15, 14, 25, 36));
    Append(bad, PsPacket(0xBD, badBody));
    EXPECT_FALSE(xpGetCaptureDate(Write("bad.m2p", bad), &date));

    // Without any record the walk ends at the end of the data.
    Bytes plain = PackHeader();
    for (int i = 0; i < 20; ++i)
        Append(plain, PsPacket(0xE0, Bytes(50, 0)));
    EXPECT_FALSE(xpGetCaptureDate(Write("plain.m2p", plain), &date));
}

TEST_F(XpContentDetectTest, HdvDateComesFromThePrivatePacketInsideItsPacket)
{
    Bytes stream;
    Append(stream, TsPacket(0x000, true, {0, 0, 0xB0, 0x0D}));
    Append(stream, TsPacket(0x100, true, ProgramMap("TSHV", 11)));
    Append(stream, TsPacket(0x1011, false, {}));
    // The payload begins so late that its date would lie in the next packet:
    // this packet does not count.
    Append(stream, TsPacket(0x811, true, HdvPayload(1999, 9, 9, 9, 9, 9), 140));
    Append(stream, TsPacket(0x811, true, HdvPayload(2006, 11, 23, 17, 45, 12)));
    Append(stream, TsPacket(0x1011, false, {}));

    const XpString path = Write("hdv.m2t", stream);
    ASSERT_EQ(xpGetFileTypeByContent(path), XP_FILE_TYPE_MPEG2_TS_TSHV);
    XpDateTime date;
    ASSERT_TRUE(xpGetCaptureDate(path, &date));
    EXPECT_EQ(date, Date(2006, 11, 23, 17, 45, 12));

    // "HDMV" streams keep no such date.
    Bytes hdmv = stream;
    std::memcpy(&hdmv[188 + 4 + 15], "HDMV", 4);
    hdmv[188 + 4 + 14] = 4;
    EXPECT_EQ(xpGetFileTypeByContent(Write("hdmv.m2t", hdmv)), XP_FILE_TYPE_MPEG2_TS_HDMV);
    EXPECT_FALSE(xpGetCaptureDate(Write("hdmv.m2t", hdmv), &date));
}

TEST_F(XpContentDetectTest, StillImagesGiveTheirExifDateTimeOriginal)
{
    const Bytes tiff = StillTags("2010:05:06 12:00:01", "2009:01:02 03:04:05");
    const std::string names[] = {"a.tif", "a.QM2", "a.qmt", "a.vzk"};
    for (const std::string& name : names) {
        XpDateTime date;
        ASSERT_TRUE(xpGetCaptureDate(Write(name, tiff), &date)) << name;
        EXPECT_EQ(date, Date(2009, 1, 2, 3, 4, 5)) << name;
    }
    XpDateTime date;
    ASSERT_TRUE(xpGetCaptureDate(Write("b.jpg", ExifJpeg(tiff)), &date));
    EXPECT_EQ(date, Date(2009, 1, 2, 3, 4, 5));
    EXPECT_TRUE(xpReadTagDate(PathOf("b.jpg"), XP_FILE_TYPE_JPEG, XP_TAG_DATE_TIME, &date));
    EXPECT_EQ(date, Date(2010, 5, 6, 12, 0, 1));

    // GIF files have no tags; a JPEG name over TIFF data is not read.
    EXPECT_FALSE(xpGetCaptureDate(Write("c.gif", tiff), &date));
    EXPECT_FALSE(xpGetCaptureDate(Write("c.jpg", tiff), &date));
    EXPECT_FALSE(xpReadTagDate(PathOf("b.jpg"), XP_FILE_TYPE_JPEG, 0x1234, &date));
    EXPECT_FALSE(xpGetCaptureDate(Write("bad.tif", StillTags("x", "2009:13:02 03:04:05")), &date));
}

TEST_F(XpContentDetectTest, FileDateTakesTheTagDateOneSecondFromTheFileTime)
{
    const XpString path = Write("a.tif", StillTags("2010:05:06 12:00:01", "2009:01:02 03:04:05"));
    const struct {
        int second;
        int shown;
    } cases[] = {{0, 1}, {2, 1}, {3, 3}, {1, 1}, {59, 59}};
    for (const auto& c : cases) {
        const XpDateTime modified = c.second == 59 ? Date(2010, 5, 6, 11, 59, 59) : Date(2010, 5, 6, 12, 0, c.second);
        ASSERT_EQ(XpFile(path).ApplyTimes(nullptr, &modified, nullptr), XP_OK);
        XpDateTime shown;
        EXPECT_TRUE(xpGetFileDate(path, &shown));
        const XpDateTime expected =
            c.shown == 59 ? Date(2010, 5, 6, 11, 59, 59) : Date(2010, 5, 6, 12, 0, c.shown);
        EXPECT_EQ(shown, expected) << c.second;
    }

    // Files without tags show their file time.
    const XpString movie = Write("a.avi", MakeAvi({}));
    const XpDateTime modified = Date(2011, 2, 3, 4, 5, 6);
    ASSERT_EQ(XpFile(movie).ApplyTimes(nullptr, &modified, nullptr), XP_OK);
    XpDateTime shown;
    EXPECT_TRUE(xpGetFileDate(movie, &shown));
    EXPECT_EQ(shown, modified);
}

TEST_F(XpContentDetectTest, FileTimesOfMissingAndUnnamedFiles)
{
    XpDateTime modified;
    EXPECT_EQ(xpGetFileTimes(u"", nullptr, &modified, nullptr), XP_E_FILE_ARG);
    EXPECT_EQ(xpGetFileTimes(PathOf("missing"), nullptr, &modified, nullptr), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(xpGetFileTimes(Write("x", {1}), nullptr, &modified, nullptr), XP_OK);
    EXPECT_TRUE(modified.IsValid());
}

} // namespace xp_content_detect_test
