/*
 * Tests the TIFF reader and writer XpImageIoTiff against each other and against files built by
 * hand. For reading, a TiffLayout describes a small file, makeTiff turns it into bytes, and the
 * decoded pixels, sizes or error codes are compared with known values; hooks in the layout allow
 * single tags to be spoiled. For writing, a computed pixmap goes through WriteImage, and the
 * output is examined as a tag structure by loadTags and, in several tests, as pixels by a second
 * reader. Error code and shortfall belong to the latest read of a reader object, so the tests ask
 * for them right after it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpMemoryFile.h"
#include "fixtures/Orientations.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/XpTempDir.h"
#include "imaging/XpColorSpace.h"
#include "imaging/XpImageIoTiff.h"
#include "imaging/XpTiffTagManager.h"

namespace xp_image_io_tiff_test {

using xpfixtures::TiffBuilder;
using xpfixtures::TiffEntry;

namespace {

using Bytes = std::vector<uint8_t>;

// An uncompressed TIFF: the IFD right behind the header, the strips after
// it, the last strip ending the file.
struct TiffLayout {
    // The defaults describe a 2 x 2 RGB picture of 8 bits per sample in a single strip, so 12
    // bytes of pixels. A test changes just the fields it is about.
    uint32_t width = 2;
    uint32_t height = 2;
    uint16_t samplesPerPixel = 3;
    uint16_t bitsPerSample = 8;
    // Value of tag 262: 0 is gray with white as zero, 1 gray with black as zero, 2 RGB and 5 CMYK.
    uint16_t photometric = 2;
    // Goes into tag 259 and nowhere else; the strips are written uncompressed whatever it says. 1
    // stands for no compression.
    uint16_t compression = 1;
    // Signed and wider than the tag, so that a negative value can mean absence while the full
    // range of the tag stays available.
    int64_t rowsPerStrip = -1;  // -1: no RowsPerStrip tag
    bool bigEndian = false;
    // Held in 16 bits for both depths; with 8 bits per sample the low byte is what gets stored.
    std::vector<uint16_t> samples;  // row by row; missing samples are 0
    std::vector<TiffEntry> extra;   // further IFD0 entries
    uint32_t next = 0;              // IFD0's link
    // Writes whatever goes between the header and IFD0 (further IFDs,
    // embedded data) and answers entries for IFD0 that point to it.
    std::function<std::vector<TiffEntry>(TiffBuilder&)> prelude;
    // Changes the entries before they are written (tag number order).
    std::function<void(const TiffBuilder&, std::vector<TiffEntry>&)> tweak;
};

// Builds the file twice. The strip offsets stand in an IFD that precedes the strips, and where the
// strips begin is known once that IFD has been written: the first pass uses 0 and yields the
// position, the second writes the real offsets. Other offset values do not change the length of
// the structure, so the position holds. The prelude and tweak functions therefore run twice and
// must produce entries of the same size both times.
Bytes makeTiff(const TiffLayout& s)
{
    // The depth has to be a multiple of 8 here, as the division would turn 4 bits into 0 bytes.
    // The test for 4 bits changes the tag alone, through tweak.
    const uint64_t rowBytes = uint64_t(s.width) * s.samplesPerPixel * (s.bitsPerSample / 8);
    // Without a row count the whole picture forms one strip, which is also what TIFF assumes when
    // the tag is absent.
    const uint32_t rps = s.rowsPerStrip > 0 ? uint32_t(s.rowsPerStrip) : s.height;
    // Rounds up: 40 rows in strips of 3 give (40 + 2) / 3 = 14 strips.
    const uint32_t strips = (s.height + rps - 1) / rps;
    Bytes data;
    {
        TiffBuilder enc(s.bigEndian);
        // The dimensions bound the loop, so missing samples become 0 and surplus ones are left
        // out.
        for (uint64_t i = 0; i < uint64_t(s.width) * s.height * s.samplesPerPixel; ++i) {
            const uint16_t v = i < s.samples.size() ? s.samples[i] : 0;
            if (s.bitsPerSample == 16) {
                const Bytes two = enc.Encode16(v);
                data.insert(data.end(), two.begin(), two.end());
            } else {
                data.push_back(uint8_t(v));
            }
        }
    }
    const auto build = [&](uint32_t dataStart) {
        TiffBuilder b(s.bigEndian);
        b.Header();
        const std::vector<TiffEntry> more = s.prelude ? s.prelude(b) : std::vector<TiffEntry>{};
        std::vector<uint32_t> offsets;
        std::vector<uint32_t> counts;
        for (uint32_t k = 0; k < strips; ++k) {
            // The last strip takes the rows that remain: of 40 rows in threes, strip 13 starts at
            // row 39 and gets min(3, 40 - 39) = 1.
            const uint32_t rows = std::min(rps, s.height - k * rps);
            offsets.push_back(dataStart + uint32_t(k * rps * rowBytes));
            counts.push_back(uint32_t(rows * rowBytes));
        }
        std::vector<TiffEntry> e = {b.Long(256, {s.width}), b.Long(257, {s.height}),
                                    b.Short(258, std::vector<uint16_t>(s.samplesPerPixel, s.bitsPerSample)),
                                    b.Short(259, {s.compression}), b.Short(262, {s.photometric}),
                                    b.Long(273, offsets), b.Short(277, {s.samplesPerPixel})};
        // Added between 277 and 279, which keeps the list in tag order.
        if (s.rowsPerStrip >= 0)
            e.push_back(b.Long(278, {uint32_t(s.rowsPerStrip)}));
        e.push_back(b.Long(279, counts));
        e.insert(e.end(), s.extra.begin(), s.extra.end());
        e.insert(e.end(), more.begin(), more.end());
        // Runs after the other entries have been collected, so it can replace or remove those from
        // extra and prelude as well.
        if (s.tweak)
            s.tweak(b, e);
        b.SetIfd0(b.Ifd(e, s.next));
        // Where the strips begin, taken once the IFD is complete; the first pass is run for this
        // number.
        const uint32_t start = b.Here();
        b.Put(data);
        return std::make_pair(b.Bytes(), start);
    };
    return build(build(0).second).first;
}

// Replaces the entry of the tag (or appends it).
void setEntry(std::vector<TiffEntry>& entries, const TiffEntry& entry)
{
    for (TiffEntry& e : entries) {
        if (e.tag == entry.tag) {
            e = entry;
            return;
        }
    }
    entries.push_back(entry);
}

void removeEntry(std::vector<TiffEntry>& entries, uint16_t tag)
{
    std::erase_if(entries, [tag](const TiffEntry& e) { return e.tag == tag; });
}

// Ties a memory stream to the bytes it is opened on. Members are initialised in the order of
// declaration, so bytes has to stand before file, whose constructor asks it for pointer and size.
struct Memory {
    explicit Memory(Bytes b) : bytes(std::move(b)), file(bytes.data(), bytes.size(), false) {}
    Bytes bytes;
    XpMemoryFile file;
};

// The stream ends with this function, whereas io belongs to the caller and can still be asked for
// the error and the shortfall of the read.
std::unique_ptr<XpPixmapBgra> readBgra(XpImageIoTiff& io, const Bytes& bytes)
{
    Memory m(bytes);
    return io.ReadImageBgra(m.file, nullptr);
}

// Blue comes first, so expected values read the other way round than the samples in the file: the
// RGB samples 10, 20, 30 are expected as {30, 20, 10}.
struct Bgr {
    uint8_t blue, green, red;
    friend bool operator==(const Bgr&, const Bgr&) = default;
};

// Also checks that the pixel is opaque, so the tests that compare colours through it need no check
// of alpha. Coordinates are not checked against the size of the pixmap.
Bgr at(const XpPixmapBgra& p, int32_t x, int32_t y)
{
    const auto& px = p.GetPixelRow(y)[x];
    EXPECT_EQ(px.alpha, 255);
    return {px.blue, px.green, px.red};
}

// Returns void because ASSERT needs that. A failed ASSERT leaves this helper but not the test that
// called it, which goes on with its next line.
void writeFile(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

Bytes readFile(const std::string& path)
{
    const std::string s = xpfixtures::XpTempDir::ReadFile(path);
    return Bytes(s.begin(), s.end());
}

// The written file's tag structure.
std::unique_ptr<XpTiffTagManager> loadTags(Bytes& bytes)
{
    // The manager is used long after this stream is gone, so it must hold its values itself once
    // Load has returned.
    XpMemoryFile file(bytes.data(), bytes.size(), false);
    auto tags = std::make_unique<XpTiffTagManager>();
    EXPECT_TRUE(tags->Load(file, XP_TIFF_READ_MAKER_NOTE_IF_HEADER));
    return tags;
}

// Fills a pixmap with values computed from the position by a different formula for each channel,
// so that exchanged channels, shifted rows and wrong strides show up when the picture is read
// back.
template <class Pixmap>
std::unique_ptr<Pixmap> pattern(int32_t w, int32_t h)
{
    auto p = std::make_unique<Pixmap>();
    EXPECT_EQ(p->Allocate(w, h), XP_OK);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            auto& px = p->GetPixelRow(y)[x];
            using S = typename Pixmap::Sample;
            // Factor 257 spreads a byte over 16 bits without a gap at the top: 255 x 257 = 65535.
            const uint32_t scale = sizeof(S) == 2 ? 257 : 1;
            // The addition makes the low byte of 16-bit red differ from the high one, which a path
            // that drops to 8 bits would lose. At x = 10, y = 20 red is 90 x 257 + 10 = 23140.
            px.red = S((x * 7 + y) % 256 * scale + (sizeof(S) == 2 ? x % 200 : 0));
            px.green = S((y * 5) % 256 * scale);
            px.blue = S((x + y * 3) % 256 * scale);
        }
    }
    return p;
}

// Keeps the percentages it is told and asks for a stop, by returning non-zero, once they reach the
// given limit. The default limit of 1000 lies beyond a percentage, so such a log just listens.
class ProgressLog : public XpImageIoProgressCallback {
public:
    explicit ProgressLog(int32_t cancelAt = 1000) : m_cancelAt(cancelAt) {}
    int32_t Progress(int32_t percent) override
    {
        reported.push_back(percent);
        return percent >= m_cancelAt ? 1 : 0;
    }
    std::vector<int32_t> reported;

private:
    int32_t m_cancelAt;
};

// The name handed to the writer. WriteImage refuses to work without one, and the round trip test
// finds it again in tags 272 and 305.
const XpString kSoftware = u"Tessaro 2.0";

} // namespace

// --- Reading ----------------------------------------------------------------------

TEST(XpImageIoTiff, ConvertsEveryInputKind)
{
    // Each case is a single pixel, so no strip or row arithmetic can blur the result and the
    // colour formula can be followed by hand.
    struct Case {
        const char* name;
        uint16_t spp, bps, photometric;
        bool bigEndian;
        std::vector<uint16_t> samples;
        Bgr expected;
        // The same pixel read with 16 bits; 8-bit samples are widened by the factor 257, so 255
        // becomes exactly 65535.
        uint16_t expectedRed16;
    };
    // CMYK turns into RGB as full scale minus ink minus black, with a floor at 0: inks 100, 0, 200
    // with black 100 give red 55, green 155 and blue 0 instead of -45. Going from 16 to 8 bits
    // keeps the high byte, so 0x1234 becomes 0x12 and 0x00FF becomes 0.
    const Case cases[] = {
        {"rgb8", 3, 8, 2, false, {10, 20, 30}, {30, 20, 10}, 10 * 257},
        {"rgb16 big-endian", 3, 16, 2, true, {0x1234, 0xABCD, 0x00FF}, {0x00, 0xAB, 0x12}, 0x1234},
        {"gray8", 1, 8, 1, false, {77}, {77, 77, 77}, 77 * 257},
        {"gray8 white is zero", 1, 8, 0, false, {0}, {255, 255, 255}, 65535},
        {"gray16 white is zero", 1, 16, 0, false, {0x0100}, {0xFE, 0xFE, 0xFE}, 0xFEFF},
        {"cmyk8 red", 4, 8, 5, false, {0, 255, 255, 0}, {0, 0, 255}, 65535},
        {"cmyk8 with black", 4, 8, 5, false, {100, 0, 200, 100}, {0, 155, 55}, 65535 - 200 * 257},
        {"cmyk16", 4, 16, 5, true, {0x8000, 0, 0xFFFF, 0x1000}, {0x00, 0xEF, 0x6F}, 65535 - 0x8000 - 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffLayout s;
        s.width = 1;
        s.height = 1;
        s.samplesPerPixel = c.spp;
        s.bitsPerSample = c.bps;
        s.photometric = c.photometric;
        s.bigEndian = c.bigEndian;
        s.samples = c.samples;
        const Bytes bytes = makeTiff(s);
        XpImageIoTiff io;
        auto bgra = readBgra(io, bytes);
        ASSERT_NE(bgra, nullptr) << std::hex << io.GetLastError();
        EXPECT_EQ(at(*bgra, 0, 0), c.expected);

        // The same bytes go through the 16-bit read as well, since both results have to agree on
        // photometric meaning and byte order.
        Memory m(bytes);
        auto rgb16 = io.ReadImageRgb16(m.file, nullptr);
        ASSERT_NE(rgb16, nullptr);
        EXPECT_EQ(rgb16->GetPixelRow(0)[0].red, c.expectedRed16);
    }
}

TEST(XpImageIoTiff, ReadsStripsAndReportsProgress)
{
    TiffLayout s;
    s.width = 5;
    s.height = 40;
    s.rowsPerStrip = 3;  // 14 strips, the last of one row
    // Red holds the row, green the column and blue their sum, so a strip that lands on the wrong
    // rows is noticed. The largest sum, 39 + 4 = 43, fits into a byte.
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x)
            s.samples.insert(s.samples.end(), {uint16_t(y), uint16_t(x), uint16_t(y + x)});
    XpImageIoTiff io;
    Memory m(makeTiff(s));
    ProgressLog progress;
    auto p = io.ReadImageBgra(m.file, &progress);
    ASSERT_NE(p, nullptr);
    // Column 4 is the last one of a row, where a wrong row length would show first.
    for (int32_t y = 0; y < 40; ++y)
        EXPECT_EQ(at(*p, 4, y), (Bgr{uint8_t(y + 4), 4, uint8_t(y)}));
    ASSERT_FALSE(progress.reported.empty());
    // Reports are thinned out: each one lies at least five points above the one before, so they
    // also rise strictly.
    for (size_t i = 1; i < progress.reported.size(); ++i)
        EXPECT_GT(progress.reported[i] - progress.reported[i - 1], 4);
    // The read finishes without reporting 100, so a callback cannot take that value as the sign of
    // the end.
    EXPECT_LT(progress.reported.back(), 100);
}

TEST(XpImageIoTiff, RefusesLayoutsItCannotRead)
{
    using Tweak = std::function<void(const TiffBuilder&, std::vector<TiffEntry>&)>;
    // Each case spoils one tag of a file that would otherwise be readable, so the code can be
    // traced to that tag. Valid layouts that are not handled, contradictory tags, tags that are
    // absent or of the wrong type, and strips beyond the end of the data have codes of their own.
    struct Case {
        const char* name;
        Tweak tweak;
        XpResult expected;
    };
    // Two rows of 2 x 3 bytes make one strip of 12 bytes: counts of {12, 0} list a strip too many,
    // and {11} is one byte short. The width 0x80000000 is one more than an int32_t can hold, and
    // its code shows that this is noticed before the strip is found too short for such rows.
    const Case cases[] = {
        {"LZW", [](const TiffBuilder& b, auto& e) { setEntry(e, b.Short(259, {5})); }, XP_E_LAYOUT_UNSUPPORTED},
        {"RowsPerStrip 0", [](const TiffBuilder& b, auto& e) { setEntry(e, b.Long(278, {0})); }, XP_E_NOT_THIS_FORMAT},
        {"no width", [](const TiffBuilder&, auto& e) { removeEntry(e, 256); }, XP_E_TAG_MISSING},
        {"no compression", [](const TiffBuilder&, auto& e) { removeEntry(e, 259); }, XP_E_TAG_MISSING},
        {"no strip offsets", [](const TiffBuilder&, auto& e) { removeEntry(e, 273); }, XP_E_TAG_MISSING},
        {"4 bits", [](const TiffBuilder& b, auto& e) { setEntry(e, b.Short(258, {4, 4, 4})); },
         XP_E_LAYOUT_UNSUPPORTED},
        {"bits as LONG", [](const TiffBuilder& b, auto& e) { setEntry(e, b.Long(258, {8, 8, 8})); },
         XP_E_TAG_MISSING},
        {"planar", [](const TiffBuilder& b, auto& e) { setEntry(e, b.Short(284, {2})); }, XP_E_LAYOUT_UNSUPPORTED},
        {"RGB with 4 samples", [](const TiffBuilder& b, auto& e) { setEntry(e, b.Short(277, {4})); },
         XP_E_LAYOUT_UNSUPPORTED},
        {"YCbCr", [](const TiffBuilder& b, auto& e) { setEntry(e, b.Short(262, {6})); }, XP_E_LAYOUT_UNSUPPORTED},
        {"two strips listed for one", [](const TiffBuilder& b, auto& e) { setEntry(e, b.Long(279, {12, 0})); },
         XP_E_NOT_THIS_FORMAT},
        {"strip shorter than its rows", [](const TiffBuilder& b, auto& e) { setEntry(e, b.Long(279, {11})); },
         XP_E_NOT_THIS_FORMAT},
        {"zero width", [](const TiffBuilder& b, auto& e) { setEntry(e, b.Long(256, {0})); }, XP_E_NOT_THIS_FORMAT},
        {"width beyond any pixmap", [](const TiffBuilder& b, auto& e) { setEntry(e, b.Long(256, {0x80000000})); },
         XP_E_INVALID_ARG},
        {"strip offset far beyond the end", [](const TiffBuilder& b, auto& e) { setEntry(e, b.Long(273, {0xFFFFFFF0})); },
         XP_E_FILE_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffLayout s;
        s.tweak = c.tweak;
        // A new reader for each case, so that a code left from the case before cannot pass for the
        // expected one.
        XpImageIoTiff io;
        EXPECT_EQ(readBgra(io, makeTiff(s)), nullptr);
        EXPECT_EQ(io.GetLastError(), c.expected);
    }

    XpImageIoTiff io;
    EXPECT_EQ(readBgra(io, {'G', 'I', 'F', '8', '9', 'a', 0, 0}), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_NOT_THIS_FORMAT);
}

TEST(XpImageIoTiff, HugeDimensionsFailBeforeAnyPixelMemory)
{
    // 20000 x 20000 gray in one strip of 400 MB that the file does not
    // have, and 65535 x 65535 RGB whose one strip could not even be counted:
    // both refused before pixel memory is asked for.
    TiffLayout s;
    // The strip's byte count matches the dimensions, 20000 x 20000 = 400,000,000, so the tags
    // agree with each other and only the comparison with the length of the stream can refuse the
    // file.
    s.tweak = [](const TiffBuilder& b, std::vector<TiffEntry>& e) {
        setEntry(e, b.Long(256, {20000}));
        setEntry(e, b.Long(257, {20000}));
        setEntry(e, b.Short(258, {8}));
        setEntry(e, b.Short(262, {1}));
        setEntry(e, b.Short(277, {1}));
        setEntry(e, b.Long(279, {400000000}));
    };
    XpImageIoTiff io;
    EXPECT_EQ(readBgra(io, makeTiff(s)), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_FILE_DATA);
    // The strip starts at the 12 pixel bytes that do exist, which leaves about 399,999,988
    // missing.
    EXPECT_GT(io.GetShortfall(), 399999000u);

    // 65535 x 65535 x 3 is 12,884,508,675 bytes. Even the largest 32-bit count, 4,294,967,295,
    // falls short of that, so the tags contradict each other and the format code is expected.
    s.tweak = [](const TiffBuilder& b, std::vector<TiffEntry>& e) {
        setEntry(e, b.Long(256, {65535}));
        setEntry(e, b.Long(257, {65535}));
        setEntry(e, b.Long(279, {0xFFFFFFFF}));
    };
    EXPECT_EQ(readBgra(io, makeTiff(s)), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_NOT_THIS_FORMAT);

    // 4000 strips of one 4000-pixel gray row, all on the same 4000 bytes: a
    // 36 KB file that would stand for 16 million pixels.
    static constexpr uint32_t kSide = 4000;
    // Taken alone, each strip is valid: 4000 bytes from offset 8 lie inside the file and fill one
    // row. The refusal has to come from the strips taken together, which claim 16,000,000 bytes.
    s.tweak = [](const TiffBuilder& b, std::vector<TiffEntry>& e) {
        setEntry(e, b.Long(256, {kSide}));
        setEntry(e, b.Long(257, {kSide}));
        setEntry(e, b.Short(258, {8}));
        setEntry(e, b.Short(262, {1}));
        setEntry(e, b.Short(277, {1}));
        setEntry(e, b.Long(278, {1}));
        setEntry(e, b.Long(273, std::vector<uint32_t>(kSide, 8)));
        setEntry(e, b.Long(279, std::vector<uint32_t>(kSide, kSide)));
    };
    const Bytes shared = makeTiff(s);
    // Makes sure of the premise, a file far smaller than its claimed pixels. The two arrays of
    // 4000 LONG values alone account for 32,000 bytes.
    ASSERT_LT(shared.size(), 40000u);
    EXPECT_EQ(readBgra(io, shared), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_NOT_THIS_FORMAT);
}

// For the tests that need a path. Native gives the name for the C file functions, Path the same
// file for the calls that take an XpString.
class XpImageIoTiffFiles : public xpfixtures::XpTempDirTest {};

TEST_F(XpImageIoTiffFiles, RepairsAFileThatEndsAFewBytesShort)
{
    // Two strips; the second, of one row, ends the file.
    TiffLayout s;
    // Ten pixels of three bytes make 30 bytes a row, so the strips have 60 and 30 bytes and the
    // samples are 90 in number.
    s.width = 10;
    s.height = 3;
    s.rowsPerStrip = 2;
    s.samples.assign(90, 200);
    Bytes whole = makeTiff(s);

    // Writes the file anew without its last bytes, so that a repair in one part of the test does
    // not reach the next.
    const auto shortFile = [&](size_t missing) {
        const std::string path = Native("short.tif");
        writeFile(path, Bytes(whole.begin(), whole.end() - long(missing)));
        return path;
    };

    // Seven bytes short: offered, and readable once repaired.
    {
        const std::string path = shortFile(7);
        XpFile file;
        // Opened for reading alone, yet the repair has to change the file on disk; write access
        // must come from elsewhere than the mode given here.
        ASSERT_EQ(file.OpenPath(Path("short.tif"), XP_FILE_READ, XP_SHARE_READ), XP_OK);
        XpImageIoTiff io;
        // Without the two callbacks a short file is simply refused, and the shortfall tells by how
        // much.
        EXPECT_EQ(io.ReadImageBgra(file, nullptr), nullptr);
        EXPECT_EQ(io.GetLastError(), XP_E_FILE_DATA);
        EXPECT_EQ(io.GetShortfall(), 7u);

        int asked = 0;
        XpString repairedPath;
        // The failed read has moved the position, so the second one must be set back to the start
        // of the file.
        ASSERT_EQ(file.Seek(0, XP_SEEK_BEGIN), XP_OK);
        // The first function is asked whether to repair; its comma expression counts the question
        // and answers yes. The second is told the path of the repaired file.
        auto p = io.ReadImageBgra(
            file, nullptr, [&](const XpString&) { return ++asked, true; },
            [&](const XpString& path) { repairedPath = path; });
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(repairedPath, Path("short.tif"));
        const Bytes repaired = readFile(path);
        ASSERT_EQ(repaired.size(), whole.size());
        // The bytes that were there must be unchanged, with the gap filled up at the end to the
        // length the strips call for.
        EXPECT_TRUE(std::equal(repaired.begin(), repaired.end() - 7, whole.begin()));
        EXPECT_EQ(Bytes(repaired.end() - 7, repaired.end()), Bytes(7, 0x1A));
        EXPECT_EQ(xp_image_io_tiff_test::at(*p, 0, 0), (Bgr{200, 200, 200}));
        EXPECT_EQ(at(*p, 9, 2).red, 0x1A);  // the filled bytes, not undefined memory
    }

    // Declined: the file stays as it is.
    {
        const std::string path = shortFile(7);
        XpFile file;
        ASSERT_EQ(file.OpenPath(Path("short.tif"), XP_FILE_READ, XP_SHARE_READ), XP_OK);
        XpImageIoTiff io;
        bool told = false;
        EXPECT_EQ(io.ReadImageBgra(
                      file, nullptr, [](const XpString&) { return false; }, [&](const XpString&) { told = true; }),
                  nullptr);
        EXPECT_EQ(io.GetLastError(), XP_E_FILE_DATA);
        // The second function reports a repair that took place, so it stays silent after a
        // refusal.
        EXPECT_FALSE(told);
        EXPECT_EQ(readFile(path).size(), whole.size() - 7);
    }

    // Twenty-five bytes short: too damaged to be offered.
    {
        // The last strip has 30 bytes, of which 5 are left. The reader does not even ask then,
        // whereas seven missing bytes were offered for repair; the limit lies somewhere between.
        shortFile(25);
        XpFile file;
        ASSERT_EQ(file.OpenPath(Path("short.tif"), XP_FILE_READ, XP_SHARE_READ), XP_OK);
        XpImageIoTiff io;
        int asked = 0;
        EXPECT_EQ(io.ReadImageBgra(
                      file, nullptr, [&](const XpString&) { return ++asked, true; }, [](const XpString&) {}),
                  nullptr);
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(io.GetShortfall(), 25u);
        EXPECT_EQ(io.GetLastError(), XP_E_FILE_DATA);
    }

    // A read-only file is repaired and left read-only.
    {
        const std::string path = shortFile(3);
        // Set after the file has been written, and in the last part of the test, since shortFile
        // may be unable to overwrite a read-only file.
        ASSERT_EQ(XpFileOperation::SetReadOnly(Path("short.tif"), true), XP_OK);
        XpFile file;
        ASSERT_EQ(file.OpenPath(Path("short.tif"), XP_FILE_READ, XP_SHARE_READ), XP_OK);
        XpImageIoTiff io;
        EXPECT_NE(io.ReadImageBgra(
                      file, nullptr, [](const XpString&) { return true; }, [](const XpString&) {}),
                  nullptr);
        // The repair has to get past the attribute and put it back; the full length checked next
        // shows that the write did happen.
        EXPECT_TRUE(XpFileOperation::IsReadOnly(Path("short.tif")));
        EXPECT_EQ(readFile(path).size(), whole.size());
    }
}

TEST_F(XpImageIoTiffFiles, ScaledReadFitsTurnsAndConvertsOnEitherFlag)
{
    // 4 x 2 with Orientation 6 and Adobe RGB marking (EXIF ColorSpace
    // 0xFFFF).
    TiffLayout s;
    s.width = 4;
    s.height = 2;
    for (int i = 0; i < 8; ++i)
        s.samples.insert(s.samples.end(), {200, 50, 50});
    s.samples[0] = 10;  // the top-left pixel stands out
    // One SHORT fits into the value field of its entry, so this temporary builder just encodes the
    // entry and nothing that it would have to keep is lost.
    s.extra = {TiffBuilder().Short(274, {6})};
    // The EXIF directory is written first, as the IFD0 entry 34665 returned from here needs its
    // offset.
    s.prelude = [](TiffBuilder& b) {
        return std::vector<TiffEntry>{b.Long(34665, {b.Ifd({b.Short(40961, {0xFFFF})})})};
    };
    const Bytes bytes = makeTiff(s);
    writeFile(Native("a.tif"), bytes);

    XpImageIoTiff io;
    // Neither flag: fitted (enlarged) only.
    auto plain = io.ReadImageScaled(Path("a.tif"), 8, 8, nullptr, false, false);
    ASSERT_NE(plain, nullptr);
    // Fitting 4 x 2 into 8 x 8 is limited by the width: factor 2 gives 8 x 4, and the rest of the
    // box stays unused.
    EXPECT_EQ(plain->GetWidth(), 8);
    EXPECT_EQ(plain->GetHeight(), 4);

    // Colours alone: converted although the orientation is not applied.
    auto converted = io.ReadImageScaled(Path("a.tif"), 4, 2, nullptr, true, false);
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->GetWidth(), 4);
    // The expected colour is found by sending the stored pixel through the conversion function
    // itself, so this compares the use of the conversion and not its numbers.
    auto expected = pattern<XpPixmapBgra>(1, 1);
    auto& e = expected->GetPixelRow(0)[0];
    e.blue = 50;
    e.green = 50;
    e.red = 200;
    xpConvertBgraColorsInPlace(*expected);
    EXPECT_EQ(at(*converted, 1, 0), (Bgr{expected->GetPixelRow(0)[0].blue, expected->GetPixelRow(0)[0].green,
                                          expected->GetPixelRow(0)[0].red}));
    // Without this line the comparison above would also hold if the conversion did nothing.
    EXPECT_NE(at(*converted, 1, 0).red, 200);

    // Orientation alone: turned 90 degrees clockwise, colours as stored.
    auto turned = io.ReadImageScaled(Path("a.tif"), 4, 2, nullptr, false, true);
    ASSERT_NE(turned, nullptr);
    // The box of 4 x 2 applies to the picture as stored, and the turn comes after the fit;
    // otherwise the result could not be 4 high.
    EXPECT_EQ(turned->GetWidth(), 2);
    EXPECT_EQ(turned->GetHeight(), 4);
    // The clockwise turn sends the stored pixel (0, 0) to (2 - 1 - 0, 0) = (1, 0), so the odd
    // pixel moves from the top left to the top right.
    EXPECT_EQ(at(*turned, 1, 0).red, 10);
    EXPECT_EQ(at(*turned, 0, 0).red, 200);

    // This call fails for the same file that ReadImageScaled has just read: reading at a reduction
    // is not offered for TIFF.
    EXPECT_EQ(io.ReadImageFromFile(Path("a.tif"), 1, nullptr, true, true), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_FORMAT_UNSUPPORTED);
    XpSize size;
    EXPECT_EQ(io.GetImageSize(Path("a.tif"), size), XP_OK);
    EXPECT_EQ(size, XpSize(2, 4));
    EXPECT_EQ(io.GetStoredImageSize(Path("a.tif"), size), XP_OK);
    EXPECT_EQ(size, XpSize(4, 2));
    EXPECT_EQ(io.ReadImageScaled(Path("missing.tif"), 4, 4, nullptr, false, false), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_FILE_NOT_FOUND);
}

// One picture stored in each of the eight orientations, the way cameras
// store it, reads back as that picture, at the size GetImageSize reports.
TEST_F(XpImageIoTiffFiles, EveryOrientationReadsBackUpright)
{
    // Size of the picture as shown. The colour of each pixel encodes its place there, with blue as
    // row, green as column and red unique, so a wrong place cannot go unnoticed.
    constexpr int32_t kWidth = 3;
    constexpr int32_t kHeight = 2;
    const auto shown = [](int32_t x, int32_t y) { return Bgr{uint8_t(y), uint8_t(x), uint8_t(100 + 10 * y + x)}; };
    for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        TiffLayout s;
        // For orientations 5 to 8 the file holds the picture lying on its side, 2 wide and 3 high.
        s.width = orientation >= 5 ? kHeight : kWidth;
        s.height = orientation >= 5 ? kWidth : kHeight;
        for (int32_t y = 0; y < int32_t(s.height); ++y) {
            for (int32_t x = 0; x < int32_t(s.width); ++x) {
                // Goes through the stored positions and asks which shown pixel belongs there, so
                // the samples are produced in the row order of the file.
                const xpfixtures::ShownPoint p =
                    xpfixtures::StoredToShown(orientation, x, y, int32_t(s.width), int32_t(s.height));
                const Bgr c = shown(p.x, p.y);
                s.samples.insert(s.samples.end(), {c.red, c.green, c.blue});
            }
        }
        s.extra = {TiffBuilder().Short(274, {orientation})};
        const std::string name = std::string("o").append(std::to_string(orientation)).append(".tif");
        writeFile(Native(name), makeTiff(s));

        XpImageIoTiff io;
        XpSize size;
        ASSERT_EQ(io.GetImageSize(Path(name), size), XP_OK);
        EXPECT_EQ(size, XpSize(kWidth, kHeight));
        // The box equals the stored size, so nothing is scaled and the colours can be compared
        // exactly.
        auto image = io.ReadImageScaled(Path(name), int32_t(s.width), int32_t(s.height), nullptr, false, true);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(XpSize(image->GetWidth(), image->GetHeight()), size);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                EXPECT_EQ(at(*image, x, y), shown(x, y)) << x << "," << y;
    }
}

TEST(XpImageIoTiff, ThumbnailIsATiffOfItsOwnTurnedByTheOuterFile)
{
    // The thumbnail: a 3 x 2 TIFF whose offsets count from its own header.
    TiffLayout thumb;
    thumb.width = 3;
    thumb.height = 2;
    // Pure red, green and blue form the top row; where they end up tells the direction of the
    // turn.
    thumb.samples = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Bytes inner = makeTiff(thumb);

    TiffLayout outer;
    outer.extra = {TiffBuilder().Short(274, {8})};
    // Built before prelude and link are set, so this file has no IFD1. It serves the failing read
    // at the end.
    const Bytes main = makeTiff(outer);
    // The inner file lands behind the outer header, so its strip offsets point to the wrong place
    // unless they are counted from where it begins.
    outer.prelude = [&inner](TiffBuilder& b) {
        const uint32_t at = b.Put(inner);
        b.Align2();
        // IFD1, linked from IFD0.
        const uint32_t ifd1 = b.Ifd({b.Long(513, {at}), b.Long(514, {uint32_t(inner.size())})});
        // IFD1 is reached through the link of IFD0 and not through a tag, so its offset has to
        // leave the function in a makeshift entry with tag 1. The tweak set further down removes
        // that entry before IFD0 is written.
        return std::vector<TiffEntry>{TiffBuilder::Field(1, 4, 1, ifd1)};  // remembered below
    };
    // The prelude is written twice in the same place: its IFD1 offset is
    // known after one build.
    TiffBuilder probe;
    // The probe writes the same header and the same prelude as makeTiff, so IFD1 gets the same
    // offset in both.
    probe.Header();
    const uint32_t ifd1 = outer.prelude(probe)[0].field;
    outer.next = ifd1;
    outer.tweak = [](const TiffBuilder&, std::vector<TiffEntry>& e) { removeEntry(e, 1); };
    TiffBuilder b;
    b.Bytes() = makeTiff(outer);
    // Behind a 100-byte prefix, to show offsets count from the offset given.
    Bytes file(100, 0xEE);
    std::copy(b.Bytes().begin(), b.Bytes().end(), std::back_inserter(file));
    Memory m(file);
    XpImageIoTiff io;
    auto p = io.ReadThumbnailFromStream(m.file, 100);
    ASSERT_NE(p, nullptr) << std::hex << io.GetLastError();
    // Orientation 8 turns it counter-clockwise: 2 x 3, the top-right pixel
    // (blue) now top-left.
    ASSERT_EQ(p->GetWidth(), 2);
    ASSERT_EQ(p->GetHeight(), 3);
    // Orientation 8 sends (x, y) to (y, 3 - 1 - x): the blue pixel (2, 0) goes to (0, 0) and the
    // red one (0, 0) to (0, 2).
    EXPECT_EQ(xp_image_io_tiff_test::at(*p, 0, 0), (Bgr{255, 0, 0}));
    EXPECT_EQ(xp_image_io_tiff_test::at(*p, 0, 2), (Bgr{0, 0, 255}));
    // The inner file has no Orientation tag, so the 8 comes from the outer one and must survive
    // the reading of the thumbnail.
    EXPECT_EQ(io.GetOrientation(), 8);

    // Without IFD1: 0x8601.
    Memory single(main);
    EXPECT_EQ(io.ReadThumbnailFromStream(single.file, 0), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_TAG_MISSING);
}

TEST(XpImageIoTiff, SignatureAndStoredSize)
{
    XpImageIoTiff io;
    for (const char* head : {"II*\0", "MM\0*"}) {
        // The length is given by hand because the header contains a zero byte, at which a string
        // constructor would stop.
        Memory m(Bytes(head, head + 4));
        EXPECT_EQ(io.CheckSignature(m.file, 0), XP_OK);
        // The check must leave the position where it was, so that a read can follow without a
        // seek.
        EXPECT_EQ(m.file.Tell(), 0);
    }
    Memory bad(Bytes{'I', 'M', 0, 0});
    EXPECT_EQ(io.CheckSignature(bad.file, 0), XP_E_NOT_THIS_FORMAT);
    // Too few bytes for a header are reported as the end of the file, unlike four bytes that are
    // wrong.
    Memory one(Bytes{'I'});
    EXPECT_EQ(io.CheckSignature(one.file, 0), XP_E_FILE_EOF);

    // Only the tags are read: the strips may stay small.
    TiffLayout s;
    s.tweak = [](const TiffBuilder& b, std::vector<TiffEntry>& e) {
        setEntry(e, b.Short(274, {6}));
        setEntry(e, b.Short(256, {3000}));
        setEntry(e, b.Long(257, {2000}));
    };
    Bytes bytes = makeTiff(s);
    Memory m(bytes);
    io.SetOrientationInStream(m.file, 0, 0);  // leaves the last result alone
    XpSize size;
    // The last argument tells whether to ignore the orientation: false exchanges the sides for the
    // value 6, true gives them as the tags have them.
    EXPECT_EQ(io.GetStoredSize(m.file, 0, size, false), XP_OK);
    EXPECT_EQ(size, XpSize(2000, 3000));
    EXPECT_EQ(io.GetStoredSize(m.file, 0, size, true), XP_OK);
    EXPECT_EQ(size, XpSize(3000, 2000));
    Memory notTiff(Bytes(16, 0));
    EXPECT_EQ(io.GetStoredSize(notTiff.file, 0, size, true), XP_E_NOT_THIS_FORMAT);
}

// --- Writing ------------------------------------------------------------------------

TEST(XpImageIoTiff, StripLayoutKeepsStripsWithin64K)
{
    // A strip takes as many whole rows as fit into 65536 bytes: 65536 / 9000 gives 7, so 63000
    // bytes. 285 full strips hold 1995 of the 2000 rows, and the last strip gets the other 5,
    // which are 45000 bytes.
    XpTiffStripLayout l;
    ASSERT_TRUE(xpTiffStripLayout(3000, 2000, 8, l));
    EXPECT_EQ(l.rowBytes, 9000u);
    EXPECT_EQ(l.rowsPerStrip, 7u);
    EXPECT_EQ(l.stripBytes, 63000u);
    EXPECT_EQ(l.stripCount, 286u);
    EXPECT_EQ(l.lastStripBytes, 45000u);
    // Doubling the depth doubles the row to 18000 bytes, so 3 rows fit. 666 full strips hold 1998
    // rows, which leaves 2 rows or 36000 bytes.
    ASSERT_TRUE(xpTiffStripLayout(3000, 2000, 16, l));
    EXPECT_EQ(l.rowBytes, 18000u);
    EXPECT_EQ(l.rowsPerStrip, 3u);
    EXPECT_EQ(l.stripCount, 667u);
    EXPECT_EQ(l.lastStripBytes, 36000u);
    // A row beyond 64 KiB is a strip of its own.
    ASSERT_TRUE(xpTiffStripLayout(30000, 5, 8, l));
    // A row of 90000 bytes does not fit into 65536, so the division yields 0 and has to be raised
    // to one row.
    EXPECT_EQ(l.rowsPerStrip, 1u);
    EXPECT_EQ(l.stripCount, 5u);
    EXPECT_EQ(l.lastStripBytes, 90000u);
    // A zero side and a depth of 12 bits are refused through the return value.
    EXPECT_FALSE(xpTiffStripLayout(0, 5, 8, l));
    EXPECT_FALSE(xpTiffStripLayout(5, 5, 12, l));
}

TEST(XpImageIoTiff, Writes3000x2000InStripsRightBehindTheTags)
{
    auto pixmap = pattern<XpPixmapRgb8>(3000, 2000);
    // The arguments are the Adobe RGB mark, the bits per sample and the software name.
    XpImageIoTiff writer(false, 8, kSoftware);
    // A block of the final size, so that the stream does not grow 18 MB in
    // small steps.
    Bytes block(18'100'000);
    XpMemoryFile out(block.data(), block.size(), false);
    ASSERT_EQ(out.Open(XP_FILE_WRITE, 0), XP_OK);
    ASSERT_EQ(writer.WriteImage(*pixmap, {}, out, nullptr, XpRect(), 0, nullptr), XP_OK);
    // Copies the GetSize bytes that were written and not the whole block, whose unused tail would
    // spoil the check that the last strip ends the file.
    Bytes bytes(static_cast<uint8_t*>(out.GetBuffer()), static_cast<uint8_t*>(out.GetBuffer()) + out.GetSize());

    auto tags = loadTags(bytes);
    const XpTiffTagIFD* ifd0 = tags->IfdAt(0);
    ASSERT_NE(ifd0, nullptr);
    EXPECT_EQ(ifd0->FindLong(278), 7u);
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts;
    ASSERT_EQ(xpGetShortOrLongArray(ifd0, 273, offsets, false), XP_OK);
    ASSERT_EQ(xpGetShortOrLongArray(ifd0, 279, counts, false), XP_OK);
    ASSERT_EQ(offsets.size(), 286u);
    ASSERT_EQ(counts.size(), 286u);
    EXPECT_EQ(counts[0], 63000u);
    EXPECT_EQ(counts[285], 45000u);
    // The first strip starts where the tag structure ends; the last one
    // ends the file.
    EXPECT_EQ(offsets[0], 8 + ifd0->GetStoredSize(true));
    EXPECT_EQ(offsets[285] + counts[285], bytes.size());
    // The strips follow each other without gaps. Just the last one is shorter, and it has no
    // successor, so the distance is the same throughout.
    for (size_t i = 1; i < offsets.size(); ++i)
        ASSERT_EQ(offsets[i] - offsets[i - 1], 63000u);

    Memory m(bytes);
    XpImageIoTiff reader;
    auto back = reader.ReadImageRgb16(m.file, nullptr);
    ASSERT_NE(back, nullptr);
    // Samples both ends of the first row, a pixel inside and the very last one. The 16-bit read
    // returns the 8-bit values times 257.
    for (const auto& [x, y] : {std::pair{0, 0}, {2999, 0}, {1234, 1000}, {2999, 1999}}) {
        EXPECT_EQ(back->GetPixelRow(y)[x].red, pixmap->GetPixelRow(y)[x].red * 257);
        EXPECT_EQ(back->GetPixelRow(y)[x].blue, pixmap->GetPixelRow(y)[x].blue * 257);
    }
}

TEST(XpImageIoTiff, SixteenBitRoundTripWithCropRotationAndSourceTags)
{
    // Source tags with EXIF, a maker note with a header and IFD1 (dropped),
    // so that the structure before the strips is large.
    TiffBuilder b;
    b.Header();
    // The structure is written from the inside out: the EXIF directory needs offset and length of
    // the maker note, and IFD0 needs the offset of the EXIF directory.
    const uint32_t maker = b.MakerNote({b.Long(0x2002, {4}), b.Short(2, {1}), b.Ascii(0x2003, std::string(300, 'm'))});
    const uint32_t exif = b.Ifd({b.Ascii(36867, "2020:01:02 03:04:05"), b.Short(40961, {0xFFFF}),
                                 TiffBuilder::Field(37500, 7, b.Here() - maker, maker), b.Short(37121, {1})});
    const uint32_t ifd1 = b.Ifd({b.Long(513, {0}), b.Long(514, {0})});
    // 513, 322 and 330 describe where and how the source keeps its data. In the new file they
    // would point to nothing, so they must not be copied along.
    b.SetIfd0(b.Ifd({b.Ascii(271, "Maker"), b.Ascii(270, "A picture"), b.Long(34665, {exif}), b.Long(513, {8}),
                     b.Short(322, {16}), b.Long(330, {exif})},
                    ifd1));
    Memory source(b.Bytes());
    XpSharedPtr<XpTiffTagManager> sourceTags(new XpTiffTagManager);
    ASSERT_TRUE(sourceTags->Load(source.file, 0));
    ASSERT_NE(sourceTags->MakerNoteIfd(), nullptr);

    auto pixmap = pattern<XpPixmapRgb16>(300, 250);
    XpImageIoTiff writer(false, 16, kSoftware);
    XpMemoryFile out;
    // Right and bottom of the rectangle are exclusive, so it covers 250 x 230 pixels. The single
    // quarter turn is recorded in the Orientation tag; the pixels are written unturned.
    ASSERT_EQ(writer.WriteImage(*pixmap, sourceTags, out, nullptr, XpRect(10, 20, 260, 250), 1, nullptr), XP_OK);
    Bytes bytes(static_cast<uint8_t*>(out.GetBuffer()), static_cast<uint8_t*>(out.GetBuffer()) + out.GetSize());

    auto tags = loadTags(bytes);
    // IFD1 of the source belongs to a thumbnail that the output does not have.
    ASSERT_EQ(tags->IfdCount(), 1u);
    const XpTiffTagIFD* ifd0 = tags->IfdAt(0);
    EXPECT_EQ(ifd0->FindShort(274), 8);  // one quarter turn
    EXPECT_EQ(ifd0->FindAscii(271), "Maker");
    EXPECT_EQ(ifd0->FindAscii(270), "A picture");
    // The source has no tag 272; the writer puts the software name there as well as into 305.
    EXPECT_EQ(XpString(ifd0->FindAsciiWide(272)), kSoftware);
    EXPECT_EQ(XpString(ifd0->FindAsciiWide(305)), kSoftware);
    EXPECT_FALSE(ifd0->HasTag(513));
    EXPECT_FALSE(ifd0->HasTag(330));
    EXPECT_FALSE(ifd0->HasTag(322));
    // Asks for the third element, which shows that the depth is stored once for each sample and
    // not just once.
    EXPECT_EQ(ifd0->FindShort(258, false, 2), 16);
    // A row has 250 x 3 samples of 2 bytes, which is 1500 bytes, so 65536 / 1500 gives 43 rows.
    EXPECT_EQ(ifd0->FindLong(278), 65536u / 1500);
    const XpTiffTagIFD* makerNote = tags->MakerNoteIfd();
    ASSERT_NE(makerNote, nullptr);
    // The maker note is taken over entry by entry and not as a block: 0x2002 is kept while tag 2
    // is dropped.
    EXPECT_EQ(makerNote->FindLong(0x2002), 4u);
    EXPECT_FALSE(makerNote->HasTag(2));
    // Tag 37121 tells the component order of compressed data and has no meaning for these strips.
    EXPECT_FALSE(tags->ExifIfd()->HasTag(37121));
    EXPECT_EQ(tags->ExifIfd()->FindAscii(36867), "2020:01:02 03:04:05");

    Memory m(bytes);
    XpImageIoTiff reader;
    auto back = reader.ReadImageRgb16(m.file, nullptr);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetWidth(), 250);
    ASSERT_EQ(back->GetHeight(), 230);
    // Pixel (0, 0) of the result is (10, 20) of the source. Steps of 13 rows are smaller than the
    // 43 rows of a strip, so each strip is sampled.
    for (int32_t y = 0; y < 230; y += 13) {
        for (int32_t x = 0; x < 250; x += 7) {
            const auto& a = back->GetPixelRow(y)[x];
            const auto& e = pixmap->GetPixelRow(y + 20)[x + 10];
            ASSERT_EQ(a.red, e.red);
            ASSERT_EQ(a.green, e.green);
            ASSERT_EQ(a.blue, e.blue);
        }
    }
}

// A profile that cannot be read is an error: the file is not written with
// the source's profile and an "uncalibrated" mark that no longer fit it.
// A readable one replaces the source's; the wide-gamut space's profile
// gets its own primaries and no Adobe RGB index.
TEST(XpImageIoTiff, WhatAFileSaysIsBelievedOnlyWhenItAgrees)
{
    // Serves as the profile of the source; it must not turn up in the output once a new profile is
    // given.
    const Bytes stale = {1, 2, 3, 4, 5, 6};
    TiffBuilder b;
    b.Header();
    b.SetIfd0(b.Ifd({b.Long(34665, {b.Ifd({b.Short(40961, {1})})}), b.Undefined(34675, stale)}));
    Memory source(b.Bytes());
    XpSharedPtr<XpTiffTagManager> sourceTags(new XpTiffTagManager);
    ASSERT_TRUE(sourceTags->Load(source.file, 0));
    auto pixmap = pattern<XpPixmapRgb16>(8, 4);
    XpImageIoTiff writer(false, 16, kSoftware);

    // A profile whose bytes cannot be read (a failing disk).
    class Unreadable final : public XpMemoryFile {
    public:
        // Fails with no bytes delivered. The count is optional for the caller, so the pointer is
        // checked before it is set.
        XpResult Read(void*, uint64_t, uint64_t* read) override
        {
            if (read)
                *read = 0;
            return XP_E_FILE_DATA;
        }
    };
    Unreadable unreadable;
    // Writing still works through the base class, so the stream has a size and looks like a
    // profile until it is read.
    ASSERT_EQ(unreadable.Write(stale.data(), stale.size(), nullptr), XP_OK);
    XpMemoryFile out;
    EXPECT_EQ(writer.WriteImage(*pixmap, sourceTags, out, nullptr, XpRect(), 0, &unreadable), XP_E_ICC_ELEMENT_TYPE);

    const std::vector<uint8_t>& wide = xpColorSpaceProfile(XP_COLOR_SPACE_WIDE_GAMUT);
    // The constructor wants a mutable pointer, hence the cast; the stream serves as a source here.
    XpMemoryFile profile(const_cast<uint8_t*>(wide.data()), wide.size(), false);
    XpMemoryFile written;
    // Writer and source tags are those of the failed attempt, so a failure may not leave either of
    // them unusable.
    ASSERT_EQ(writer.WriteImage(*pixmap, sourceTags, written, nullptr, XpRect(), 0, &profile), XP_OK);
    Bytes bytes(static_cast<uint8_t*>(written.GetBuffer()),
                static_cast<uint8_t*>(written.GetBuffer()) + written.GetSize());
    auto tags = loadTags(bytes);
    const auto* embedded = tags->IfdAt(0)->FindTagOf<XpTiffTagTypeUndefined>(34675);
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(Bytes(embedded->Elements(), embedded->Elements() + embedded->GetCount()), wide);
    // The source says 1, which is sRGB in EXIF. With a wide-gamut profile that has to become
    // 0xFFFF, uncalibrated.
    EXPECT_EQ(tags->ExifIfd()->FindShort(40961), 0xFFFF);
    EXPECT_EQ(xpFileColorSpace(xpColorSpaceOfProfile(wide), tags.get()), XP_COLOR_SPACE_WIDE_GAMUT);
    // The first value of tag 319 is the x of the red primary, and the first of tag 318 the x of
    // the white point. Both must describe the wide-gamut space and not Adobe RGB.
    EXPECT_DOUBLE_EQ(tags->IfdAt(0)->FindRational(319, false, 0), 0.7347);
    EXPECT_DOUBLE_EQ(tags->IfdAt(0)->FindRational(318, false, 0), 0.3457);
}

TEST(XpImageIoTiff, MarksTheColourSpace)
{
    // The writer embeds the bytes as they are, so they need not form a real profile. The pattern
    // repeats every 256 bytes, so a lost or shifted piece shows unless its length is a multiple of
    // that.
    Bytes profile(3000);
    for (size_t i = 0; i < profile.size(); ++i)
        profile[i] = uint8_t(i * 31);
    struct Case {
        const char* name;
        bool adobeRgb;
        bool withProfile;
        bool fileProfile;  // the profile from a disk-like stream, not a memory one
    };
    const Case cases[] = {
        {"sRGB", false, false, false},
        {"Adobe RGB", true, false, false},
        {"ICC profile", false, true, false},
        {"ICC profile read from a stream", false, true, true},
    };
    xpfixtures::XpTempDir temp("XpImageIoTiffColour");
    writeFile(temp.Native("profile.icc"), profile);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Source tags of an Adobe RGB file: the sRGB output must not keep
        // its colour description.
        TiffBuilder b;
        b.Header();
        // Again from the inside out, since each directory is pointed to by the next one. R03 is
        // the interoperability index for Adobe RGB, and 22/10 its gamma.
        const uint32_t interop = b.Ifd({b.Ascii(1, "R03")});
        const uint32_t exif =
            b.Ifd({b.Short(40961, {0xFFFF}), b.Rational(42240, {{22, 10}}), b.Long(40965, {interop})});
        b.SetIfd0(b.Ifd({b.Rational(318, {{1, 2}, {1, 2}}), b.Long(34665, {exif}),
                         b.Undefined(34675, {1, 2, 3, 4, 5, 6})}));
        Memory source(b.Bytes());
        XpSharedPtr<XpTiffTagManager> sourceTags(new XpTiffTagManager);
        ASSERT_TRUE(sourceTags->Load(source.file, 0));

        XpMemoryFile memoryProfile(profile.data(), profile.size(), false);
        XpFile diskProfile;
        ASSERT_EQ(diskProfile.OpenPath(temp.Path("profile.icc"), XP_FILE_READ, XP_SHARE_READ), XP_OK);
        // The two streams are of different classes, so both are cast to the common base, which the
        // conditional operator needs to find one type.
        XpAbstractFile* icc = c.withProfile ? (c.fileProfile ? static_cast<XpAbstractFile*>(&diskProfile)
                                                             : static_cast<XpAbstractFile*>(&memoryProfile))
                                            : nullptr;

        auto pixmap = pattern<XpPixmapRgb8>(8, 4);
        XpImageIoTiff writer(c.adobeRgb, 8, kSoftware);
        XpMemoryFile out;
        ASSERT_EQ(writer.WriteImage(*pixmap, sourceTags, out, nullptr, XpRect(), 0, icc), XP_OK);
        Bytes bytes(static_cast<uint8_t*>(out.GetBuffer()),
                    static_cast<uint8_t*>(out.GetBuffer()) + out.GetSize());
        auto tags = loadTags(bytes);
        const XpTiffTagIFD* ifd0 = tags->IfdAt(0);
        const XpTiffTagIFD* exifIfd = tags->ExifIfd();
        ASSERT_NE(exifIfd, nullptr);
        // EXIF stores versions as four ASCII digits without a terminator; the second digit is the
        // major version, 2 for EXIF and 1 for FlashPix.
        EXPECT_EQ(exifIfd->FindUndefined(0x9000, false, 1), '2');
        EXPECT_EQ(exifIfd->FindUndefined(40960, false, 1), '1');
        // The source has no original date, so the writer must have supplied this tag.
        EXPECT_TRUE(exifIfd->HasTag(36867));
        // Output counts as sRGB when there is neither the Adobe RGB mark nor a profile. These
        // arbitrary profile bytes lead to the same tags as Adobe RGB does.
        const bool sRgb = !c.adobeRgb && !c.withProfile;
        if (sRgb) {
            EXPECT_EQ(exifIfd->FindShort(40961), 1);
            EXPECT_FALSE(exifIfd->HasTag(40965));
            EXPECT_FALSE(exifIfd->HasTag(42240));
            EXPECT_FALSE(ifd0->HasTag(318));
            EXPECT_FALSE(ifd0->HasTag(319));
            EXPECT_FALSE(ifd0->HasTag(34675));
        } else {
            EXPECT_EQ(exifIfd->FindShort(40961), 0xFFFF);
            EXPECT_DOUBLE_EQ(exifIfd->FindRational(42240), 2.2);
            EXPECT_DOUBLE_EQ(ifd0->FindRational(318, false, 0), 0.313);
            EXPECT_DOUBLE_EQ(ifd0->FindRational(318, false, 1), 0.329);
            // Tag 319 holds x and y for red, green and blue, so index 5 is the y of blue, 0.06 in
            // Adobe RGB.
            EXPECT_DOUBLE_EQ(ifd0->FindRational(319, false, 5), 0.06);
            const XpTiffTagIFD* interopIfd = exifIfd->GetSubIfd(40965);
            ASSERT_NE(interopIfd, nullptr);
            EXPECT_EQ(interopIfd->FindAscii(1), "R03");
            EXPECT_EQ(interopIfd->FindUndefined(2, false, 3), '0');
        }
        const auto* embedded = ifd0->FindTagOf<XpTiffTagTypeUndefined>(34675);
        if (c.withProfile) {
            // The bytes must match for both kinds of stream, so the length and content of the
            // profile may not depend on its being in memory.
            ASSERT_NE(embedded, nullptr);
            EXPECT_EQ(Bytes(embedded->Elements(), embedded->Elements() + embedded->GetCount()), profile);
        }
        Memory m(bytes);
        XpImageIoTiff reader;
        EXPECT_NE(reader.ReadImageBgra(m.file, nullptr), nullptr);
    }
}

TEST(XpImageIoTiff, WriterErrors)
{
    auto rgb8 = pattern<XpPixmapRgb8>(30, 20);
    auto rgb16 = pattern<XpPixmapRgb16>(30, 20);
    XpImageIoTiff writer(false, 8, kSoftware);
    XpMemoryFile out;
    // Right and bottom are exclusive, so a rectangle from 10 to 10 has no width, and a right edge
    // of 31 passes the 30 pixels by one. Only the default rectangle stands for the whole picture,
    // as in the writes further down.
    EXPECT_EQ(writer.WriteImage(*rgb8, {}, out, nullptr, XpRect(10, 10, 10, 20), 0, nullptr), XP_E_INVALID_ARG);
    EXPECT_EQ(writer.WriteImage(*rgb8, {}, out, nullptr, XpRect(-1, 0, 10, 20), 0, nullptr), XP_E_INVALID_ARG);
    EXPECT_EQ(writer.WriteImage(*rgb8, {}, out, nullptr, XpRect(0, 0, 31, 20), 0, nullptr), XP_E_INVALID_ARG);
    // The writer was made for 8 bits and does not convert a pixmap of another depth.
    EXPECT_EQ(writer.WriteImage(*rgb16, {}, out, nullptr, XpRect(), 0, nullptr), XP_E_INVALID_ARG);
    // A default object, as used for reading, has no software name and so cannot write.
    XpImageIoTiff nameless;
    EXPECT_EQ(nameless.WriteImage(*rgb8, {}, out, nullptr, XpRect(), 0, nullptr), XP_E_NO_SOFTWARE_NAME);

    // Asks for a stop at the first report of 50 or more, which the writer has to answer with a
    // code of its own.
    ProgressLog cancel(50);
    EXPECT_EQ(writer.WriteImage(*rgb8, {}, out, &cancel, XpRect(), 0, nullptr), XP_E_IMAGE_CANCELLED);
    // The log ends with the report that caused the stop, so its last entry has reached the limit.
    EXPECT_GE(cancel.reported.back(), 50);

    // A stream that takes no bytes.
    uint8_t tiny[16];
    // Sixteen bytes are too few for the header and the tags, so the write must fail early and be
    // reported as a full disk.
    XpMemoryFile full(tiny, sizeof tiny, false);
    EXPECT_EQ(writer.WriteImage(*rgb8, {}, full, nullptr, XpRect(), 0, nullptr), XP_E_FILE_DISK_FULL);
}

} // namespace xp_image_io_tiff_test
