/*
 * Checks FormatHandlerQMT in both directions: what a parse takes out of a QMT file, and what a
 * rewrite puts into the VZK file made from it. The parse tests set camera values in the fixture
 * options, build the file and compare the handler's settings, gains, records and samples with
 * them. The write tests use Written, which opens the file with a Parser and calls rewrite, and
 * mostly Output, which reads the result back directory by directory. Opening comes before
 * outputSize and rewrite, since the output buffer is sized from the parsed file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/formats/ColorMode.h"
#include "engine/formats/FormatHandlerQMT.h"
#include "engine/formats/FormatHandlerVZK.h"
#include "engine/formats/KeyStream.h"
#include "engine/formats/Parser.h"
#include "engine/formats/Qm2CameraTags.h"
#include "engine/formats/TiffHeader.h"
#include "engine/formats/TiffIfd.h"
#include "engine/formats/TiffStream.h"
#include "engine/formats/VersionSettings.h"
#include "engine/formats/RawFormat.h"
#include "fixtures/raw/HostileRawFiles.h"
#include "fixtures/raw/RawFileWriter.h"

namespace format_handler_qmt_test {

using namespace vize_moriva;
using xpfixtures::Hostile;
using xpfixtures::RawFile;
using xpfixtures::RawFileOptions;
using xpfixtures::RawFormat;

namespace {

RawFileOptions qmtOptions(int32_t model = 1)
{
    RawFileOptions o;
    o.format = RawFormat::Qmt;
    o.modelCode = model;
    o.width = 512;
    o.height = 384;
    o.previewWidth = 64;
    o.previewHeight = 48;
    o.thumbnailWidth = 32;
    o.thumbnailHeight = 24;
    return o;
}

// EXPECT and not ASSERT: the fatal gtest macros return without a value, which a function returning
// a RawFile cannot do. A fixture error is reported and the test goes on with whatever was written.
RawFile qmtFile(const RawFileOptions& o)
{
    RawFile file = xpfixtures::WriteRawFile(o);
    EXPECT_TRUE(file.error.empty()) << file.error;
    return file;
}

int32_t parse(FormatHandlerQMT& handler, const std::vector<uint8_t>& bytes)
{
    return handler.parse(bytes.data(), int32_t(bytes.size()), 1);
}

// The handler of a parsed file (the test fails when the parse does).
struct Parsed {
    // A constructor cannot hold an ASSERT either, so a test runs on after a failed parse. file is
    // declared before handler, so it is built first and destroyed last.
    explicit Parsed(const RawFileOptions& o) : file(qmtFile(o)) { EXPECT_EQ(parse(handler, file.bytes), kEngineOk); }
    RawFile file;
    FormatHandlerQMT handler;
};

} // namespace

TEST(FormatHandlerQMT, ParseCodes)
{
    struct Case {
        const char* name;
        Hostile kind;
        int32_t code;
    };
    // The code is kEngineBadFormat in each case, whether a format byte, a missing tag, a position
    // past the end or the sizes are at fault. A handler is made for each case, so no state is left
    // from the one before.
    const Case cases[] = {
        {"format byte 2", Hostile::QmtFormatByte2, kEngineBadFormat},
        {"colour byte 2", Hostile::QmtColourByte2, kEngineBadFormat},
        {"no orientation", Hostile::QmtOrientationMissing, kEngineBadFormat},
        {"file shorter than its samples", Hostile::QmtSizeLargerThanFile, kEngineBadFormat},
        {"key table past the end", Hostile::QmtKeyTablePastEnd, kEngineBadFormat},
        {"width x height x 2 beyond 32 bits", Hostile::SizeOverflow, kEngineBadFormat},
        {"truncated in the samples", Hostile::TruncatedInSamples, kEngineBadFormat},
        {"not TIFF", Hostile::NotTiff, kEngineBadFormat},
    };
    for (const Case& c : cases) {
        RawFile file = xpfixtures::MakeHostileRawFile(c.kind, qmtOptions());
        ASSERT_TRUE(file.error.empty()) << c.name << ": " << file.error;
        FormatHandlerQMT handler;
        EXPECT_EQ(parse(handler, file.bytes), c.code) << c.name;
    }

    // A file one sample short of its size.
    RawFile file = qmtFile(qmtOptions());
    // The samples alone take 512 x 384 x 2 = 393,216 bytes, so an image of 393,215 bytes cannot
    // hold them, wherever they begin.
    file.bytes.resize(size_t(512) * 384 * 2 - 1);
    FormatHandlerQMT handler;
    EXPECT_EQ(parse(handler, file.bytes), kEngineBadFormat);
}

TEST(FormatHandlerQMT, GeometryRotationAndSamples)
{
    struct Case {
        uint16_t orientation;
        int32_t rotation;
    };
    // A mirror image: the turn after its flip.
    for (const Case& c : {Case{1, 0}, Case{3, 2}, Case{6, 3}, Case{8, 1}, Case{5, 1}, Case{7, 3}}) {
        RawFileOptions o = qmtOptions(0);
        o.orientation = c.orientation;
        Parsed p(o);
        int32_t rotation = -1;
        p.handler.getRotation(&rotation);
        EXPECT_EQ(rotation, c.rotation) << c.orientation;
    }

    Parsed p(qmtOptions(2));
    const FormatHandlerQMT& h = p.handler;
    EXPECT_EQ(h.formatType(), kFormatQmt);
    EXPECT_EQ(h.modelCode(), 2);
    EXPECT_STREQ(h.modelName(), "QRX-F2 512x384");
    EXPECT_EQ(h.width(), 512);
    EXPECT_EQ(h.height(), 384);
    EXPECT_EQ(h.rawDataSize(), 512 * 384 * 2);
    EXPECT_EQ(h.outputSize(), 512 * 384 * 2 + 2282384);
    EXPECT_EQ(h.rawSeed(), int32_t(p.file.layout.rawSeed));
    EXPECT_EQ(h.toneCurveCount(), 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_NE(h.toneCurves()[i], nullptr);

    // Every sample, unscrambled; the caller's image untouched.
    const PlaneBuffer* plane = h.rawPlane();
    ASSERT_NE(plane, nullptr);
    ASSERT_EQ(plane->width(), 512);
    ASSERT_EQ(plane->height(), 384);
    // Differences are counted and checked once, because an expectation for each of the 196,608
    // samples could flood the log.
    int32_t wrong = 0;
    for (int32_t y = 0; y < 384; ++y)
        for (int32_t x = 0; x < 512; ++x)
            wrong += uint16_t(*plane->pixel(x, y)) != p.file.decoded[size_t(y) * 512 + size_t(x)];
    EXPECT_EQ(wrong, 0);
    // The fixture writer gives the same bytes for the same options, so a second file serves as the
    // untouched original. Unscrambling done in the caller's buffer would show here.
    EXPECT_EQ(p.file.bytes, qmtFile(qmtOptions(2)).bytes);
    // The samples are the parse's only: decoding later has nothing to read.
    PlaneBuffer again;
    ASSERT_EQ(again.allocate(512, 384, 0), 0);
    EXPECT_EQ(p.handler.decodeRawData(&again), kEngineBadFormat);
}

TEST(FormatHandlerQMT, SecondAreaEndingInsideAGroupLeavesTheSamplesAlone)
{
    // Two bytes between the second area and the samples: the area's last
    // key word would reach into the first sample.
    RawFile file = qmtFile(qmtOptions());
    // The insertion moves the samples two bytes further down without altering a byte before them,
    // so the parse has to find their new start while the fields in front still read as before.
    file.bytes.insert(file.bytes.begin() + file.layout.strip, {0, 0});
    FormatHandlerQMT handler;
    ASSERT_EQ(parse(handler, file.bytes), kEngineOk);
    const PlaneBuffer* plane = handler.rawPlane();
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(uint16_t(*plane->pixel(x, 0)), file.decoded[size_t(x)]) << x;
}

TEST(FormatHandlerQMT, ExifValuesOfTheColourModeIfd)
{
    struct Case {
        // Wider than the 32-bit tag, so that a stored 0xFFFFFFFF (4294967295) and the marker −1
        // stay different values; in 32 bits they would be the same.
        int64_t stored;  // −1: no tag
        int32_t exif;
    };
    for (const Case& c : {Case{1, 2}, Case{0, 0}, Case{3, 3}, Case{0xFFFFFFFF, 2}, Case{-1, 0}}) {
        RawFileOptions o = qmtOptions();
        if (c.stored == -1)
            o.QmtCamera().colourMode.values.erase(0x51);
        else
            o.QmtCamera().colourMode.values[0x51] = uint32_t(c.stored);
        // A stored 1 turns into 2 here as it does for contrast, while the 7 for sharpness comes
        // back as it was stored.
        o.QmtCamera().colourMode.values[0x50] = 1;
        o.QmtCamera().colourMode.values[0x52] = 7;
        Parsed p(o);
        EXPECT_EQ(p.handler.exifContrast(), c.exif) << c.stored;
        EXPECT_EQ(p.handler.exifSaturation(), 2);
        EXPECT_EQ(p.handler.exifSharpness(), 7);
    }
}

TEST(FormatHandlerQMT, AsShotSettingsOfTheLatestIfd)
{
    RawFileOptions o = qmtOptions();
    // A reference into the options: later changes add to the earlier ones, and each new Parsed
    // writes a file from the values as they stand.
    auto& v = o.QmtCamera().latest.values;
    v[99] = 6500;
    // The bytes are centred on 128, with 3000 units over 128 steps: (192 − 128) x 3000 / 128 =
    // 1500, and 127 x 23.4375 = 2976.6 gives 2977. 30 units make one step of saturation or
    // contrast, so 2977 ends at 99; 5 units make one of exposure, so 1500 gives 300.
    v[146] = 0;    // −3000 units: saturation −100
    v[148] = 255;  // 2977 units: contrast 99
    v[144] = 192;  // 1500 units: exposure 300
    v[150] = 128;
    v[216] = 128;
    v[96] = 0;
    v[97] = 3;
    v[221] = 4;
    {
        Parsed p(o);
        // userNRAmout comes to −94 and not −95 because 3000 x 0.0016666667 is slightly more than
        // 5: −94.9999999 cut toward zero is −94. A change of the factor or of the rounding shifts
        // this value.
        const UserAdjuster& a = *p.handler.asShotAdjuster();
        EXPECT_EQ(a.userSelectColorMode, kColorModeStandard);
        EXPECT_EQ(a.userColorTemp, 6500);
        EXPECT_EQ(a.userSaturation, -100);
        EXPECT_EQ(a.userContrast, 99);
        EXPECT_EQ(a.userExposure, 300);
        EXPECT_EQ(a.userHue, 0);
        EXPECT_EQ(a.userWhiteBalanceMode, 7);
        EXPECT_EQ(a.userEffectMode, 4);
        // (0 / 30 + 3000) x 0.0016666667 − 100, truncated.
        EXPECT_EQ(a.userNRAmout, -94);
        EXPECT_EQ(a.userEnableNR, 0);
        EXPECT_EQ(a.userEnableKLV, 0);
        EXPECT_EQ(a.userFlagHueTurnBlock, 0);
    }
    // Without the style switch the effect is 1 and the style values 0.
    v[224] = 0;
    v[211] = 255;
    Parsed p(o);
    const UserAdjuster& a = *p.handler.asShotAdjuster();
    EXPECT_EQ(a.userEffectMode, 1);
    EXPECT_EQ(a.userTempAdjust, 0);
    EXPECT_EQ(a.userNRAmout, 0);
    // Saturation is not one of the style values: entry 146 still decides it, with the switch off
    // as well.
    EXPECT_EQ(a.userSaturation, -100);

    struct WhiteBalance {
        uint32_t v96, v97;
        int32_t mode;
    };
    // Entry 97 selects the mode while entry 96 is 0; with entry 96 at 1, a 9 in entry 97 still
    // gives 2. Values without a mode of their own, 6 in entry 97 or 3 in entry 96, give 0.
    for (const WhiteBalance& w : {WhiteBalance{1, 9, 2}, WhiteBalance{2, 0, 3}, WhiteBalance{0, 0, 1},
                                  WhiteBalance{0, 1, 4}, WhiteBalance{0, 2, 5}, WhiteBalance{0, 4, 11},
                                  WhiteBalance{0, 5, 12}, WhiteBalance{0, 6, 0}, WhiteBalance{3, 0, 0}}) {
        v[96] = w.v96;
        v[97] = w.v97;
        Parsed q(o);
        EXPECT_EQ(q.handler.asShotAdjuster()->userWhiteBalanceMode, w.mode) << w.v96 << "," << w.v97;
    }
}

TEST(FormatHandlerQMT, ValidAreaAndWhiteBalanceTableByModel)
{
    struct Case {
        int32_t model;
        std::array<int32_t, 4> area;
        std::array<int32_t, 2> c3, c7;
    };
    // For models 0 to 2 gain entry 7 is fixed and the camera's triple in 208 to 210 is passed
    // over; −1 marks model 5, where that triple, (333, 256, 444), comes through. Models 2 and 5
    // report a valid area of four zeros.
    const Case cases[] = {
        {0, {16, 6, 3279, 2453}, {1089, 242}, {466, 773}},
        {1, {64, 6, 3136, 2318}, {922, 206}, {521, 499}},
        {2, {0, 0, 0, 0}, {683, 194}, {411, 465}},
        {5, {0, 0, 0, 0}, {256, 256}, {-1, -1}},
    };
    for (const Case& c : cases) {
        RawFileOptions o = qmtOptions(c.model);
        auto& v = o.QmtCamera().colourMode.values;
        // Values 192 to 194 go to gain entry 1 and 195 to 197 to gain entry 0. The odd difference,
        // 501 − 400 = 101, makes entry 11 fall on a half, so a rounding other than truncation is
        // noticed.
        v[192] = 400;
        v[193] = 256;
        v[194] = 700;
        v[195] = 501;
        v[196] = 256;
        v[197] = 599;
        v[208] = 333;
        v[209] = 256;
        v[210] = 444;
        Parsed p(o);
        int32_t area[4];
        p.handler.getValidArea(area);
        EXPECT_EQ((std::array<int32_t, 4>{area[0], area[1], area[2], area[3]}), c.area) << c.model;

        const CameraProcessingRecord* record = p.handler.findColorModeRecord(kColorModeStandard);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->parameterSet, nullptr);
        const auto& g = record->parameterSet->whiteBalanceGains;
        EXPECT_EQ((std::array<int32_t, 3>{g[0][0], g[0][1], g[0][2]}), (std::array<int32_t, 3>{501, 256, 599}));
        EXPECT_EQ((std::array<int32_t, 3>{g[1][0], g[1][1], g[1][2]}), (std::array<int32_t, 3>{400, 256, 700}));
        EXPECT_EQ((std::array<int32_t, 3>{g[3][0], g[3][1], g[3][2]}), (std::array<int32_t, 3>{c.c3[0], 256, c.c3[1]}));
        const std::array<int32_t, 3> seven =
            c.c7[0] < 0 ? std::array<int32_t, 3>{333, 256, 444} : std::array<int32_t, 3>{c.c7[0], 256, c.c7[1]};
        EXPECT_EQ((std::array<int32_t, 3>{g[7][0], g[7][1], g[7][2]}), seven);
        // Half as far again beyond the second daylight triple, truncated
        // toward zero: 400 + 101 x 1.5 = 551.5, 700 − 101 x 1.5 = 548.5.
        EXPECT_EQ(g[11][0], 551);
        EXPECT_EQ(g[11][1], 256);
        EXPECT_EQ(g[11][2], 548);
        EXPECT_EQ(record->cfaPattern[0], c.model == 0 ? 11 : 1);
        EXPECT_EQ(record->parameterSet->sectorCoefficients[0][0], -42);
    }
}

TEST(FormatHandlerQMT, RecordsOfTheColourModeAndTheLatestSettings)
{
    for (uint8_t colourByte : {uint8_t(0), uint8_t(1)}) {
        RawFileOptions o = qmtOptions();
        o.QmtCamera().colourByte = colourByte;
        Parsed p(o);
        const FormatHandlerQMT& h = p.handler;
        // One byte in the file decides the mode: 0 is Standard, 1 is Real. The file carries just
        // that one mode, so the other one is not offered.
        const int32_t mode = colourByte == 0 ? kColorModeStandard : kColorModeReal;
        EXPECT_EQ(h.colorMode(), mode);
        EXPECT_EQ(h.colorModeParameter(), colourByte);
        EXPECT_EQ(h.colorModeRecordCount(), 1);
        EXPECT_EQ(h.supportsColorMode(kColorModeStandard), colourByte == 0);
        EXPECT_EQ(h.supportsColorMode(kColorModeReal), colourByte == 1);
        EXPECT_FALSE(h.supportsColorMode(kColorModeAsShot));

        const CameraProcessingRecord* latest = h.latestModeRecord();
        ASSERT_NE(latest, nullptr);
        EXPECT_EQ(latest->name(), "Latest Mode(KADJ:AsShot)");
        EXPECT_EQ(latest->asShot, 1);
        EXPECT_EQ(latest->colorMode, mode);
        EXPECT_EQ(latest->colorModeParameter, colourByte);
        ASSERT_NE(latest->parameterSet, nullptr);
        FormatHandlerQMT& mutableHandler = p.handler;
        const CameraProcessingRecord* shot = mutableHandler.findColorModeRecord(mode);
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->name(), "as Shot Mode(KADJ:ColorMode)");
        EXPECT_NE(latest->parameterSet, shot->parameterSet);
        EXPECT_EQ(latest->parameterSet->flagA, 1);
        EXPECT_EQ(shot->effectMode, h.effectMode());
    }
}

TEST(FormatHandlerQMT, EffectCodeFromTheRegisters)
{
    // Register bytes: hue blocks 4 to 7 at 1676 to 1679 (P[70] to P[76]),
    // P[248] and P[250] at 1680 and 1681, P[194] and P[196] bits 1 and 0
    // of 1659.
    struct Case {
        const char* name;
        uint8_t hue4, at1680, at1659;
        int32_t code;
    };
    const Case cases[] = {
        {"plain hue blocks, 1680 set", 0, 9, 0, 3},
        {"plain hue blocks", 0, 0, 0, 4},
        {"P[194] = 1", 5, 0, 2, 5},
        {"P[196] = 1", 5, 0, 1, 6},
        {"neither", 5, 0, 0, 2},
    };
    for (const Case& c : cases) {
        RawFileOptions o = qmtOptions();
        auto& r = o.QmtCamera().colourMode.registers;
        // The four hue bytes are cleared and only the first is set again, so a 5 in a single block
        // is enough to leave the plain case.
        std::fill(r.begin() + 1676, r.begin() + 1680, uint8_t(0));
        r[1676] = c.hue4;
        r[1680] = c.at1680;
        r[1659] = c.at1659;
        Parsed p(o);
        EXPECT_EQ(p.handler.effectMode(), c.code) << c.name;
        const CameraProcessingRecord* record = p.handler.findColorModeRecord(kColorModeStandard);
        EXPECT_EQ(record->effectMode, c.code) << c.name;
        EXPECT_EQ(record->parameterSet->effectMode, c.code) << c.name;
        // With the four hue blocks at 0 the set's P[70] reads 111 and not 0, although the effect
        // code is the one for zero blocks. A value other than 0 is kept.
        EXPECT_EQ(record->parameterSet->parameterBlock->P[70], c.hue4 == 0 ? 111 : c.hue4) << c.name;
    }
}

namespace {

// A .QMT file opened by a parser and written as a .VZK file.
struct Written {
    explicit Written(const RawFileOptions& o, int32_t rotation = -1) : file(qmtFile(o))
    {
        // outputSize and rewrite need the parsed file, so opening comes first. The rotation is set
        // before the write for the output to carry it; −1 leaves the file's own.
        EXPECT_EQ(parser.open(file.bytes.data(), int32_t(file.bytes.size()), kFormatQmt, 1), kEngineOk);
        if (rotation >= 0)
            parser.handler()->setRotation(rotation);
        settings.userSelectColorMode = kColorModeStandard;
        settings.userColorTemp = 5200;
        settings.userContrast = 17;
        settings.userExposure = -40;
        output = write();
    }
    // Can be called again on the same parser. The buffer is filled with 0xA5 beforehand, so that a
    // refused rewrite can be seen to have left it alone, and result keeps the code of the last
    // call.
    std::vector<uint8_t> write()
    {
        std::vector<uint8_t> out(size_t(parser.outputSize()), 0xA5);
        result = parser.rewrite(&settings, file.bytes.data(), int32_t(file.bytes.size()), out.data());
        return out;
    }
    RawFile file;
    Parser parser;
    UserAdjuster settings;
    int32_t result = -1;
    std::vector<uint8_t> output;
};

// The directories of a written file, read with the engine's TIFF layer.
struct Output {
    explicit Output(std::vector<uint8_t>& bytes)
    {
        EXPECT_TRUE(stream.attachMemory(bytes.data(), int32_t(bytes.size())));
        EXPECT_TRUE(header.open(&stream));
        // The directories are found one through the other: SubIFD (0x14A), Exif (0x8769) and
        // private data (0xC634) from IFD0, the maker note (0x927C) from the Exif directory. exif
        // therefore has to be read before maker.
        EXPECT_TRUE(sub.read(&stream, header.ifd0()->readElement(0x14A, 0)));
        EXPECT_TRUE(exif.read(&stream, header.ifd0()->value(0x8769)));
        EXPECT_TRUE(maker.read(&stream, exif.value(0x927C)));
        EXPECT_TRUE(priv.read(&stream, header.ifd0()->value(0xC634)));
    }
    // The private block, unscrambled.
    std::vector<uint8_t> block() const
    {
        const int32_t at = priv.readElement(0x7200, 0);
        // Works on a copy, so the written file stays scrambled and can still be compared
        // afterwards. The seed is the one this file carries in 0x7221.
        std::vector<uint8_t> b(stream.data() + at, stream.data() + at + priv.value(0x7201));
        KeyStream().seed(uint32_t(priv.value(0x7221))).apply(b.data(), b.data() + b.size());
        return b;
    }
    TiffStream stream;
    TiffHeader header;
    TiffIfd sub, exif, maker, priv;
};

std::string text(const TiffIfd& ifd, int32_t tag)
{
    // A text that cannot be read gives "(none)", since a std::string must not be built from a null
    // pointer; the comparison then fails with a readable message.
    const TiffText t = ifd.readString(tag);
    return t ? std::string(t.get()) : std::string("(none)");
}

} // namespace

TEST(FormatHandlerQMTWrite, TemplateByModelWithTheSourcesGeometryAndModel)
{
    struct Case {
        int32_t model;
        const char* modelText;
        int32_t cfa0;
    };
    // The model text is the source's, not the template's.
    for (const Case& c :
         {Case{0, "QRX-B512 512x384", 11}, Case{1, "QRX-T6 512x384", 1}, Case{2, "QRX-F2 512x384", 1}}) {
        Written w(qmtOptions(c.model));
        ASSERT_EQ(w.result, kEngineOk) << c.model;
        EXPECT_EQ(w.output.size(), size_t(512) * 384 * 2 + 2282384);
        EXPECT_EQ(detectRawFormat(w.output.data(), int32_t(w.output.size()), 0), kFormatVzk);
        Output out(w.output);
        EXPECT_EQ(text(*out.header.ifd0(), 0x110), c.modelText);
        EXPECT_EQ(text(*out.header.ifd1(), 0x110), c.modelText);
        EXPECT_EQ(out.maker.number(0xB001), c.model);
        EXPECT_EQ(out.maker.readInlineByte(0xB000, 0), 3);
        EXPECT_EQ(out.sub.number(256), 512);
        EXPECT_EQ(out.sub.number(257), 384);
        // All 384 rows lie in one strip of 393,216 bytes that begins right behind the header area,
        // at 2,282,384, and so ends with the file.
        EXPECT_EQ(out.sub.number(0x116), 384);
        EXPECT_EQ(out.sub.number(0x117), 512 * 384 * 2);
        EXPECT_EQ(out.sub.number(0x111), 2282384);
        EXPECT_EQ(out.sub.readInlineByte(0x828E, 0), c.cfa0);
        // The samples, unscrambled, big-endian, behind the header area.
        int32_t wrong = 0;
        for (size_t k = 0; k < w.file.decoded.size(); ++k) {
            // Sample k is two bytes at 2282384 + 2k, high byte first: 12 34 reads as 0x1234
            // whatever the byte order of the machine.
            const uint8_t* p = w.output.data() + 2282384 + 2 * k;
            wrong += uint16_t(p[0] << 8 | p[1]) != w.file.decoded[k];
        }
        EXPECT_EQ(wrong, 0) << c.model;
    }

    // A model without a template is refused before anything is written.
    Written other(qmtOptions(3));
    // Model 3 opens without an error and only the rewrite refuses it. The first output byte still
    // being 0xA5, the fill value of write(), shows that the refusal came before the output was
    // begun.
    EXPECT_EQ(other.result, kEngineModelNotSupported);
    EXPECT_EQ(other.output[0], 0xA5);
}

// The camera's Make and Model texts reach the written file whole, in IFD0
// and IFD1 alike, however long; only a text longer than the header area
// holds is cut, to its limit. The file stays one the VZK reader takes.
TEST(FormatHandlerQMTWrite, TheCamerasTextsStayWhole)
{
    const std::string longModel = "QRX-B512 2400x1600 " + std::string(300, 'x');
    // 40,000 characters run into the limit of 16,383, which with the closing zero makes 16,384
    // bytes. Two texts in two directories take 65,536 bytes at that length, which leaves the first
    // preview at 103,872 in its place.
    const std::string hostile(40000, 'm');
    struct Case {
        int32_t model;
        std::string make, modelText, wantMake, wantModel;
    };
    const Case cases[] = {
        {0, "VIZE", "QRX-B512 2400x1600", "VIZE", "QRX-B512 2400x1600"},
        {1, "VIZE IMAGING CORPORATION", longModel, "VIZE IMAGING CORPORATION", longModel},
        {0, hostile, hostile, hostile.substr(0, 16383), hostile.substr(0, 16383)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wantModel.substr(0, 40));
        RawFileOptions o = qmtOptions(c.model);
        o.make = c.make;
        o.model = c.modelText;
        Written w(o);
        ASSERT_EQ(w.result, kEngineOk);
        EXPECT_EQ(detectRawFormat(w.output.data(), int32_t(w.output.size()), 0), kFormatVzk);
        Output out(w.output);
        for (const TiffIfd* ifd : {out.header.ifd0(), out.header.ifd1()}) {
            EXPECT_EQ(text(*ifd, 0x10F), c.wantMake);
            EXPECT_EQ(text(*ifd, 0x110), c.wantModel);
        }
        // The previews' and the private data's places are the fixed ones.
        EXPECT_EQ(out.header.ifd0()->value(0x201), 169408);
        EXPECT_EQ(out.header.ifd1()->value(0x201), 103872);
        EXPECT_EQ(out.header.ifd0()->value(0xC634), 2164160);
        EXPECT_EQ(text(out.exif, 0x9003), "2024:05:06 07:08:09");
        FormatHandlerVZK reader;
        ASSERT_EQ(reader.parse(w.output.data(), int32_t(w.output.size()), 1), kEngineOk);
        EXPECT_EQ(std::string(reader.modelName()), c.wantModel);
    }
}

TEST(FormatHandlerQMTWrite, ExifValuesRotationAndSettings)
{
    RawFileOptions o = qmtOptions(1);
    o.QmtCamera().colourMode.values[0x51] = 1;
    o.QmtCamera().colourMode.values[0x52] = 3;
    Written w(o, 3);
    ASSERT_EQ(w.result, kEngineOk);
    Output out(w.output);
    // Rotation 3 is written as TIFF orientation 6, the reverse of what a parse does, and in three
    // directories, so that a reader finds the same turn in each of them.
    for (const TiffIfd* ifd : {out.header.ifd0(), out.header.ifd1(), &out.sub})
        EXPECT_EQ(ifd->number(274), 6);
    EXPECT_EQ(out.exif.readElement(0x829A, 0), 1);
    EXPECT_EQ(out.exif.readElement(0x829A, 1), 125);
    EXPECT_EQ(out.exif.readElement(0x920A, 0), 50);
    EXPECT_EQ(out.exif.number(0x8827), 100);
    EXPECT_EQ(out.exif.number(0x9207), 5);
    EXPECT_EQ(text(out.exif, 0x9003), "2024:05:06 07:08:09");
    // Contrast was stored as 1 and goes out as 2, the same translation the parse reports through
    // exifContrast; sharpness 3 goes out as it is.
    EXPECT_EQ(out.exif.number(0xA408), 2);
    EXPECT_EQ(out.exif.number(0xA409), 0);
    EXPECT_EQ(out.exif.number(0xA40A), 3);
    EXPECT_EQ(text(out.maker, 0xB020), "Standard");

    // The settings in the version IFD.
    TiffIfd version;
    ASSERT_TRUE(version.read(&out.stream, out.priv.value(0x7240)));
    UserAdjuster read;
    ToneCurveRecord curves[4];
    ToneCurveRecord* curvePointers[4] = {&curves[0], &curves[1], &curves[2], &curves[3]};
    int32_t flag = 0;
    ASSERT_EQ(readVersionSettings(version, VersionSettingsForm::Current, &read, curvePointers, &flag), kEngineOk);
    EXPECT_EQ(read.userColorTemp, 5200);
    EXPECT_EQ(read.userContrast, 17);
    EXPECT_EQ(read.userExposure, -40);

    // Without a DateTimeOriginal in the source the template's spaces stay.
    RawFileOptions noDate = qmtOptions(1);
    RawFile file = qmtFile(noDate);
    const uint32_t entry = file.layout.ValueField(file.layout.exif, 0x9003) - 8;
    // The file is little-endian, so the first byte of the entry is the tag's low byte: 03 90
    // becomes 10 90. The test opens this file with its own Parser because Written builds its file
    // itself.
    file.bytes[entry] = 0x10;  // tag 0x9010
    Parser parser;
    ASSERT_EQ(parser.open(file.bytes.data(), int32_t(file.bytes.size()), kFormatQmt, 1), kEngineOk);
    std::vector<uint8_t> bytes(size_t(parser.outputSize()));
    ASSERT_EQ(parser.rewrite(&w.settings, file.bytes.data(), int32_t(file.bytes.size()), bytes.data()), kEngineOk);
    Output plain(bytes);
    EXPECT_EQ(text(plain.exif, 0x9003), std::string(19, ' '));
    EXPECT_EQ(text(plain.exif, 0x9004), "2024:05:06 07:08:09");
}

TEST(FormatHandlerQMTWrite, FreshSeedEveryWriteAndTheSourceUnchanged)
{
    RawFileOptions o = qmtOptions(0);
    o.QmtCamera().colourByte = 1;
    Written w(o);
    ASSERT_EQ(w.result, kEngineOk);
    const std::vector<uint8_t> stored = qmtFile(o).bytes;
    EXPECT_EQ(w.file.bytes, stored);
    std::vector<uint8_t> second = w.write();
    ASSERT_EQ(w.result, kEngineOk);
    EXPECT_EQ(w.file.bytes, stored);

    Output a(w.output), b(second);
    // A new seed scrambles the private block differently, so the blocks can only be compared after
    // each is unscrambled with its own seed.
    EXPECT_NE(a.priv.value(0x7221), b.priv.value(0x7221));
    EXPECT_EQ(a.block(), b.block());
    // Everything else alike: the samples of the second write are not
    // unscrambled twice.
    EXPECT_TRUE(std::equal(w.output.begin() + 2282384, w.output.end(), second.begin() + 2282384));

    // The camera data of the latest settings in the QM2-form camera and
    // mode IFDs of the block, the mode named after the file's colour mode.
    std::vector<uint8_t> block = a.block();
    TiffStream blockStream;
    // Positions inside the block are counted from the start of the file, but this copy begins at
    // the block. The stream therefore gets the block's file offset as its base, and the reads
    // subtract it: with the block at 2,164,416, the camera IFD at 2,244,544 is byte 80,128 of the
    // copy.
    ASSERT_TRUE(blockStream.setMemory(block.data(), int32_t(block.size()), a.priv.readElement(0x7200, 0), 'I'));
    TiffIfd camera, mode;
    ASSERT_TRUE(camera.read(&blockStream, a.priv.readElement(0x7200, 1) - a.priv.readElement(0x7200, 0)));
    ASSERT_TRUE(mode.read(&blockStream, camera.readElement(0x74C0, 0) - blockStream.base()));
    EXPECT_EQ(text(mode, 0x7770).substr(0, 4), "Real");
    EXPECT_EQ(text(a.maker, 0xB020), "Real");
    CameraParameterBlock read;
    readCameraBlockFromCameraIfd(&read, &camera);
    readCameraBlockFromModeIfd(&read, &mode, true, &camera);
    const CameraParameterBlock& written = *w.parser.handler()->latestModeRecord()->parameterSet->baseParameterBlock;
    for (int32_t k : {38, 46, 48, 56, 62, 216, 240, 338, 396})
        EXPECT_EQ(read.P[k], written.P[k]) << k;
}

TEST(FormatHandlerQMTWrite, FixedLayoutOfBothTemplates)
{
    struct Case {
        int32_t model;
        int32_t exif, makerNote, interop, ifd1, dateValue, modelValue1;
    };
    // Template B's Model text is two bytes shorter: what follows it in IFD0
    // moves down by 2, what follows it in IFD1 by 4. The maker note holds
    // the rating's place, 12 bytes. (The source's Model text is written, so
    // the sources carry the templates' own.)
    for (const Case& c : {Case{0, 276, 662, 925, 955, 598, 1098}, Case{1, 274, 660, 923, 953, 596, 1096}}) {
        RawFileOptions o = qmtOptions(c.model);
        // The offsets hold only for the template's own text: "QRX-B512" takes 9 bytes with its
        // closing zero and "QRX-T6" 7, hence 276 against 274 for the Exif directory.
        o.model = c.model == 0 ? "QRX-B512" : "QRX-T6";
        Written w(o);
        ASSERT_EQ(w.result, kEngineOk);
        Output out(w.output);
        const TiffIfd& ifd0 = *out.header.ifd0();
        EXPECT_EQ(ifd0.offset(), 8);
        EXPECT_EQ(ifd0.entryCount(), 15);
        EXPECT_EQ(out.exif.offset(), c.exif);
        EXPECT_EQ(out.exif.entryCount(), 25);
        EXPECT_EQ(out.maker.offset(), c.makerNote);
        EXPECT_EQ(out.maker.entryCount(), 20);
        EXPECT_EQ(out.maker.number(0x2002), 0) << "no rating given";
        EXPECT_EQ(out.exif.count(0x927C), c.interop - c.makerNote);
        EXPECT_EQ(out.exif.value(0xA005), c.interop);
        EXPECT_EQ(out.header.ifd1()->offset(), c.ifd1);
        EXPECT_EQ(out.exif.value(0x9003), c.dateValue);
        EXPECT_EQ(out.header.ifd1()->value(0x110), c.modelValue1);
        // These areas follow each other without gaps: the preview of IFD1 at 103,872 with 65,536
        // bytes ends at 169,408, where that of IFD0 begins, and its 1,994,752 bytes end at
        // 2,164,160, where the private directory begins.
        EXPECT_EQ(ifd0.value(0x201), 169408);
        EXPECT_EQ(ifd0.value(0x202), 1994752);
        EXPECT_EQ(out.header.ifd1()->value(0x201), 103872);
        EXPECT_EQ(out.header.ifd1()->value(0x202), 65536);

        EXPECT_EQ(out.priv.offset(), 2164160);
        EXPECT_EQ(out.priv.entryCount(), 9);
        EXPECT_EQ(out.priv.readElement(0x7200, 0), 2164416);
        EXPECT_EQ(out.priv.readElement(0x7200, 1), 2244544);
        // 2,164,416 + 92,416 = 2,256,832, where the data of 0x7250 begins. The version directory
        // follows 10,240 bytes further on, at 2,267,072, which is room for 5120 elements of two
        // bytes.
        EXPECT_EQ(out.priv.value(0x7201), 92416);
        EXPECT_EQ(out.priv.value(0x7240), 2267072);
        EXPECT_EQ(out.priv.value(0x7250), 2256832);
        EXPECT_EQ(out.priv.count(0x7250), 5120);
        EXPECT_EQ(out.sub.offset(), 2282080);
        EXPECT_EQ(out.sub.entryCount(), 21);
        EXPECT_EQ(out.sub.readElement(0x7010, 3), 14100);
        EXPECT_EQ(out.sub.readElement(0x7011, 0), 4000);
        // The byte is read as signed, so the stored 192 comes back as 192 − 256 = −64.
        EXPECT_EQ(out.maker.readInlineByte(0xB000, 3), int32_t(int8_t(192)));
        // The previews' places are empty.
        EXPECT_TRUE(std::all_of(w.output.begin() + 103872, w.output.begin() + 2164160, [](uint8_t b) { return b == 0; }));
    }
}

TEST(FormatHandlerQMTWrite, OutputReparsesWithTheVzkHandlerAndGivesTheWrittenSettings)
{
    struct Case {
        int32_t model;
        uint8_t colourByte;
        int32_t rotation;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 3}, Case{2, 0, 1}}) {
        RawFileOptions o = qmtOptions(c.model);
        o.QmtCamera().colourByte = c.colourByte;
        Written w(o, c.rotation);
        ASSERT_EQ(w.result, kEngineOk) << c.model;
        const int32_t mode = c.colourByte == 0 ? kColorModeStandard : kColorModeReal;

        Parser reparsed;
        ASSERT_EQ(reparsed.open(w.output.data(), int32_t(w.output.size()), kFormatVzk, 1), kEngineOk) << c.model;
        EXPECT_EQ(reparsed.modelCode(), c.model);
        EXPECT_EQ(reparsed.width(), 512);
        EXPECT_EQ(reparsed.height(), 384);
        EXPECT_EQ(reparsed.colorMode(), mode);
        int32_t rotation = -1;
        reparsed.handler()->getRotation(&rotation);
        EXPECT_EQ(rotation, c.rotation);
        const UserAdjuster* read = reparsed.asShotAdjuster();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->userColorTemp, 5200);
        EXPECT_EQ(read->userContrast, 17);
        EXPECT_EQ(read->userExposure, -40);
        // The mode selected in the settings is Standard in each case, also for the file shot in
        // Real: the picture's own mode and the user's choice are stored separately, and one must
        // not replace the other.
        EXPECT_EQ(read->userSelectColorMode, kColorModeStandard);
        EXPECT_TRUE(reparsed.supportsColorMode(mode));
        const CameraProcessingRecord* record = reparsed.findColorModeRecord(mode);
        ASSERT_NE(record, nullptr);
        EXPECT_NE(record->parameterSet, nullptr);

        const PlaneBuffer* plane = reparsed.rawPlane();
        ASSERT_NE(plane, nullptr);
        // The written file holds the samples unscrambled and big-endian; read through the VZK
        // handler they have to give the values the QMT fixture started from.
        int32_t wrong = 0;
        for (int32_t y = 0; y < 384; ++y)
            for (int32_t x = 0; x < 512; ++x)
                wrong += uint16_t(*plane->pixel(x, y)) != w.file.decoded[size_t(y) * 512 + size_t(x)];
        EXPECT_EQ(wrong, 0) << c.model;
    }
}

} // namespace format_handler_qmt_test
