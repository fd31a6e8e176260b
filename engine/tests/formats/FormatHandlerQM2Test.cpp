/*
 * Writes small QM2 files with the fixture writer, parses them with FormatHandlerQM2 and compares
 * what the handler reports with what went into the file. The usual path is that qm2Options gives
 * the options, a test changes a few of them, written turns them into a RawFile, and parse or
 * parseResult runs over its bytes. The RawFile also carries its layout, which lets a test patch a
 * single field, and its decoded samples, the reference for the raw plane. Records, parameter sets
 * and plane are looked at only after a parse with kEngineOk, hence the ASSERTs in front of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/formats/ColorMode.h"
#include "engine/formats/FormatHandlerQM2.h"
#include "engine/formats/Parser.h"
#include "engine/formats/RawFormat.h"
#include "fixtures/raw/HostileRawFiles.h"
#include "fixtures/raw/RawFileWriter.h"
#include "formats/RawHandlerFiles.h"

namespace format_handler_qm2_test {

using namespace vize_moriva;
using namespace vize_moriva::testing;
using xpfixtures::FixtureColourMode;
using xpfixtures::Hostile;
using xpfixtures::RawFile;
using xpfixtures::RawFileOptions;
using xpfixtures::RawFormat;

namespace {

RawFileOptions qm2Options(int32_t model = 1, bool bigEndian = false)
{
    return rawOptions(RawFormat::Qm2, model, bigEndian);
}

// Gives only the code of a parse, for cases where nothing else is looked at. The call is qualified
// because plain lookup would stop at this function, which is no template.
int32_t parseResult(const std::vector<uint8_t>& bytes)
{
    return vize_moriva::testing::parseResult<FormatHandlerQM2>(bytes);
}

// Overwrites four bytes in place, so the file keeps its length and layout. The caller passes the
// file's own byte order: 16000000 is 0x00F42400 and goes in as 00 24 F4 00 little-endian or 00 F4
// 24 00 big-endian.
void put32(RawFile& f, uint32_t at, uint32_t v, bool bigEndian)
{
    for (int32_t i = 0; i < 4; ++i)
        f.bytes[at + uint32_t(i)] = uint8_t(v >> (bigEndian ? 24 - 8 * i : 8 * i));
}

// Renames an entry of the IFD at `ifd`, so that the file lacks `tag`.
void renameTag(RawFile& f, uint32_t ifd, uint16_t tag, uint16_t renamed, bool bigEndian)
{
    // A TIFF directory entry has 12 bytes: tag (2), type (2), count (4) and value (4). The layout
    // gives the place of the value, so the tag begins 8 bytes before it.
    const uint32_t entry = f.layout.ValueField(ifd, tag) - 8;
    // Only the tag's two bytes change, high byte first in a big-endian file and second in a
    // little-endian one, where 0x7002 becomes 02 70. Type, count and value stay as they were.
    f.bytes[entry + (bigEndian ? 0 : 1)] = uint8_t(renamed >> 8);
    f.bytes[entry + (bigEndian ? 1 : 0)] = uint8_t(renamed & 0xFF);
}

} // namespace

TEST(FormatHandlerQM2, ParsesTheFileIntoRecordsAndThePlane)
{
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        RawFileOptions o = qm2Options(1, bigEndian);
        // The picture's mode is the second of three, each with a parameter of its own, so a
        // handler that took the first mode IFD would report 3 instead of 7.
        o.colorMode = "Vivid";
        o.modes = {mode("Standard", 3), mode("Vivid", 7), mode("Portrait", 9)};
        o.orientation = 8;
        o.model = "QRX-T6 test";
        const RawFile file = written(o);
        FormatHandlerQM2 h;
        ASSERT_EQ(parse(h, file.bytes, 2), kEngineOk);

        EXPECT_EQ(h.formatType(), kFormatQm2);
        EXPECT_EQ(h.modelCode(), 1);
        EXPECT_STREQ(h.modelName(), "QRX-T6 test");
        EXPECT_EQ(h.width(), 512);
        EXPECT_EQ(h.height(), 384);
        EXPECT_EQ(h.rawDataSize(), 512 * 384 * 2);
        EXPECT_EQ(h.outputSize(), int32_t(file.layout.stripBytes) + 2282384);
        int32_t rotation = -1;
        h.getRotation(&rotation);
        EXPECT_EQ(rotation, 1);
        int32_t area[4];
        h.getValidArea(area);
        EXPECT_EQ((std::array<int32_t, 4>{area[0], area[1], area[2], area[3]}),
                  (std::array<int32_t, 4>{64, 6, 3136, 2318}));

        // One record per mode IFD, in their order; the file's mode gives
        // its parameter.
        EXPECT_EQ(h.colorMode(), kColorModeVivid);
        EXPECT_EQ(h.colorModeParameter(), 7);
        ASSERT_EQ(h.colorModeRecordCount(), 3);
        const int32_t modes[] = {kColorModeStandard, kColorModeVivid, kColorModePortrait};
        const int32_t parameters[] = {3, 7, 9};
        for (int32_t i = 0; i < 3; ++i) {
            CameraProcessingRecord* r = h.findColorModeRecord(modes[i]);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->name(), "File Mode");
            EXPECT_EQ(r->asShot, 0);
            EXPECT_EQ(r->colorModeParameter, parameters[i]);
            EXPECT_EQ(r->modelCode, 1);
            EXPECT_EQ(r->modelClass, 1);
            EXPECT_EQ((std::array<int32_t, 4>{r->cfaPattern[0], r->cfaPattern[1], r->cfaPattern[2], r->cfaPattern[3]}),
                      (std::array<int32_t, 4>{o.cfa[0], o.cfa[1], o.cfa[2], o.cfa[3]}));
            ASSERT_NE(r->parameterSet, nullptr);
            EXPECT_EQ(r->parameterSet->colorMode, modes[i]);
            EXPECT_EQ(r->parameterSet->whiteBalanceMode, 1);
            EXPECT_EQ(r->parameterSet->flagA, 1);
            EXPECT_EQ(r->parameterSet->flagB, 1);  // the maker note's 0xA403 is 0
        }
        EXPECT_TRUE(h.supportsColorMode(kColorModePortrait));
        EXPECT_FALSE(h.supportsColorMode(kColorModeReal));
        EXPECT_FALSE(h.supportsColorMode(kColorModeAsShot));

        // The latest pair: a copy of the file mode's pair, with its own set.
        const CameraProcessingRecord* latest = h.latestModeRecord();
        ASSERT_NE(latest, nullptr);
        EXPECT_EQ(latest->name(), "File As Short");
        EXPECT_EQ(latest->asShot, 1);
        EXPECT_EQ(latest->colorMode, kColorModeVivid);
        EXPECT_EQ(latest->colorModeParameter, 7);
        ASSERT_NE(latest->parameterSet, nullptr);
        EXPECT_NE(latest->parameterSet, h.findColorModeRecord(kColorModeVivid)->parameterSet);
        EXPECT_EQ(latest->parameterSet->colorMode, kColorModeVivid);

        // The private block unscrambled, and the samples.
        const std::vector<uint8_t> plain = xpfixtures::UnscrambledBytes(file);
        // The layout's positions are those in the file, while privateBlock() points at the block
        // alone: its byte 0 stands for byte layout.block of the unscrambled file.
        EXPECT_EQ(h.privateBlockOffset(), int32_t(file.layout.block));
        EXPECT_EQ(h.privateBlockSize(), int32_t(file.layout.blockLength));
        EXPECT_EQ(uint32_t(h.scrambleSeed()), o.seed);
        ASSERT_NE(h.privateBlock(), nullptr);
        EXPECT_TRUE(std::equal(h.privateBlock(), h.privateBlock() + h.privateBlockSize(),
                               plain.begin() + file.layout.block));
        ASSERT_NE(h.rawPlane(), nullptr);
        EXPECT_EQ(planeSamples(*h.rawPlane()), file.decoded);
        // The caller's image is not kept.
        PlaneBuffer again;
        ASSERT_EQ(again.allocate(512, 384, 0), 0);
        EXPECT_EQ(h.decodeRawData(&again), kEngineBadFormat);
    }
}

TEST(FormatHandlerQM2, SampleOrderOrientationAndColourFilterLayout)
{
    // 0x7001 = 0: big-endian samples; 1 or no tag: little-endian.
    for (bool bigEndianSamples : {false, true}) {
        RawFileOptions o = qm2Options();
        o.bigEndianSamples = bigEndianSamples;
        const RawFile file = written(o);
        FormatHandlerQM2 h;
        ASSERT_EQ(parse(h, file.bytes), kEngineOk);
        EXPECT_EQ(planeSamples(*h.rawPlane()), file.decoded) << bigEndianSamples;
    }
    RawFile noOrder = written(qm2Options());
    renameTag(noOrder, noOrder.layout.subIfd, 0x7001, 0x7002, false);
    FormatHandlerQM2 little;
    ASSERT_EQ(parse(little, noOrder.bytes), kEngineOk);
    // The fixture's samples are big-endian unless a test says otherwise. Without the tag they are
    // read as little-endian, so the two bytes of each come out swapped: 0x1234 would be seen as
    // 0x3412.
    const uint16_t first = noOrder.decoded[0];
    EXPECT_EQ(uint16_t(*little.rawPlane()->pixel(0, 0)), uint16_t(first << 8 | first >> 8));

    // The SubIFD's orientation; a mirror image is flipped left to right
    // about the middle of its colour cells (sample x of a row goes to
    // width − x, column 0 repeats column 2), so every site keeps its colour,
    // and turned after the flip.
    for (auto [orientation, rotation] : {std::pair{1, 0}, {3, 2}, {6, 3}, {8, 1}, {5, 1}, {2, 0}, {4, 2}, {7, 3}}) {
        RawFileOptions o = qm2Options();
        o.orientation = uint16_t(orientation);
        const RawFile file = written(o);
        FormatHandlerQM2 h;
        ASSERT_EQ(parse(h, file.bytes), kEngineOk);
        int32_t r = -1;
        h.getRotation(&r);
        EXPECT_EQ(r, rotation) << orientation;
        // Rotation alone does not tell a mirror image: orientations 2 and 1 both give 0, 5 and 8
        // both give 1. mirrored() carries the difference.
        const bool mirrored = orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
        EXPECT_EQ(h.mirrored(), mirrored) << orientation;
        const int32_t w = h.width();
        for (int32_t y : {0, 1, h.height() - 1}) {
            // Column 0 is left out because w − 0 = 512 would lie outside the row. With w even, x
            // and w − x are both even or both odd (3 goes to 509), and the middle column 256 stays
            // where it is.
            for (int32_t x : {1, 2, 3, w / 2, w - 1}) {
                const int32_t at = mirrored ? w - x : x;
                EXPECT_EQ(uint16_t(*h.rawPlane()->pixel(at, y)), file.decoded[size_t(y) * size_t(w) + size_t(x)])
                    << orientation << " at " << x << ", " << y;
            }
            if (mirrored)
                EXPECT_EQ(*h.rawPlane()->pixel(0, y), *h.rawPlane()->pixel(2, y));
        }
    }

    // Model 2 ignores the file's layout; the others take it.
    for (int32_t model : {0, 2, 256}) {
        RawFileOptions o = qm2Options(model);
        o.cfa = xpfixtures::kCfaRggb;
        FormatHandlerQM2 h;
        ASSERT_EQ(parse(h, written(o).bytes), kEngineOk);
        const int32_t* cfa = h.latestModeRecord()->cfaPattern;
        // The same layout is written in each pass, and models 0 and 256 report it as (0, 1, 1, 2);
        // model 2 still reports (1, 0, 2, 1).
        const std::array<int32_t, 4> expected =
            model == 2 ? std::array<int32_t, 4>{1, 0, 2, 1} : std::array<int32_t, 4>{0, 1, 1, 2};
        EXPECT_EQ((std::array<int32_t, 4>{cfa[0], cfa[1], cfa[2], cfa[3]}), expected) << model;
        EXPECT_EQ(h.findColorModeRecord(kColorModeStandard)->parameterSet->flagA, model == 2 ? 0 : 1);
        EXPECT_EQ(h.findColorModeRecord(kColorModeStandard)->parameterSet->flagB, model == 256 ? 0 : 1);
    }
}

TEST(FormatHandlerQM2, WhiteBalanceTableOfEachModel)
{
    // Model 1: t0 = (400, 256, 700), t1 = (500, 256, 600). The test runs
    // with rounding toward zero, where the interpolation of entry 11 would
    // come out one short.
    RawFileOptions o = qm2Options(1);
    // The triples all differ, so an entry filled from the wrong tag is noticed: 0x7480 goes to
    // entries 1 and 6, 0x7481 to 0 and 4, 0x7482 to 2, 0x7483 to 10 and 0x7486 to 12.
    o.qm2CameraTags[0x7480] = {3, {400, 256, 700}};
    o.qm2CameraTags[0x7481] = {3, {500, 256, 600}};
    o.qm2CameraTags[0x7482] = {3, {300, 256, 900}};
    o.qm2CameraTags[0x7483] = {3, {450, 256, 650}};
    o.qm2CameraTags[0x7486] = {3, {420, 256, 720}};
    o.modes = {mode("Standard"), mode("Neutral")};
    FormatHandlerQM2 h;
    ASSERT_EQ(parse(h, written(o).bytes), kEngineOk);
    // The gains belong to the camera and not to a mode, so both modes' sets and the latest pair's
    // set have to hold the same table.
    const std::vector<const CameraParameterSet*> sets = {h.findColorModeRecord(kColorModeStandard)->parameterSet,
                                                         h.findColorModeRecord(kColorModeNeutral)->parameterSet,
                                                         h.latestModeRecord()->parameterSet};
    for (const CameraParameterSet* set : sets) {
        // Entry 11 goes half a step beyond the second triple, away from the first: 500 + (500 −
        // 400) / 2 = 550 and 600 + (600 − 700) / 2 = 550.
        EXPECT_EQ(gainsOf(*set, 11), (Gains{550, 256, 550}));
        EXPECT_EQ(gainsOf(*set, 0), (Gains{500, 256, 600}));
        EXPECT_EQ(gainsOf(*set, 4), (Gains{500, 256, 600}));
        EXPECT_EQ(gainsOf(*set, 1), (Gains{400, 256, 700}));
        EXPECT_EQ(gainsOf(*set, 6), (Gains{400, 256, 700}));
        EXPECT_EQ(gainsOf(*set, 2), (Gains{300, 256, 900}));
        EXPECT_EQ(gainsOf(*set, 10), (Gains{450, 256, 650}));
        EXPECT_EQ(gainsOf(*set, 12), (Gains{420, 256, 720}));
        EXPECT_EQ(gainsOf(*set, 3), (Gains{922, 256, 206}));
        EXPECT_EQ(gainsOf(*set, 15), (Gains{397, 256, 657}));
    }

    // The presets of models 0 and 2.
    for (auto [model, entry9] : {std::pair{0, Gains{204, 256, 1253}}, {2, Gains{259, 256, 679}}}) {
        FormatHandlerQM2 m;
        ASSERT_EQ(parse(m, written(qm2Options(model)).bytes), kEngineOk);
        EXPECT_EQ(gainsOf(*m.latestModeRecord()->parameterSet, 9), entry9) << model;
    }

    // Model 256 has a table of its own and ignores the camera's triples.
    o.modelCode = 256;
    // The same options go in again with only the model changed, so entry 0 would be (500, 256,
    // 600) if the file's triples were used; (467, 256, 384) shows that they were not.
    FormatHandlerQM2 fixed;
    ASSERT_EQ(parse(fixed, written(o).bytes), kEngineOk);
    const CameraParameterSet& set = *fixed.latestModeRecord()->parameterSet;
    EXPECT_EQ(gainsOf(set, 0), (Gains{467, 256, 384}));
    EXPECT_EQ(gainsOf(set, 6), (Gains{440, 256, 434}));
    EXPECT_EQ(gainsOf(set, 9), (Gains{244, 256, 1128}));
    EXPECT_EQ(gainsOf(set, 11), (Gains{521, 256, 379}));
    EXPECT_EQ(gainsOf(set, 15), (Gains{295, 256, 844}));
}

TEST(FormatHandlerQM2, ColourModesOfTheFile)
{
    // Fourteen mode IFDs are the most; every mode but "AsShot" is offered
    // exactly when a mode IFD carries it, even one named "AsShot".
    static const char* const kNames[] = {"Standard", "Real",     "Vivid",     "AdobeRGB", "Neutral",
                                         "Portrait", "Landscape", "Clear",    "Deep",     "Light",
                                         "Nightview", "Sepia",    "BW",       "AsShot"};
    RawFileOptions o = qm2Options(0);
    o.modes.clear();
    for (const char* name : kNames)
        o.modes.push_back(mode(name));
    FormatHandlerQM2 h;
    ASSERT_EQ(parse(h, written(o).bytes), kEngineOk);
    EXPECT_EQ(h.colorModeRecordCount(), 14);
    for (int32_t m = 0; m < kColorModeCount; ++m) {
        // Four of the 18 names are not in the list: Unknown, None, Sunset and Autumnleaves. They
        // must not be offered, and neither must "AsShot", although it is in the list and counts
        // among the fourteen records.
        const bool carried = std::any_of(std::begin(kNames), std::end(kNames),
                                         [&](const char* name) { return colorModeFromName(name) == m; });
        EXPECT_EQ(h.supportsColorMode(m), carried && m != kColorModeAsShot) << m;
    }
    // Fifteen are too many.
    o.modes.push_back(mode("Sunset"));
    EXPECT_EQ(parseResult(written(o).bytes), kEngineBadFormat);

    // None, or none of the picture's mode: nothing to develop it with.
    o.modes.clear();
    EXPECT_EQ(parseResult(written(o).bytes), kEngineBadFormat);
    // The modes themselves are valid here; the parse fails because the picture's mode is not among
    // them.
    o.modes = {mode("Standard"), mode("Real")};
    o.colorMode = "Vivid";
    EXPECT_EQ(parseResult(written(o).bytes), kEngineBadFormat);
    o.colorMode = "Unknown";
    EXPECT_EQ(parseResult(written(o).bytes), kEngineBadFormat);
}

TEST(FormatHandlerQM2, OutputSizeIsTheStripAndTheRewrittenHeader)
{
    // A strip of 16,000,000 bytes (the picture takes the first ones).
    RawFile file = written(qm2Options());
    // The strip has to be the last thing in the file, or the resize below would cut off or
    // lengthen something else. Resizing from its start makes it 16,000,000 bytes long, with zeros
    // behind the picture.
    ASSERT_EQ(file.layout.strip + file.layout.stripBytes, file.bytes.size());
    file.bytes.resize(file.layout.strip + size_t{16000000}, 0);
    // Tag 279 is the TIFF strip byte count. Without this patch the file would still state the old
    // length, whatever was added at its end.
    put32(file, file.layout.ValueField(file.layout.subIfd, 279), 16000000, false);
    FormatHandlerQM2 h;
    ASSERT_EQ(parse(h, file.bytes), kEngineOk);
    // 16,000,000 + 2,282,384 = 18,282,384: the size follows the strip's stated length, while
    // rawDataSize stays at the picture's 393,216 bytes.
    EXPECT_EQ(h.outputSize(), 18282384);
    EXPECT_EQ(h.rawDataSize(), 512 * 384 * 2);
}

TEST(FormatHandlerQM2, RefusedFilesAndTheirCodes)
{
    struct Case {
        const char* what;
        RawFileOptions options;
        int32_t expected;
    };
    RawFileOptions format3 = qm2Options();
    format3.makerFormat = std::array<uint8_t, 4>{3, 0, 0, 0};
    RawFileOptions format1 = qm2Options();
    format1.makerFormat = std::array<uint8_t, 4>{1, 0, 0, 0};
    RawFileOptions model3 = qm2Options(3);
    RawFileOptions model257 = qm2Options(257);
    // A model that cannot be handled has a code of its own, so callers can tell it from a damaged
    // file. 3 and 257 lie just outside the models 0 to 2 and 256 that other tests here open.
    const Case cases[] = {
        {"maker note says format 3", format3, kEngineBadFormat},
        {"maker note says format 1", format1, kEngineOk},
        {"model 3", model3, kEngineModelNotSupported},
        {"model 257", model257, kEngineModelNotSupported},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseResult(written(c.options).bytes), c.expected) << c.what;

    EXPECT_EQ(parseResult({}), kEngineBadFormat);
    // A null image has to be refused even when a size comes with it, before a byte is read.
    FormatHandlerQM2 none;
    EXPECT_EQ(none.parse(nullptr, 100, 1), kEngineBadFormat);
}

TEST(FormatHandlerQM2, StripAndPrivateBlockMustLieInsideTheImage)
{
    const RawFile file = written(qm2Options());
    const uint32_t stripBytesField = file.layout.ValueField(file.layout.subIfd, 279);
    const uint32_t stripField = file.layout.ValueField(file.layout.subIfd, 273);
    const uint32_t blockField = file.layout.ValueField(file.layout.privateIfd, 0x7200);
    const uint32_t lengthField = file.layout.ValueField(file.layout.privateIfd, 0x7201);
    const uint32_t widthField = file.layout.ValueField(file.layout.subIfd, 256);
    struct Case {
        const char* what;
        uint32_t field;
        uint32_t value;
        int32_t expected;
    };
    const uint32_t size = uint32_t(file.bytes.size());
    // Each case patches one 32-bit field, and several values are chosen for what they become in
    // signed or 32-bit arithmetic. A width of 0x40000000 gives 2^30 x 768 bytes, whose low 32 bits
    // are 0, so a product kept in 32 bits would look like an empty picture. 0xFFFFFF00 is −256 as
    // a signed offset, and a length of 0xFFFFFFFE added to an offset wraps to two below it. The
    // one-byte cases sit right at the limit: a block at size − length + 1 ends at size + 1.
    const Case cases[] = {
        {"strip one byte short of the picture", stripBytesField, file.layout.stripBytes - 1, kEngineBadFormat},
        {"strip moved one byte past the end", stripField, file.layout.strip + 1, kEngineBadFormat},
        {"strip far past the end", stripField, 0x7FFFFFF0, kEngineBadFormat},
        {"strip offset negative", stripField, 0xFFFFFF00, kEngineBadFormat},
        {"strip bytes beyond the image", stripBytesField, 0x7FFFFFFF, kEngineBadFormat},
        {"width x height x 2 beyond 32 bits", widthField, 0x40000000, kEngineBadFormat},
        {"width 0", widthField, 0, kEngineBadFormat},
        {"block ending one byte past the end", blockField, size - file.layout.blockLength + 1, kEngineBadFormat},
        {"block offset negative", blockField, 0x80000000, kEngineBadFormat},
        {"block length from the end of the file", blockField, size - 4, kEngineBadFormat},
        {"block length beyond 32 bits", lengthField, 0xFFFFFFFE, kEngineBadFormat},
        {"block length 2 GB", lengthField, 0x7FFFFFF0, kEngineBadFormat},
    };
    for (const Case& c : cases) {
        RawFile damaged = file;
        put32(damaged, c.field, c.value, false);
        EXPECT_EQ(parseResult(damaged.bytes), c.expected) << c.what;
    }

    // A block length that is not whole words: the last bytes are
    // unscrambled as far as the copy goes and nothing past it is touched.
    RawFile odd = xpfixtures::MakeHostileRawFile(Hostile::BlockLengthOdd, qm2Options());
    FormatHandlerQM2 h;
    ASSERT_EQ(parse(h, odd.bytes), kEngineOk);
    // The block keeps the length the file states, here two bytes less than the whole. The
    // reference is the undamaged file, of which only those first blockLength − 2 bytes are
    // compared.
    EXPECT_EQ(h.privateBlockSize(), int32_t(file.layout.blockLength) - 2);
    const std::vector<uint8_t> plain = xpfixtures::UnscrambledBytes(file);
    EXPECT_TRUE(std::equal(h.privateBlock(), h.privateBlock() + h.privateBlockSize(),
                           plain.begin() + file.layout.block));
}

TEST(FormatHandlerQM2, TheParserOpensQm2FilesWithIt)
{
    const RawFile file = written(qm2Options(256));
    Parser parser;
    ASSERT_EQ(parser.open(file.bytes.data(), int32_t(file.bytes.size()), kFormatQm2, 1), kEngineOk);
    // The cast gives null for a handler of another type, so this tells which handler the parser
    // made for kFormatQm2.
    EXPECT_NE(dynamic_cast<FormatHandlerQM2*>(parser.handler()), nullptr);
    EXPECT_EQ(parser.modelCode(), 256);
    ASSERT_NE(parser.rawPlane(), nullptr);
    EXPECT_EQ(planeSamples(*parser.rawPlane()), file.decoded);
}

TEST(FormatHandlerQM2, CameraDataOfEachModeAndTheLatestPair)
{
    RawFileOptions o = qm2Options(1);
    o.colorMode = "Standard";
    FixtureColourMode vivid = mode("Vivid");
    vivid.qm2Tags[0x7609] = {3, std::vector<int32_t>(8, 5)};  // mixed coefficients of 5
    vivid.qm2Tags[0x76D5] = {3, {55}};
    // 12 x (k + 1) runs from 12 at index 0 to 960 at index 79, well apart from the 1280 at which
    // the mode's own points arrive, so the two sources can be told from each other.
    std::vector<int32_t> tone(80);
    for (int32_t k = 0; k < 80; ++k)
        tone[size_t(k)] = 12 * (k + 1);  // the camera's latest tone points end at 960
    o.qm2CameraTags[0x7320] = {3, tone};
    o.qm2CameraTags[0x7321] = {3, {77}};
    o.qm2CameraTags[0x7308] = {3, {0, 0, 0, 0, 111, 48, 67, 65}};  // the camera's own hue blocks
    o.modes = {mode("Standard"), vivid};
    FormatHandlerQM2 h;
    ASSERT_EQ(parse(h, written(o).bytes), kEngineOk);

    // The mode the picture was taken in keeps the camera's hue blocks
    // (0x7308) in its own registers; the base registers, and both of
    // another mode, take the mixed ones.
    const CameraParameterSet& standard = *h.findColorModeRecord(kColorModeStandard)->parameterSet;
    const CameraParameterSet& other = *h.findColorModeRecord(kColorModeVivid)->parameterSet;
    // The same register differs between the two blocks of one set: 111, the fifth value of the
    // camera's 0x7308, in parameterBlock, and the mixed value in baseParameterBlock. Copying one
    // block over the other would break this.
    EXPECT_EQ(standard.parameterBlock->P[70], 111);
    EXPECT_EQ(standard.baseParameterBlock->P[70], xpfixtures::kNeutralHueBlock[4] / 8);
    EXPECT_EQ(other.parameterBlock->P[70], 5);
    EXPECT_EQ(other.baseParameterBlock->P[70], 5);
    EXPECT_EQ(other.sectorCoefficients[0][7], 5);
    EXPECT_EQ(other.parameterBlock->P[396], 55);  // the mode's 0x76D5 over the camera's 0x7321

    // The latest pair: the camera's latest tone points and registers, and
    // its record filled from them.
    const CameraProcessingRecord& latest = *h.latestModeRecord();
    const CameraParameterSet& set = *latest.parameterSet;
    // The file gives 80 points, which fill indexes 0 to 79 unchanged. From index 80 on the values
    // are not in the file: the curve is carried on from 960, over 1296, up to 2047 at index 127.
    EXPECT_EQ(set.asicGam->dataSet(3)[0], 12);
    EXPECT_EQ(set.asicGam->dataSet(3)[79], 960);
    EXPECT_EQ(set.asicGam->dataSet(3)[80], 1296);
    EXPECT_EQ(set.asicGam->dataSet(3)[127], 2047);
    EXPECT_EQ(set.parameterBlock->P[396], 77);
    // Each record's curve follows the tone points of its own set: entry 511 equals the 80th point,
    // 960 for the latest pair and 1280 for the mode.
    EXPECT_EQ(latest.toneCurve[511], 960);
    EXPECT_EQ(h.findColorModeRecord(kColorModeStandard)->toneCurve[511], 1280);
    EXPECT_EQ(standard.asicGam->dataSet(3)[79], 1280);  // the mode's own set is not changed
}

// The effect code comes from the camera's tags and is one for the whole file: handler, latest pair
// and the record of "Real" have to agree.
TEST(FormatHandlerQM2, EffectCodeOfTheRecords)
{
    struct Case {
        const char* what;
        xpfixtures::TagSet cameraTags;
        int32_t effect;
    };
    // Zeroed hue blocks give 4, and 0x7466 turns that into 3. 0x743B and 0x743C give 5 and 6
    // without the hue blocks being changed.
    const Case cases[] = {
        {"neutral camera", {}, 2},
        {"0x743B = 1", {{0x743B, {3, {1}}}}, 5},
        {"0x743C = 1", {{0x743C, {3, {1}}}}, 6},
        {"hue blocks 4 to 7 zero", {{0x7308, {3, {0, 0, 0, 0, 0, 0, 0, 0}}}}, 4},
        {"hue blocks 4 to 7 zero, 0x7466 = 1", {{0x7308, {3, {0, 0, 0, 0, 0, 0, 0, 0}}}, {0x7466, {3, {1}}}}, 3},
    };
    for (const Case& c : cases) {
        RawFileOptions o = qm2Options(0);
        o.qm2CameraTags = c.cameraTags;
        o.modes = {mode("Standard"), mode("Real")};
        FormatHandlerQM2 h;
        ASSERT_EQ(parse(h, written(o).bytes), kEngineOk) << c.what;
        EXPECT_EQ(h.effectMode(), c.effect) << c.what;
        EXPECT_EQ(h.latestModeRecord()->effectMode, c.effect) << c.what;
        EXPECT_EQ(h.findColorModeRecord(kColorModeReal)->effectMode, c.effect) << c.what;
    }
}

TEST(FormatHandlerQM2, SettingsAndToneCurvesOfTheVersionIfd)
{
    RawFileOptions o = qm2Options(2);
    xpfixtures::FixtureSettings s;
    s.userSelectColorMode = kColorModeStandard;
    s.userColorTemp = 6500;
    s.userExposure = 2;
    // Written as 1 but expected as 0 below: the as-shot settings do not take this switch from the
    // file.
    s.userEnableNR = 1;
    // The point (200, 260) off the straight line and the length of 3 tell a curve read from the
    // file apart from the two-point one that an empty version IFD gives.
    s.curves[1].points = {{0, 0}, {200, 260}, {511, 511}};
    s.toneCurveFlag = 1;
    o.settings = s;
    FormatHandlerQM2 h;
    ASSERT_EQ(parse(h, written(o).bytes), kEngineOk);
    const UserAdjuster& a = *h.asShotAdjuster();
    EXPECT_EQ(a.userSelectColorMode, kColorModeStandard);
    EXPECT_EQ(a.userColorTemp, 6500);
    EXPECT_EQ(a.userExposure, 2);
    EXPECT_EQ(a.userEnableNR, 0);
    EXPECT_EQ(a.userEnableKLV, 0);
    EXPECT_EQ(a.userFlagHueTurnBlock, 0);
    EXPECT_EQ(h.toneCurveFlag(), 1);
    ASSERT_EQ(h.toneCurveCount(), 4);
    const ToneCurveRecord& red = *h.toneCurves()[1];
    ASSERT_EQ(red.pointCount, 3);
    EXPECT_EQ(red.points[1].x, 200);
    EXPECT_EQ(red.points[1].y, 260);

    // An empty version IFD: the picture's colour mode and straight curves.
    o.settings.reset();
    FormatHandlerQM2 empty;
    ASSERT_EQ(parse(empty, written(o).bytes), kEngineOk);
    EXPECT_EQ(empty.asShotAdjuster()->userSelectColorMode, kColorModeStandard);
    ASSERT_EQ(empty.toneCurveCount(), 4);
    EXPECT_EQ(empty.toneCurves()[0]->pointCount, 2);

    // A version IFD whose colour mode cannot be developed.
    s.userSelectColorMode = 40;
    // 40 lies outside the codes 0 to 17 that have names. The other settings are those that parsed
    // above, so the mode alone causes the refusal.
    o.settings = s;
    EXPECT_EQ(parseResult(written(o).bytes), kEngineBadFormat);
}

} // namespace format_handler_qm2_test
