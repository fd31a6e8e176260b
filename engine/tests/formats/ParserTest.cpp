/*
 * Exercises format detection and the parser that sits between callers and the format handlers.
 * Detection and damaged files are tested with images from the fixture writer and the real
 * handlers, while a factory supplying test handlers shows exactly what the parser passes on and
 * gives back. Opening detects the format, compares it with the requested type, and only then makes
 * a handler and lets it parse; a failure at any step leaves the parser empty. Rewriting needs a
 * handler from an earlier open and checks the source again before the handler's write is called.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/formats/Parser.h"
#include "engine/formats/RawFormat.h"
#include "fixtures/raw/HostileRawFiles.h"
#include "fixtures/raw/RawFileWriter.h"
#include "formats/TestFormatHandler.h"

namespace parser_test {

using namespace vize_moriva;
using vize_moriva::testing::TestFormatHandler;
using xpfixtures::Hostile;
using xpfixtures::RawFile;
using xpfixtures::RawFileOptions;
using xpfixtures::RawFormat;

namespace {

// Each format gets a model its real handler accepts, so that an undamaged file opens. The previews
// are kept small, and the decoded samples are dropped because no test here compares them.
RawFileOptions options(RawFormat format, bool bigEndian = false)
{
    RawFileOptions o;
    o.format = format;
    o.bigEndian = bigEndian;
    o.modelCode = format == RawFormat::Qmt ? 1 : format == RawFormat::Qm2 ? 256 : 258;
    o.previewWidth = 64;
    o.previewHeight = 48;
    o.thumbnailWidth = 32;
    o.thumbnailHeight = 24;
    o.keepDecoded = false;
    return o;
}

// A fatal assertion cannot be used in a function that returns a value, so a writer error is
// recorded as a failure and the bytes are returned regardless.
std::vector<uint8_t> written(const RawFileOptions& o)
{
    RawFile file = xpfixtures::WriteRawFile(o);
    EXPECT_TRUE(file.error.empty()) << file.error;
    return file.bytes;
}

// A kind that cannot be built for the given format counts as a test failure here and is not
// skipped.
std::vector<uint8_t> hostile(Hostile kind, const RawFileOptions& o)
{
    RawFile file = xpfixtures::MakeHostileRawFile(kind, o);
    EXPECT_TRUE(file.error.empty()) << file.error;
    return file.bytes;
}

int32_t formatType(RawFormat format)
{
    return format == RawFormat::Qmt ? kFormatQmt : format == RawFormat::Qm2 ? kFormatQm2 : kFormatVzk;
}

int32_t detect(const std::vector<uint8_t>& bytes, int32_t type)
{
    return detectRawFormat(bytes.data(), int32_t(bytes.size()), type);
}

// The last argument is fixed at 1. The test that follows this flag into the handler calls
// Parser::open itself with 2.
int32_t open(Parser& parser, const std::vector<uint8_t>& bytes, int32_t type)
{
    return parser.open(bytes.data(), int32_t(bytes.size()), type, 1);
}

// The parser and its handler are gone when this returns, so it suits tests that need only the
// result code.
int32_t open(const std::vector<uint8_t>& bytes, int32_t type)
{
    Parser parser;
    return open(parser, bytes, type);
}

// A parser whose handlers are test handlers; `made` receives the last one.
Parser testParser(TestFormatHandler** made, int32_t parseResult = 0)
{
    // The lambda runs at each later open, after this function has returned, so it captures copies.
    // The pointer behind made must therefore outlive the parser.
    return Parser([made, parseResult](int32_t type) {
        auto handler = std::make_unique<TestFormatHandler>(type, parseResult);
        // The address has to be taken before the return hands ownership to the parser. It is only
        // for looking, and goes stale once the parser drops the handler.
        if (made)
            *made = handler.get();
        return handler;
    });
}

} // namespace

TEST(RawFormatDetection, FormatVersionBytesOfTheMakerNote)
{
    struct Case {
        const char* name;
        RawFormat format;
        std::optional<std::array<uint8_t, 4>> makerFormat;
        int32_t detected;
    };
    // The first two bytes are a signed pair: 0xFF counts as -1, so (3, -1) is still VZK while (3,
    // 1) is an unknown version, and 0x80 counts as -128. An empty makerFormat leaves the writer's
    // own bytes for that format.
    const Case cases[] = {
        {"VZK (3, 0)", RawFormat::Vzk, std::nullopt, kFormatVzk},
        {"VZK (3, -1)", RawFormat::Vzk, std::array<uint8_t, 4>{3, 0xFF, 0, 0}, kFormatVzk},
        {"VZK (3, 1)", RawFormat::Vzk, std::array<uint8_t, 4>{3, 1, 0, 0}, kDetectUnknownVersion},
        {"QM2 (2, 0)", RawFormat::Qm2, std::nullopt, kFormatQm2},
        {"QM2 (1, 7)", RawFormat::Qm2, std::array<uint8_t, 4>{1, 7, 0, 0}, kFormatQm2},
        {"QM2 (2, 9)", RawFormat::Qm2, std::array<uint8_t, 4>{2, 9, 0, 0}, kFormatQm2},
        {"(4, 0)", RawFormat::Qm2, std::array<uint8_t, 4>{4, 0, 0, 0}, kDetectUnknownVersion},
        {"(-128, 0) without tag 3", RawFormat::Qm2, std::array<uint8_t, 4>{0x80, 0, 0, 0}, kDetectNotRaw},
        {"QMT", RawFormat::Qmt, std::nullopt, kFormatQmt},
        {"QMT tag 3 byte 3 = 2", RawFormat::Qmt, std::array<uint8_t, 4>{0, 0, 1, 2}, kDetectNotRaw},
    };
    for (bool bigEndian : {false, true}) {
        for (const Case& c : cases) {
            RawFileOptions o = options(c.format, bigEndian);
            o.makerFormat = c.makerFormat;
            const std::vector<uint8_t> bytes = written(o);
            // The requested type must not influence the verdict for these files. It does matter
            // for the software name, which has a test of its own below.
            for (int32_t type : {0, 1, 2, 3})
                EXPECT_EQ(detect(bytes, type), c.detected) << c.name << (bigEndian ? " MM" : " II") << " as " << type;
            const int32_t opened = open(bytes, formatType(c.format));
            // Only the two refusals are checked after opening. That intact files of all three
            // formats open is covered at the end of AFailedParseLeavesNoHandler.
            if (c.detected == kDetectUnknownVersion) {
                EXPECT_EQ(opened, kEngineUnknownVersion) << c.name;
            } else if (c.detected == kDetectNotRaw) {
                EXPECT_EQ(opened, kEngineBadFormat) << c.name;
            }
        }
    }
}

TEST(RawFormatDetection, ImagesThatAreNoRawFilesOfAKnownFormat)
{
    // A little-endian TIFF mark sits at offset 12, behind the Exif name. It must not be found
    // there, because a raw file has to begin with its TIFF header.
    const std::vector<uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
    const std::vector<uint8_t> single = hostile(Hostile::SingleIfd, options(RawFormat::Vzk));
    // Two bytes hold the byte order mark but not the rest of the eight-byte TIFF header.
    const std::vector<uint8_t> tooShort{'I', 'I'};
    for (int32_t type : {0, 1, 2, 3, 4}) {
        EXPECT_EQ(open(jpeg, type), kEngineBadFormat) << type;
        EXPECT_EQ(open(single, type), kEngineBadFormat) << type;
        EXPECT_EQ(open(tooShort, type), kEngineBadFormat) << type;
        EXPECT_EQ(detect(single, type), kDetectNotRaw);
    }
    Parser parser;
    // A null image with a positive size and a real image with a negative size both have to be
    // refused before any byte is read.
    EXPECT_EQ(parser.open(nullptr, 100, 3, 1), kEngineBadFormat);
    EXPECT_EQ(parser.open(jpeg.data(), -5, 3, 1), kEngineBadFormat);
}

TEST(RawFormatDetection, TheRefusedModelBySoftwareOnlyForVzkOpens)
{
    const std::vector<uint8_t> bytes = hostile(Hostile::RefusedSoftware, options(RawFormat::Vzk));
    EXPECT_EQ(detect(bytes, 3), kDetectRefusedModel);
    EXPECT_EQ(open(bytes, 3), kEngineRefusedModel);
    // As another type the maker note decides: a VZK file, not a QM2 one.
    EXPECT_EQ(detect(bytes, 2), kFormatVzk);
    // Detection says VZK and the request was for QM2, so the mismatch itself is the error.
    EXPECT_EQ(open(bytes, 2), kEngineBadFormat);

    RawFileOptions o = options(RawFormat::Vzk);
    // Upper and lower case are treated alike in both the name and the v of the version.
    for (const char* software : {"VAVO-R420 v2", "Vavo-r420 V1.0"}) {
        o.software = software;
        EXPECT_EQ(detect(written(o), 3), kDetectRefusedModel) << software;
    }
    // None of these may match: the bare name, the name with no space before the version, a name
    // one digit shorter, and that of another model.
    for (const char* software : {"VAVO-R420", "VAVO-R420v1", "VAVO-R42 v1", "QRX-F258 v1.00"}) {
        o.software = software;
        EXPECT_EQ(detect(written(o), 3), kFormatVzk) << software;
    }
}

TEST(RawFormatDetection, TheRefusedModelWithoutAReadableMakerNote)
{
    const std::vector<uint8_t> refused = hostile(Hostile::RefusedModelNoMakerNote, options(RawFormat::Qm2));
    // The same damage to a file of another model.
    RawFile other = xpfixtures::WriteRawFile(options(RawFormat::Qm2));
    // ValueField gives the position in the file of the maker note's value field in the Exif
    // directory, with 0 meaning that the tag was not found.
    const uint32_t field = other.layout.ValueField(other.layout.exif, 0x927C);
    ASSERT_NE(field, 0u);
    // The file is little-endian, so the fourth byte is the highest of the offset. With 0x7F there
    // the maker note appears to start at 0x7F000000 or later, far behind the end of the file.
    other.bytes[field + 3] = 0x7F;
    const std::vector<uint8_t>& notRefused = other.bytes;
    for (int32_t type : {0, 1, 2, 3}) {
        // The model name decides even for type 0, so the refusal is reported before the requested
        // type is judged. The same damage under another name is just a bad format.
        EXPECT_EQ(open(refused, type), kEngineRefusedModel) << type;
        EXPECT_EQ(open(notRefused, type), kEngineBadFormat) << type;
    }
    RawFileOptions lower = options(RawFormat::Vzk, true);
    // Lower case in a big-endian file shows that neither the spelling nor the byte order hides the
    // model.
    lower.model = "vavo-r420";
    EXPECT_EQ(open(hostile(Hostile::RefusedModelNoMakerNote, lower), 1), kEngineRefusedModel);
}

TEST(Parser, OpensOnlyTheRequestedFormatAndKeepsNoHandlerOnFailure)
{
    TestFormatHandler* made = nullptr;
    Parser parser = testParser(&made);
    const std::vector<uint8_t> qm2 = written(options(RawFormat::Qm2));
    // Types 1 and 3 are real formats other than the file's, and 0, 4 and -1 are no formats at all.
    // For each of them the factory must not even be called, which is why made is cleared every
    // time.
    for (int32_t type : {1, 3, 0, 4, -1}) {
        made = nullptr;
        EXPECT_EQ(open(parser, qm2, type), kEngineBadFormat) << type;
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(parser.handler(), nullptr);
    }
    // The flag 2 differs from the 1 used elsewhere, so a parser passing a constant would be
    // caught.
    ASSERT_EQ(parser.open(qm2.data(), int32_t(qm2.size()), 2, 2), kEngineOk);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(parser.handler(), made);
    EXPECT_EQ(made->m_parseFlag, 2);
    // The handler parses the caller's buffer itself and not a copy.
    EXPECT_EQ(made->parsedImage, qm2.data());
    EXPECT_EQ(made->parsedSize, int32_t(qm2.size()));
    EXPECT_EQ(parser.formatType(), 2);
    EXPECT_EQ(parser.width(), 512);
    EXPECT_EQ(parser.height(), 384);

    // A failed open drops the handler of the one before.
    EXPECT_EQ(open(parser, qm2, 1), kEngineBadFormat);
    // From here on made is stale, because the parser has let go of the handler it points to.
    EXPECT_EQ(parser.handler(), nullptr);
}

TEST(Parser, AFailedParseLeavesNoHandler)
{
    const std::vector<uint8_t> vzk = written(options(RawFormat::Vzk));
    Parser failing = testParser(nullptr, kEngineModelNotSupported);
    // The handler's own code must come through unchanged, not turned into a general failure.
    EXPECT_EQ(open(failing, vzk, 3), kEngineModelNotSupported);
    EXPECT_EQ(failing.handler(), nullptr);

    // Exceptions inside become codes: a raised engine code as it is, an
    // allocation failure 3.
    struct Raising : TestFormatHandler {
        explicit Raising(bool engineCode) : m_engineCode(engineCode) {}
        int32_t parse(const uint8_t*, int32_t, int32_t) override
        {
            if (m_engineCode)
                throw error(kEngineBadFormat);
            throw std::bad_alloc();
        }
        bool m_engineCode;
    };
    for (bool engineCode : {true, false}) {
        Parser raising([engineCode](int32_t) { return std::make_unique<Raising>(engineCode); });
        EXPECT_EQ(open(raising, vzk, 3), engineCode ? kEngineBadFormat : kEngineOutOfMemory);
        EXPECT_EQ(raising.handler(), nullptr);
    }
    // Here the factory throws before any handler exists. The return type has to be spelled out,
    // since a lambda without a return statement would be deduced to return void.
    Parser noHandler([](int32_t) -> std::unique_ptr<FormatHandler> { throw std::bad_alloc(); });
    EXPECT_EQ(open(noHandler, vzk, 3), kEngineOutOfMemory);

    // Every format has its own handler.
    for (RawFormat format : {RawFormat::Qmt, RawFormat::Qm2, RawFormat::Vzk})
        EXPECT_EQ(open(written(options(format)), formatType(format)), kEngineOk);
}

TEST(Parser, AnEmptyParserAnswersLikeAHandlerThatParsedNothing)
{
    Parser parser;
    // Without a handler, codes answer -1, sizes and counts 0, and pointers null, so callers need
    // not ask first whether a file is open.
    EXPECT_EQ(parser.modelCode(), -1);
    EXPECT_EQ(parser.modelName(), nullptr);
    EXPECT_EQ(parser.asShotAdjuster(), nullptr);
    UserAdjuster a;
    // The caller's own object comes back even with no handler, so the result can be used directly.
    EXPECT_EQ(parser.defaultAdjuster(&a), &a);
    EXPECT_EQ(parser.width(), 0);
    EXPECT_EQ(parser.formatType(), -1);
    // Nonzero values at the start prove that the area is cleared and not just left alone.
    int32_t area[4] = {1, 2, 3, 4};
    parser.getValidArea(area);
    EXPECT_EQ(area[3], 0);
    EXPECT_EQ(parser.outputSize(), 0);
    EXPECT_FALSE(parser.supportsColorMode(2));
    EXPECT_EQ(parser.toneCurves(), nullptr);
    EXPECT_EQ(parser.setToneCurves(nullptr), 0);
    EXPECT_EQ(parser.findColorModeRecord(2), nullptr);
    EXPECT_EQ(parser.decodeRawData(nullptr), kEngineNotAvailable);
    EXPECT_EQ(parser.rawPlane(), nullptr);
    std::vector<uint8_t> out(16);
    // Sixteen zero bytes are no raw file, yet the answer is kEngineWriteFailed and not
    // kEngineBadFormat: the missing handler decides before the source's format does.
    EXPECT_EQ(parser.rewrite(&a, out.data(), 16, out.data()), kEngineWriteFailed);
}

TEST(Parser, ForwardsToTheHandler)
{
    TestFormatHandler* h = nullptr;
    Parser parser = testParser(&h);
    const std::vector<uint8_t> vzk = written(options(RawFormat::Vzk));
    ASSERT_EQ(open(parser, vzk, 3), kEngineOk);
    // The values are put straight into the handler, with different numbers for fields that could
    // be mixed up, so a getter forwarding to the wrong one returns a visibly wrong number.
    h->m_modelCode = 259;
    h->m_colorMode = 2;
    h->m_colorModeParameter = 7;
    h->m_effectMode = 3;
    h->m_outputSize = 1234;
    h->m_validArea[2] = 500;
    h->m_latestModeRecord = std::make_unique<CameraProcessingRecord>();
    for (int32_t i = 0; i < 4; ++i)
        h->makeToneCurve(i);
    // The count is kept apart from the curves themselves, so it has to be set by hand after making
    // them.
    h->m_toneCurveCount = 4;

    EXPECT_EQ(parser.modelCode(), 259);
    EXPECT_EQ(parser.colorMode(), 2);
    EXPECT_EQ(parser.colorModeParameter(), 7);
    EXPECT_EQ(parser.effectMode(), 3);
    EXPECT_EQ(parser.outputSize(), 1234);
    int32_t area[4] = {};
    parser.getValidArea(area);
    EXPECT_EQ(area[2], 500);
    EXPECT_EQ(parser.asShotAdjuster(), h->asShotAdjuster());
    UserAdjuster a;
    EXPECT_EQ(parser.defaultAdjuster(&a)->userSelectColorMode, 1);
    // Mode 1, which is also the default selection above, is answered with the latest record
    // although no colour mode records were added.
    EXPECT_EQ(parser.findColorModeRecord(1), h->m_latestModeRecord.get());
    EXPECT_EQ(parser.toneCurveCount(), 4);
    EXPECT_EQ(parser.toneCurves(), h->toneCurves());
    ToneCurveRecord curves[4];
    // Changing the last of the four curves shows that the copy runs to the end of the array.
    curves[3].pointCount = 2;
    EXPECT_EQ(parser.setToneCurves(curves), 4);
    EXPECT_EQ(h->toneCurves()[3]->pointCount, 2);
    parser.setToneCurveFlag(5);
    EXPECT_EQ(parser.toneCurveFlag(), 5);
}

TEST(Parser, RewriteOfAVzkFileCopiesNoMoreThanTheOutputHolds)
{
    RawFile file = xpfixtures::WriteRawFile(options(RawFormat::Vzk));
    ASSERT_TRUE(file.error.empty());
    const int32_t stripEnd = int32_t(file.layout.strip + file.layout.stripBytes);
    TestFormatHandler* h = nullptr;
    Parser parser = testParser(&h);
    ASSERT_EQ(open(parser, file.bytes, 3), kEngineOk);
    h->m_outputSize = stripEnd;

    // Bytes behind the strip (an appended block, an odd end) stay behind.
    std::vector<uint8_t> source = file.bytes;
    // The source is made exactly 101 bytes longer than the output, so copying by the source's size
    // would overrun the buffer.
    source.resize(size_t(stripEnd) + 101, 0xEE);
    const std::vector<uint8_t> original = source;
    std::vector<uint8_t> output(static_cast<size_t>(stripEnd));
    UserAdjuster settings;
    ASSERT_EQ(parser.rewrite(&settings, source.data(), int32_t(source.size()), output.data()), kEngineOk);
    EXPECT_EQ(h->writtenSettings, &settings);
    // For VZK the parser copies the file first and then lets the handler change that copy in
    // place. The image is therefore the output buffer, and the separate output pointer is null.
    EXPECT_EQ(h->writtenImage, output.data());
    EXPECT_EQ(h->writtenSize, stripEnd);
    EXPECT_EQ(h->writtenOutput, nullptr);
    EXPECT_TRUE(std::equal(output.begin(), output.end(), source.begin()));
    EXPECT_EQ(source, original);

    // A shorter source leaves the rest of the output zero.
    h->m_outputSize = int32_t(file.bytes.size()) + 40;
    // The buffer is filled with 0xAA so that the 40 zeros expected at its end can only come from
    // the rewrite.
    output.assign(size_t(h->m_outputSize), 0xAA);
    ASSERT_EQ(parser.rewrite(&settings, file.bytes.data(), int32_t(file.bytes.size()), output.data()), kEngineOk);
    EXPECT_EQ(h->writtenSize, h->m_outputSize) << "the handler may use the whole output";
    EXPECT_TRUE(std::equal(file.bytes.begin(), file.bytes.end(), output.begin()));
    EXPECT_EQ(std::count(output.end() - 40, output.end(), 0), 40);

    // The handler's answer is the rewrite's.
    h->writeResult = kEngineBadFormat;
    EXPECT_EQ(parser.rewrite(&settings, file.bytes.data(), int32_t(file.bytes.size()), output.data()),
              kEngineBadFormat);
}

TEST(Parser, RewriteChecksTheSourceFirst)
{
    TestFormatHandler* h = nullptr;
    Parser parser = testParser(&h);
    const std::vector<uint8_t> vzk = written(options(RawFormat::Vzk));
    ASSERT_EQ(open(parser, vzk, 3), kEngineOk);
    h->m_outputSize = int32_t(vzk.size());
    std::vector<uint8_t> output(vzk.size());
    UserAdjuster settings;
    // The output keeps the size of the VZK file opened above, whatever source is passed in.
    auto rewrite = [&](const std::vector<uint8_t>& source) {
        return parser.rewrite(&settings, source.data(), int32_t(source.size()), output.data());
    };
    RawFileOptions o = options(RawFormat::Vzk);
    o.makerFormat = std::array<uint8_t, 4>{3, 1, 0, 0};
    EXPECT_EQ(rewrite(written(o)), kEngineUnknownVersion);
    EXPECT_EQ(rewrite(hostile(Hostile::RefusedModelNoMakerNote, options(RawFormat::Vzk))), kEngineRefusedModel);
    // The software test belongs to opening a .VZK file only.
    EXPECT_EQ(rewrite(hostile(Hostile::RefusedSoftware, options(RawFormat::Vzk))), kEngineOk);
    EXPECT_EQ(rewrite(hostile(Hostile::SingleIfd, options(RawFormat::Vzk))), kEngineBadFormat);
    // A file of another format does not fit the output made for this one.
    h->writtenSize = -1;
    // The value -1 set just before replaces what the earlier successful rewrite recorded. If it
    // survives, the handler's write was not called.
    EXPECT_EQ(rewrite(written(options(RawFormat::Qm2))), kEngineBadFormat);
    EXPECT_EQ(h->writtenSize, -1);
    EXPECT_EQ(parser.rewrite(&settings, vzk.data(), int32_t(vzk.size()), nullptr), kEngineWriteFailed);
}

TEST(Parser, RewriteOfQmtAndQm2Files)
{
    // The QMT writer builds the output from the file as stored.
    TestFormatHandler* h = nullptr;
    Parser qmtParser = testParser(&h);
    const std::vector<uint8_t> qmt = written(options(RawFormat::Qmt));
    ASSERT_EQ(open(qmtParser, qmt, 1), kEngineOk);
    // The output is given only 64 bytes, so copying the QMT file into it first, as is done for
    // VZK, would overrun it.
    h->m_outputSize = 64;
    std::vector<uint8_t> output(64);
    UserAdjuster settings;
    ASSERT_EQ(qmtParser.rewrite(&settings, qmt.data(), int32_t(qmt.size()), output.data()), kEngineOk);
    // Source and output reach the handler as two separate buffers, and the size is that of the
    // source, not of the output.
    EXPECT_EQ(h->writtenImage, qmt.data());
    EXPECT_EQ(h->writtenSize, int32_t(qmt.size()));
    EXPECT_EQ(h->writtenOutput, output.data());

    // A QM2 file is written from its fixed layout, which is not built yet.
    Parser qm2Parser = testParser(&h);
    const std::vector<uint8_t> qm2 = written(options(RawFormat::Qm2));
    // This open points h at the second parser's handler, so the size set next belongs to that one
    // and no longer to the QMT parser's.
    ASSERT_EQ(open(qm2Parser, qm2, 2), kEngineOk);
    h->m_outputSize = int32_t(qm2.size());
    output.resize(qm2.size());
    EXPECT_EQ(qm2Parser.rewrite(&settings, qm2.data(), int32_t(qm2.size()), output.data()), kEngineWriteFailed);
}

TEST(Parser, DamagedFilesGetTheirCodeAndNothingIsReadOutsideThem)
{
    for (RawFormat format : {RawFormat::Qmt, RawFormat::Qm2, RawFormat::Vzk}) {
        const int32_t type = formatType(format);
        for (const xpfixtures::HostileCase& c : xpfixtures::HostileCases(format)) {
            const std::vector<uint8_t> bytes = hostile(c.kind, options(format));
            // Each damaged file is opened as the format it was made from, with the real handler,
            // so a refusal comes from the damage and not from a mismatched type.
            const int32_t result = open(bytes, type);
            // kAnyFailure accepts any code but success, and kNoCrash accepts success as well,
            // because reaching this point is then all that is asked.
            if (c.expectedOpen == xpfixtures::kAnyFailure) {
                EXPECT_NE(result, kEngineOk) << c.name;
            } else if (c.expectedOpen != xpfixtures::kNoCrash) {
                EXPECT_EQ(result, c.expectedOpen) << c.name << ": " << c.claim;
            }
        }
    }
}

} // namespace parser_test
