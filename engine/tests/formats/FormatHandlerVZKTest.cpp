/*
 * Files are built in memory by the fixture writer from a set of options, parsed by the VZK
 * handler, and the handler's answers are compared with those options and with the layout the
 * writer recorded. Tests of parsing mostly use a handler directly, while the table of damaged
 * files and the write tests go through Parser, which detects the format first. A write test opens
 * a file, changes settings, rewrites into a buffer of exactly outputSize() bytes, then reads the
 * copy back with the TIFF layer and with a second handler. The order matters there, because the
 * new rotation and tone curves must be set before the rewrite.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/formats/ColorMode.h"
#include "engine/formats/FormatHandlerVZK.h"
#include "engine/formats/Parser.h"
#include "engine/formats/RawFormat.h"
#include "engine/formats/TiffHeader.h"
#include "engine/formats/TiffIfd.h"
#include "engine/formats/TiffStream.h"
#include "fixtures/raw/HostileRawFiles.h"
#include "fixtures/raw/RawFileWriter.h"
#include "formats/RawHandlerFiles.h"

namespace format_handler_vzk_test {

using namespace vize_moriva;
using namespace vize_moriva::testing;
using xpfixtures::FixtureColourMode;
using xpfixtures::Hostile;
using xpfixtures::RawEncoding;
using xpfixtures::RawFile;
using xpfixtures::RawFileOptions;
using xpfixtures::RawFormat;

namespace {

// Model 258 is the default because its valid area comes from the file and it supports the as-shot
// mode. Tests that need a fixed area or two offsets pass another model.
RawFileOptions vzkOptions(int32_t model = 258, bool bigEndian = false)
{
    return rawOptions(RawFormat::Vzk, model, bigEndian);
}

// The call inside must stay qualified: this function hides the template of the same name, so an
// unqualified parseResult<...> would not find it.
int32_t parseResult(const std::vector<uint8_t>& bytes)
{
    return vize_moriva::testing::parseResult<FormatHandlerVZK>(bytes);
}

// Red, green, blue is also the order in which gains are compared later: triple(400, 256, 700)
// under tag 0x7480 is expected back as Gains{400, 256, 700}.
xpfixtures::TagValue triple(int32_t red, int32_t green, int32_t blue)
{
    return {3, {red, green, blue}};
}

// The directories of a written file, read with the engine's own layer.
struct WrittenFile {
    explicit WrittenFile(const std::vector<uint8_t>& bytes)
    {
        // Each step needs the one before: the header reads from the attached stream, IFD0 gives
        // the offsets of the sub IFD and the private IFD, and the private IFD gives that of the
        // version IFD. Fatal assertions cannot be used in a constructor, so a failed step is
        // reported and the following ones still run.
        EXPECT_TRUE(stream.attachMemory(bytes.data(), int32_t(bytes.size())));
        EXPECT_TRUE(header.open(&stream));
        EXPECT_TRUE(subIfd.read(&stream, header.ifd0()->value(0x014A)));
        EXPECT_TRUE(privateIfd.read(&stream, header.ifd0()->value(0xC634)));
        EXPECT_TRUE(versionIfd.read(&stream, privateIfd.value(0x7240)));
    }
    TiffStream stream;
    TiffHeader header;
    TiffIfd subIfd, privateIfd, versionIfd;
};

} // namespace

TEST(FormatHandlerVZK, ParsesAFileWithOneOffset)
{
    // Both byte orders must give identical answers, so nothing expected below depends on
    // bigEndian.
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        RawFileOptions o = vzkOptions(258, bigEndian);
        o.colorMode = "Vivid";
        o.colorModeParameter = 5;
        o.modes = {mode("Standard", 3), mode("Sepia"), mode("Vivid", 7)};
        // Giving Vivid a record of its own shows which directory wins for each field: the gamma
        // value 1234 must come from the mode, while level scale 999 must lose to the camera's 700.
        o.modes[2].record = xpfixtures::NeutralVzkCamera();
        o.modes[2].record->gammaCurve[100] = 1234;
        o.modes[2].record->levelScale = 999;  // not a mode row: the camera's stays
        o.vzkCamera.levelScale = 700;
        o.vzkCamera.effectMode = 6;
        o.validArea = std::array<int32_t, 4>{4, 6, 500, 380};
        // TIFF orientation 6 is expected back as rotation 3. The write test covers the opposite
        // quarter turn, where rotation 1 is stored as orientation 8.
        o.orientation = 6;
        o.model = "QRX-F258 test";
        const RawFile file = written(o);
        // The private block is stored scrambled and has to be restored before it can be read, so
        // this copy proves that the handler does so on bytes of its own.
        const std::vector<uint8_t> original = file.bytes;
        FormatHandlerVZK h;
        ASSERT_EQ(parse(h, file.bytes), kEngineOk);
        EXPECT_EQ(file.bytes, original) << "the caller's image is not changed";

        EXPECT_EQ(h.formatType(), kFormatVzk);
        EXPECT_EQ(h.modelCode(), 258);
        EXPECT_STREQ(h.modelName(), "QRX-F258 test");
        EXPECT_EQ(h.width(), 512);
        EXPECT_EQ(h.height(), 384);
        EXPECT_EQ(h.rawDataSize(), int32_t(file.layout.stripBytes));
        // Only a lower bound: the output also has to hold a settings IFD behind the samples when
        // the old place is too small, as in WriteAppendsSettingsThatDoNotFitInPlace.
        EXPECT_GE(h.outputSize(), int32_t(file.layout.strip + file.layout.stripBytes));
        // Starting from -1 makes the check fail if getRotation leaves the variable alone.
        int32_t rotation = -1;
        h.getRotation(&rotation);
        EXPECT_EQ(rotation, 3);
        EXPECT_EQ(h.colorMode(), kColorModeVivid);
        EXPECT_EQ(h.colorModeParameter(), 5);
        EXPECT_EQ(h.effectMode(), 6);
        int32_t area[4] = {};
        h.getValidArea(area);
        EXPECT_EQ(std::vector<int32_t>(area, area + 4), (std::vector<int32_t>{4, 6, 500, 380}));
        EXPECT_EQ(h.versionIfdOffset(), int32_t(file.layout.settingsIfd));

        // The latest settings, and one record per mode but Sepia.
        const CameraProcessingRecord* latest = h.latestModeRecord();
        ASSERT_NE(latest, nullptr);
        EXPECT_EQ(latest->name(), "As Shot Mode");
        EXPECT_EQ(latest->asShot, 1);
        EXPECT_EQ(latest->levelScale, 700);
        EXPECT_EQ(latest->modelClass, 4);
        EXPECT_EQ(latest->effectMode, 6);
        EXPECT_EQ(latest->parameterSet, nullptr) << "one offset: no sets";
        ASSERT_EQ(h.colorModeRecordCount(), 2);
        CameraProcessingRecord* vivid = h.findColorModeRecord(kColorModeVivid);
        ASSERT_NE(vivid, nullptr);
        EXPECT_EQ(vivid->name(), "File Mode");
        // Model 258 marks no mode record as shot, not even that of the picture's own mode.
        // RecordsOfTheModes lists models that answer 1.
        EXPECT_EQ(vivid->asShot, 0);
        EXPECT_EQ(vivid->colorModeParameter, 7);
        EXPECT_EQ(vivid->gammaCurve[100], 1234) << "from the mode IFD";
        EXPECT_EQ(vivid->levelScale, 700) << "from the camera IFD";
        EXPECT_EQ(vivid->parameterSet, nullptr);
        EXPECT_EQ(h.findColorModeRecord(kColorModeStandard)->colorModeParameter, 3);
        EXPECT_EQ(h.findColorModeRecord(kColorModeSepia), nullptr);
        // The as-shot mode is answered with the latest record, which is not one of the two counted
        // above.
        EXPECT_EQ(h.findColorModeRecord(kColorModeAsShot), latest);
        EXPECT_TRUE(h.supportsColorMode(kColorModeAsShot));
        EXPECT_TRUE(h.supportsColorMode(kColorModeStandard));
        EXPECT_FALSE(h.supportsColorMode(kColorModeSepia));
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(latest->cfaPattern[i], int32_t(o.cfa[size_t(i)]));

        // The block in plain form, kept by the handler.
        const std::vector<uint8_t> plain = xpfixtures::UnscrambledBytes(file);
        // The size must be right before the comparison below, which walks privateBlockSize() bytes
        // through the plain copy and would run past its end if the handler reported too many.
        ASSERT_EQ(h.privateBlockSize(), int32_t(file.layout.blockLength));
        EXPECT_EQ(h.privateBlockOffset(), int32_t(file.layout.block));
        EXPECT_TRUE(std::equal(h.privateBlock(), h.privateBlock() + h.privateBlockSize(),
                               plain.begin() + file.layout.block));
        // Zero stands for no embedded camera IFD, since this file has one offset. The test with
        // two offsets expects a real position here.
        EXPECT_EQ(h.embeddedCameraIfdOffset(), 0);

        // No settings stored: the as-shot mode; the plane holds the samples.
        EXPECT_EQ(h.asShotAdjuster()->userSelectColorMode, kColorModeAsShot);
        ASSERT_NE(h.rawPlane(), nullptr);
        EXPECT_EQ(planeSamples(*h.rawPlane()), file.decoded);
        EXPECT_EQ(h.decodeRawData(h.rawPlane()), kEngineBadFormat) << "the image is gone after the parse";
    }
}

TEST(FormatHandlerVZK, DecodesEveryCoding)
{
    // The enumerators' numbers double as the handler's compression kinds, so renumbering
    // RawEncoding would break the comparison with compressionKind() below.
    for (RawEncoding encoding : {RawEncoding::Plain16, RawEncoding::Packed12, RawEncoding::Blocks}) {
        // The byte order of the samples is varied alone, while the directories stay little-endian,
        // so a decoder that took the order from the TIFF header would fail.
        for (bool bigEndianSamples : {false, true}) {
            RawFileOptions o = vzkOptions();
            o.encoding = encoding;
            o.bigEndianSamples = bigEndianSamples;
            const RawFile file = written(o);
            FormatHandlerVZK h;
            ASSERT_EQ(parse(h, file.bytes), kEngineOk) << int(encoding);
            EXPECT_EQ(h.compressionKind(), int32_t(encoding));
            EXPECT_EQ(planeSamples(*h.rawPlane()), file.decoded) << int(encoding) << bigEndianSamples;
        }
    }
}

TEST(FormatHandlerVZK, RecordsOfTheModes)
{
    struct Case {
        int32_t model;
        std::vector<int32_t> asShot;  // Standard, Vivid, Portrait
        int32_t area[4];
    };
    // Every file below stores the area {2, 2, 510, 380}. Models 258 and 261 must report it, while
    // 0, 1, 2 and 256 must ignore it and answer with the fixed area of their row.
    const Case cases[] = {
        {0, {1, 1, 1}, {16, 6, 3279, 2453}}, {1, {1, 1, 1}, {64, 6, 3136, 2318}},
        {2, {0, 1, 0}, {16, 8, 3904, 2600}}, {256, {1, 1, 1}, {8, 8, 3880, 2600}},
        {258, {0, 0, 0}, {2, 2, 510, 380}},  {261, {0, 0, 0}, {2, 2, 510, 380}},
    };
    for (const Case& c : cases) {
        RawFileOptions o = vzkOptions(c.model);
        o.colorMode = "Vivid";
        o.modes = {mode("Standard"), mode("BW"), mode("Vivid"), mode("Sunset"), mode("Portrait")};
        o.validArea = std::array<int32_t, 4>{2, 2, 510, 380};
        const RawFile file = written(o);
        FormatHandlerVZK h;
        ASSERT_EQ(parse(h, file.bytes), kEngineOk) << c.model;
        ASSERT_EQ(h.colorModeRecordCount(), 3) << "BW and Sunset get no record";
        // The order has to match the columns of asShot above, because one index is used for both.
        const int32_t modes[3] = {kColorModeStandard, kColorModeVivid, kColorModePortrait};
        for (int32_t i = 0; i < 3; ++i) {
            const CameraProcessingRecord* record = h.findColorModeRecord(modes[i]);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->asShot, c.asShot[size_t(i)]) << c.model << " mode " << modes[i];
            EXPECT_EQ(record->modelClass, c.model >= 258 ? 4 : 1);
        }
        int32_t area[4] = {};
        h.getValidArea(area);
        EXPECT_TRUE(std::equal(area, area + 4, c.area)) << c.model;
        // Among these models only 258 and 261 offer the as-shot mode, the same two that take their
        // area from the file and have model class 4.
        EXPECT_EQ(h.supportsColorMode(kColorModeAsShot), c.model >= 258) << c.model;
    }
}

TEST(FormatHandlerVZK, MirroredValidAreaCoversTheSameSensorColumns)
{
    // A mirror image's samples move to the flipped plane (sensor column x
    // to width rounded down to even − x); its valid area must hold exactly
    // the sensor columns the file's area holds, wherever they went.
    // (The fixtures' mosaics have even widths.)
    for (uint16_t orientation : {1, 2, 4, 5, 7}) {
        RawFileOptions o = vzkOptions();
        o.orientation = orientation;
        o.validArea = std::array<int32_t, 4>{4, 6, 500, 380};
        const RawFile file = written(o);
        FormatHandlerVZK h;
        ASSERT_EQ(parse(h, file.bytes), kEngineOk) << orientation;
        const int32_t w = h.width();
        // Of the orientations tried, 2, 4, 5 and 7 contain a mirroring. Orientation 1 is the
        // control, for which area and samples must stay where the file puts them.
        EXPECT_EQ(h.mirrored(), orientation != 1) << orientation;
        // Clearing the lowest bit rounds down to even: 512 stays 512, and 511 would become 510.
        const int32_t flipAbout = w & ~1;
        // With width 512, sensor column 4 goes to 508 and column 499 to 13. The file's half-open
        // range 4 to 500 therefore has to come back as 13 to 509, not as 12 to 508. Column 0 maps
        // to 512, which the area must leave out.
        auto at = [&](int32_t x) { return h.mirrored() ? flipAbout - x : x; };
        int32_t area[4] = {};
        h.getValidArea(area);
        // Mirroring changes columns only, so the rows keep the file's limits 6 and 380 for each
        // orientation tried.
        EXPECT_EQ(area[1], 6);
        EXPECT_EQ(area[3], 380);
        for (int32_t x = 0; x < w; ++x) {
            const bool inFile = x >= 4 && x < 500;
            const int32_t column = at(x);
            EXPECT_EQ(column >= area[0] && column < area[2], inFile)
                << "sensor column " << x << ", width " << w << ", orientation " << orientation;
        }
        // The samples went where the area says they are.
        for (int32_t x : {4, 499}) {
            const int32_t y = 6;
            // The decoded samples are stored row by row in sensor order, so column 4 of row 6 is
            // sample 6 * 512 + 4 = 3076, whichever plane column it has moved to.
            EXPECT_EQ(uint16_t(*h.rawPlane()->pixel(at(x), y)), file.decoded[size_t(y) * size_t(w) + size_t(x)])
                << "sensor column " << x << ", width " << w << ", orientation " << orientation;
        }
    }
}

TEST(FormatHandlerVZK, RefusesWhatItCannotRead)
{
    // Through the parser, as the file bridge opens files.
    for (const xpfixtures::HostileCase& c : xpfixtures::HostileCases(RawFormat::Vzk)) {
        const RawFile file = xpfixtures::MakeHostileRawFile(c.kind, vzkOptions());
        // The writer reports an error when it cannot build a case from these options. There is
        // nothing to open then, so the case is passed over instead of failing the test.
        if (!file.error.empty())
            continue;
        Parser parser;
        const int32_t result = parser.open(file.bytes.data(), int32_t(file.bytes.size()), kFormatVzk, 1);
        // Some cases only demand that opening fails, with whatever code. For kNoCrash even success
        // is acceptable, and getting back from open() is the whole test; the remaining cases name
        // their exact code.
        if (c.expectedOpen == xpfixtures::kAnyFailure) {
            EXPECT_NE(result, kEngineOk) << c.name;
        } else if (c.expectedOpen != xpfixtures::kNoCrash) {
            EXPECT_EQ(result, c.expectedOpen) << c.name;
        }
    }

    // A block length that cuts a word, or a block past the end, is refused
    // before anything is unscrambled.
    EXPECT_EQ(parseResult(xpfixtures::MakeHostileRawFile(Hostile::BlockLengthOdd, vzkOptions()).bytes),
              kEngineBadFormat);
    EXPECT_EQ(parseResult(xpfixtures::MakeHostileRawFile(Hostile::BlockPastEnd, vzkOptions()).bytes),
              kEngineBadFormat);
    // Maker format 2 and model 257 on the handler itself.
    EXPECT_EQ(parseResult(xpfixtures::MakeHostileRawFile(Hostile::WrongFormatByte, vzkOptions()).bytes),
              kEngineBadFormat);
    // An unsupported model has its own code, distinct from a damaged file, so a caller can tell
    // the two apart.
    EXPECT_EQ(parseResult(xpfixtures::MakeHostileRawFile(Hostile::UnsupportedModel, vzkOptions()).bytes),
              kEngineModelNotSupported);
    // An empty vector may hand over a null pointer with size 0, which has to be refused before the
    // first read.
    EXPECT_EQ(parseResult({}), kEngineBadFormat);

    // A coding the decoders do not know: everything else is built first.
    {
        FormatHandlerVZK h;
        // The file is a temporary that is gone after this statement, so the checks below can rely
        // only on what the handler built for itself before decoding failed.
        EXPECT_EQ(parse(h, xpfixtures::MakeHostileRawFile(Hostile::CodingKind5, vzkOptions()).bytes),
                  kEngineBadFormat);
        EXPECT_EQ(h.compressionKind(), 5);
        EXPECT_NE(h.latestModeRecord(), nullptr);
        EXPECT_EQ(h.colorModeRecordCount(), 1);
    }

    // Model 259 records its valid area: down to the last row, not below.
    for (int32_t bottom : {384, 385}) {
        // The fourth value is one past the last row, so with 384 rows a bottom of 384 is still
        // inside and 385 is the first that must be refused.
        RawFileOptions o = vzkOptions(259);
        o.validArea = std::array<int32_t, 4>{0, 0, 512, bottom};
        EXPECT_EQ(parseResult(written(o).bytes), bottom == 384 ? kEngineOk : kEngineBadFormat) << bottom;
    }
}

TEST(FormatHandlerVZK, ParameterSetsOfAFileWithTwoOffsets)
{
    RawFileOptions o = vzkOptions(1);
    o.twoOffsets = true;
    o.colorMode = "Vivid";
    o.modes = {mode("Standard", 2), mode("Sepia"), mode("Vivid", 4)};
    // The four tags land in entries with other numbers: 0x7480 in entry 1, 0x7481 in entry 0,
    // 0x7482 in entry 8 and 0x7484 in entry 7. Their values all differ, so a swapped pair would
    // show.
    o.qm2CameraTags[0x7480] = triple(400, 256, 700);
    o.qm2CameraTags[0x7481] = triple(500, 256, 600);
    o.qm2CameraTags[0x7482] = triple(300, 256, 900);
    o.qm2CameraTags[0x7484] = triple(320, 256, 820);
    const RawFile file = written(o);
    FormatHandlerVZK h;
    ASSERT_EQ(parse(h, file.bytes), kEngineOk);
    EXPECT_EQ(h.embeddedCameraIfdOffset(), int32_t(file.layout.embeddedCameraIfd));
    ASSERT_EQ(h.colorModeRecordCount(), 2);

    // Each record gets the set of its own mode; Sepia's is not kept.
    for (int32_t mode : {kColorModeStandard, kColorModeVivid}) {
        // Inside this loop the variable mode hides the helper mode() that built the options above.
        const CameraProcessingRecord* record = h.findColorModeRecord(mode);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->parameterSet, nullptr) << mode;
        const CameraParameterSet& set = *record->parameterSet;
        EXPECT_EQ(set.colorMode, mode);
        EXPECT_EQ(set.colorModeParameter, mode == kColorModeVivid ? 4 : 2);
        EXPECT_EQ(set.whiteBalanceMode, 1);
        EXPECT_EQ(gainsOf(set, 0), (Gains{500, 256, 600}));
        EXPECT_EQ(gainsOf(set, 1), (Gains{400, 256, 700}));
        for (int32_t entry : {3, 5, 9})
            EXPECT_EQ(gainsOf(set, entry), (Gains{256, 256, 256})) << entry;
        EXPECT_EQ(gainsOf(set, 7), (Gains{320, 256, 820}));
        EXPECT_EQ(gainsOf(set, 8), (Gains{300, 256, 900}));
        EXPECT_EQ(gainsOf(set, 11), (Gains{550, 256, 550}));
        // Entry 13 depends on the model as well as on the tags: model 1 gives these values, while
        // model 0 is expected to give {400, 256, 703} from the same tags further down.
        EXPECT_EQ(gainsOf(set, 13), (Gains{556, 256, 455}));
        ASSERT_NE(set.parameterBlock, nullptr);
        EXPECT_EQ(set.parameterBlock->P[30], 2) << "the camera block was read";
    }

    // The latest set starts from the picture's mode, with the camera's
    // latest tone points on top.
    const CameraProcessingRecord* latest = h.latestModeRecord();
    ASSERT_NE(latest->parameterSet, nullptr);
    const CameraParameterSet& set = *latest->parameterSet;
    // The latest set has to be a separate object, otherwise laying the camera's tone points over
    // it would also change the set of the Vivid record.
    EXPECT_NE(&set, h.findColorModeRecord(kColorModeVivid)->parameterSet);
    EXPECT_EQ(set.colorMode, kColorModeVivid);
    EXPECT_EQ(set.asicGam->dataSet(3)[80], 1296);
    EXPECT_EQ(set.asicGam->dataSet(3)[127], 2047);

    // Model 256 takes its fixed table; other models neutral references.
    for (int32_t model : {256, 0}) {
        // Copying the options keeps tags and modes the same, so the model alone accounts for any
        // difference in the gains.
        RawFileOptions m = o;
        m.modelCode = model;
        FormatHandlerVZK hm;
        ASSERT_EQ(parse(hm, written(m).bytes), kEngineOk) << model;
        const CameraParameterSet& s = *hm.findColorModeRecord(kColorModeVivid)->parameterSet;
        EXPECT_EQ(gainsOf(s, 3), model == 256 ? (Gains{546, 256, 330}) : (Gains{256, 256, 256}));
        EXPECT_EQ(gainsOf(s, 13), model == 256 ? (Gains{485, 256, 546}) : (Gains{400, 256, 703}));
    }

    // The picture's mode must be among the embedded modes.
    RawFileOptions missing = o;
    // The embedded modes are Standard, Sepia and Vivid, so there is no Portrait set from which the
    // latest one could start.
    missing.colorMode = "Portrait";
    EXPECT_EQ(parseResult(written(missing).bytes), kEngineBadFormat);
}

TEST(FormatHandlerVZK, WriteStoresRotationAndSettingsInACopy)
{
    RawFileOptions o = vzkOptions(258);
    // Settings whose curves have ten points leave room for any new ones.
    o.settings = xpfixtures::FixtureSettings{};
    o.settings->userSelectColorMode = kColorModeStandard;
    for (xpfixtures::FixtureToneCurve& curve : o.settings->curves) {
        // The default points are replaced by ten, running from (0, 0) in steps of 56 and 50 up to
        // (504, 450). The curves written later have two points each, so the new IFD needs less
        // room than the old one.
        curve.points.clear();
        for (int32_t k = 0; k < 10; ++k)
            curve.points.emplace_back(k * 56, k * 50);
    }
    const RawFile file = written(o);
    Parser parser;
    ASSERT_EQ(parser.open(file.bytes.data(), int32_t(file.bytes.size()), kFormatVzk, 1), kEngineOk);
    // The cast relies on the successful open as VZK just above. The parser keeps ownership, so h
    // is valid only while parser holds this handler.
    auto* h = static_cast<FormatHandlerVZK*>(parser.handler());
    const int32_t stripEnd = int32_t(file.layout.strip + file.layout.stripBytes);
    EXPECT_EQ(parser.outputSize(), stripEnd) << "the settings IFD has room for a new one";

    h->setRotation(1);
    ToneCurveRecord curves[4];
    for (ToneCurveRecord& c : curves) {
        c.curveType = 2;
        c.pointCount = 2;
        c.points[1] = {511, 400};
    }
    parser.setToneCurves(curves);
    UserAdjuster settings;
    // The settings start from the handler's defaults, so the two fields changed afterwards are the
    // only deliberate differences.
    parser.defaultAdjuster(&settings);
    settings.userExposure = 37;
    settings.userSelectColorMode = kColorModeStandard;
    // rewrite() is not told the size of the output, so the caller must provide at least
    // outputSize() bytes.
    std::vector<uint8_t> output(size_t(parser.outputSize()));
    ASSERT_EQ(parser.rewrite(&settings, file.bytes.data(), int32_t(file.bytes.size()), output.data()), kEngineOk);

    WrittenFile out(output);
    // The orientation is stored in three directories, and all have to agree. Updating IFD0 alone
    // would leave IFD1 and the sub IFD with the old one.
    EXPECT_EQ(out.header.ifd0()->number(274), 8);
    EXPECT_EQ(out.header.ifd1()->number(274), 8);
    EXPECT_EQ(out.subIfd.number(274), 8);
    // An unchanged offset shows that the settings were rebuilt in their old place.
    EXPECT_EQ(out.privateIfd.value(0x7240), h->versionIfdOffset());
    EXPECT_EQ(out.versionIfd.entryCount(), 32);
    // The private block and the samples as they were.
    EXPECT_TRUE(std::equal(output.begin() + file.layout.block,
                           output.begin() + file.layout.block + file.layout.blockLength,
                           file.bytes.begin() + file.layout.block));
    // Comparing up to output.end() is right only because the output stops at the end of the strip,
    // as checked above.
    EXPECT_TRUE(std::equal(output.begin() + file.layout.strip, output.end(), file.bytes.begin() + file.layout.strip));

    // The copy opens with what was written.
    FormatHandlerVZK again;
    ASSERT_EQ(parse(again, output), kEngineOk);
    int32_t rotation = -1;
    again.getRotation(&rotation);
    EXPECT_EQ(rotation, 1);
    EXPECT_EQ(again.asShotAdjuster()->userExposure, 37);
    EXPECT_EQ(again.toneCurves()[2]->points[1].y, 400);

    // A rotation that is no quarter turn writes nothing.
    h->setRotation(7);
    // The filling is not zero, so that even stray zeros written before the refusal would be
    // noticed.
    std::vector<uint8_t> untouched(output.size(), 0x5A);
    std::vector<uint8_t> copy = untouched;
    EXPECT_EQ(h->write(&settings, copy.data(), int32_t(copy.size()), nullptr), kEngineBadFormat);
    EXPECT_EQ(copy, untouched);
}

// A version IFD without room for the new settings (a camera's empty one)
// is not rebuilt over what follows it: the new one goes behind the samples.
TEST(FormatHandlerVZK, WriteAppendsSettingsThatDoNotFitInPlace)
{
    for (bool bigEndian : {false, true}) {
        const RawFile file = written(vzkOptions(259, bigEndian));
        Parser parser;
        ASSERT_EQ(parser.open(file.bytes.data(), int32_t(file.bytes.size()), kFormatVzk, 1), kEngineOk);
        const int32_t stripEnd = int32_t(file.layout.strip + file.layout.stripBytes);
        // The parse has already found that new settings will not fit and has reserved space for
        // them behind the samples.
        ASSERT_GT(parser.outputSize(), stripEnd);

        UserAdjuster settings;
        parser.defaultAdjuster(&settings);
        settings.userContrast = -12;
        std::vector<uint8_t> output(size_t(parser.outputSize()));
        ASSERT_EQ(parser.rewrite(&settings, file.bytes.data(), int32_t(file.bytes.size()), output.data()),
                  kEngineOk);
        WrittenFile out(output);
        const int32_t at = out.privateIfd.value(0x7240);
        // The new IFD starts on an even offset, as TIFF requires: a strip ending at 1001 would put
        // it at 1002, one ending at 1000 leaves it at 1000.
        EXPECT_EQ(at, stripEnd + (stripEnd & 1));
        EXPECT_EQ(out.versionIfd.entryCount(), 32);
        // The old place and what follows it are as they were.
        const uint32_t old = file.layout.settingsIfd;
        // Only the pointer in tag 0x7240 moves. The 1024 bytes from the old IFD on must match the
        // source, which covers the old directory and the start of what follows it.
        EXPECT_TRUE(std::equal(output.begin() + old, output.begin() + old + 1024, file.bytes.begin() + old));

        FormatHandlerVZK again;
        ASSERT_EQ(parse(again, output), kEngineOk);
        EXPECT_EQ(again.asShotAdjuster()->userContrast, -12);
    }
}

} // namespace format_handler_vzk_test
