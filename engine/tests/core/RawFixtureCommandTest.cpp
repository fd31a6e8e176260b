// The RAW fixture command writes only files the engine opens: every option
// it offers, in each format, model and sample coding, is written the way the
// command writes it and opened the way the programs open a file, at the
// size asked for; values it cannot write so are refused with a message
// naming the option.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/core/RawImageFile.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFixtureCommand.h"
#include "fixtures/raw/RawMosaic.h"

namespace raw_fixture_command_test {

using namespace vize_moriva;
using xpfixtures::RawFixtureOutcome;
using xpfixtures::RawFixtureRequest;

namespace {

using Arguments = std::vector<std::string>;

// Serves two purposes: with one flag set it is a format to write, with its file ending; with
// several set and no ending it is the set of formats a row of options applies to.
struct Extension {
    const char* name;  // of the output file
    bool qmt, qm2, vzk;
};

// One combination of options, for the formats it applies to, and the size
// of the written image (0: the default scene's 512 x 384).
struct Combination {
    Arguments arguments;
    uint32_t width = 0, height = 0;
};

// Puts the arguments on one line for failure messages, so that a failing combination can be typed
// again as it stands.
std::string Joined(const Arguments& arguments)
{
    std::string text;
    for (const std::string& a : arguments)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

// Writes the file as the command does and opens it with the engine.
void ExpectWrittenAndOpened(const xpfixtures::XpTempDir& temp, Arguments arguments, const std::string& output,
                            uint32_t width, uint32_t height)
{
    // The arguments are taken by value, so adding the output path here leaves the caller's row as
    // it was for the next format.
    const std::string path = temp.Native(output);
    arguments.push_back(path);
    const std::string what = Joined(arguments);
    RawFixtureRequest request;
    // The parser answers with a message, and an empty one means success. A failed ASSERT leaves
    // this function alone; the caller's loop goes on to the next file.
    ASSERT_EQ(xpfixtures::ParseRawFixtureArguments(arguments, &request), "") << what;
    const RawFixtureOutcome outcome = xpfixtures::RunRawFixture(request);
    ASSERT_EQ(outcome.error, "") << what;
    // The size is checked twice, here as the writer reports it and below as the engine reads it,
    // so a failure tells which side is wrong.
    EXPECT_EQ(outcome.width, width) << what;
    EXPECT_EQ(outcome.height, height) << what;

    RawImageFile file;
    // Set before open() and inside the test's own directory, so the marker does not end up in a
    // place shared with other runs.
    file.setAbortMarkerPath(temp.Path("abort"));
    ASSERT_EQ(file.open(XpString::FromUtf8(path), false), kEngineOk) << what;
    EXPECT_EQ(file.width(), int32_t(width)) << what;
    EXPECT_EQ(file.height(), int32_t(height)) << what;
    EXPECT_NE(file.adjuster(), nullptr) << what;
}

} // namespace

// Collects rows of options with the image size each should give, then writes and opens one file
// for each format a row applies to. A new option needs a row here, with the size after rounding
// rather than the size asked for.
TEST(RawFixtureCommand, FixtureWriterOptionsOpen)
{
    xpfixtures::XpTempDir temp("rawfixture-options");

    // Input images for --pgm and --ppm, one of them of odd size.
    xpfixtures::RawMosaic mosaic = xpfixtures::MakeSceneMosaic(66, 50, xpfixtures::kCfaRggb);
    ASSERT_EQ(xpfixtures::WritePgm(temp.Native("even.pgm"), mosaic), "");
    xpfixtures::RawMosaic odd;
    odd.width = 65;
    odd.height = 49;
    // Copies the top left 65 x 49 samples of the 66 x 50 scene, so each read stays inside the
    // mosaic.
    for (uint32_t y = 0; y < odd.height; ++y)
        for (uint32_t x = 0; x < odd.width; ++x)
            odd.samples.push_back(mosaic.At(x, y));
    ASSERT_EQ(xpfixtures::WritePgm(temp.Native("odd.pgm"), odd), "");
    xpfixtures::RgbImage rgb;
    rgb.width = 71;
    rgb.height = 45;
    // The remainder keeps each value within 0..16383. At the last pixel, i = 3194, the second
    // channel is 41522 % 16384 = 8754.
    for (uint32_t i = 0; i < rgb.width * rgb.height; ++i)
        for (uint16_t c : {uint16_t(i * 7 % 16384), uint16_t(i * 13 % 16384), uint16_t(i * 3 % 16384)})
            rgb.rgb.push_back(c);
    ASSERT_EQ(xpfixtures::WritePpm(temp.Native("odd.ppm"), rgb), "");

    const Extension qmt{".QMT", true, false, false}, qm2{".qm2", false, true, false}, vzk{".VZK", false, false, true};
    // These two are sets of formats and never name an output file, so their ending stays empty.
    const Extension every{"", true, true, true}, qm2AndVzk{"", false, true, true};
    struct Row {
        Extension formats;
        Combination combination;
    };
    std::vector<Row> rows;
    // The width and height are those expected of the opened image. They default to 64 x 48 because
    // most rows ask for that size.
    auto add = [&rows](const Extension& formats, Arguments arguments, uint32_t width = 64, uint32_t height = 48) {
        rows.push_back({formats, {std::move(arguments), width, height}});
    };

    // Every model of every format, in every coding, at an even size, an odd
    // one and the smallest; the column coding at its model's fixed size.
    const struct {
        Extension format;
        std::vector<const char*> models;
    } kModels[] = {{qmt, {"0", "1", "2"}},
                   {qm2, {"0", "1", "2", "256"}},
                   {vzk, {"0", "1", "2", "258", "259", "260", "261"}}};
    for (const auto& m : kModels) {
        for (const char* model : m.models) {
            for (const char* coding : {"0", "1", "2"}) {
                // Codings 1 to 3 are refused for .QMT and .QM2. With three sizes each, that leaves
                // 9 files for .QMT (3 models), 12 for .QM2 (4 models) and 63 for .VZK (7 models in
                // 3 codings).
                if (!m.format.vzk && std::string(coding) != "0")
                    continue;
                add(m.format, {"--model", model, "--coding", coding, "--size", "64x48"});
                // An odd side loses its last sample: 67 x 51 comes out as 66 x 50.
                add(m.format, {"--model", model, "--coding", coding, "--size", "67x51"}, 66, 50);
                // 30 is the least a side may have, and the odd 31 must still be accepted, as it
                // rounds down to just 30.
                add(m.format, {"--model", model, "--coding", coding, "--size", "31x30"}, 30, 30);
            }
        }
    }
    // The size is left out, since this coding sets it by the model: 3880 x 2600 here, 4600 x 3064
    // for model 260 in the next row.
    add(vzk, {"--coding", "3"}, 3880, 2600);
    add(vzk, {"--coding", "3", "--model", "260", "--big-endian"}, 4600, 3064);
    // Giving the size is allowed when it equals the fixed one; another size is refused, as the
    // next test shows.
    add(vzk, {"--coding", "3", "--model", "261", "--size", "3880x2600", "--little-endian-samples"}, 3880, 2600);

    // The default scene, and the sizes the issue of odd sides is about.
    add(every, {}, 512, 384);
    add(vzk, {"--size", "2000x1333"}, 2000, 1332);
    // Leading zeros do not make a number octal: 0121 is read as 121 and 097 as 97, then both are
    // rounded down to even, 120 x 96.
    add(every, {"--size", "0121x097"}, 120, 96);

    // Options of every format.
    for (const char* orientation : {"1", "2", "3", "4", "5", "6", "7", "8"})
        add(every, {"--size", "64x48", "--orientation", orientation});
    // 08 and 0009 would be malformed if read as octal, so they show that a leading zero is still
    // decimal, while 0x marks hexadecimal. 4294967295 is the largest 32-bit value.
    for (const char* seed : {"0", "08", "0009", "0x2F6A91C3", "4294967295"})
        add(every, {"--size", "64x48", "--seed", seed});
    // Both ends of the accepted range, -1 to 5, and a value with a leading zero.
    for (const char* rating : {"-1", "0", "1", "5", "03"})
        add(every, {"--size", "64x48", "--rating", rating});
    add(every, {"--size", "64x48", "--big-endian"});
    add(every, {"--size", "64x48", "--no-previews"});
    add(every, {"--size", "64x48", "--cfa", "GRBG"});
    // The same pattern in digits, with 0 for R, 1 for G and 2 for B. GRBG is the one pattern .QMT
    // takes, so the other patterns are tried further down without that format.
    add(every, {"--size", "64x48", "--cfa", "1021"});
    add(every, {"--size", "64x48", "--model-name", "Test camera"});
    add(every, {"--size", "64x48", "--software", "tessaro 1.0"});
    add(every, {"--pgm", temp.Native("even.pgm")}, 66, 50);
    // The 65 x 49 input gives a 64 x 48 file. Images read from a file are rounded down just as a
    // given --size is.
    add(every, {"--pgm", temp.Native("odd.pgm"), "--big-endian"}, 64, 48);
    add(every, {"--ppm", temp.Native("odd.ppm")}, 70, 44);
    add(every, {"--ppm", temp.Native("odd.ppm"), "--linear"}, 70, 44);
    // Runs once for each of the three formats, each overwriting the dump of the one before. The
    // file is read back at the end of the test.
    add(every, {"--size", "64x48", "--dump-pgm", temp.Native("decoded.pgm")});

    // Options of the .QM2 and .VZK files.
    for (const char* cfa : {"RGGB", "gbrg", "BGGR", "0112"})
        add(qm2AndVzk, {"--size", "64x48", "--cfa", cfa});
    for (const char* mode : {"Standard", "Real", "Vivid", "AdobeRGB", "Neutral", "Portrait", "Landscape", "Clear",
                             "Deep", "Light", "Nightview", "Autumnleaves", "vivid"})
        add(qm2AndVzk, {"--size", "64x48", "--colour-mode", mode});
    // Both spellings of the option have to be accepted.
    add(qm2AndVzk, {"--size", "64x48", "--color-mode", "Real"});
    add(qm2AndVzk, {"--size", "64x48", "--little-endian-samples"});
    add(qm2AndVzk, {"--size", "64x48", "--big-endian", "--little-endian-samples"});
    // The image has just 64 x 48 = 3072 samples, so the length asked for is far more than they
    // need.
    add(qm2AndVzk, {"--size", "64x48", "--min-length", "2282384"});
    add(qm2AndVzk, {"--pgm", temp.Native("odd.pgm"), "--min-length", "3000000", "--cfa", "RGGB"}, 64, 48);

    // Options of the .VZK files: the two-offset form on every model, the
    // codings in both byte orders and with a given mosaic.
    for (const char* model : {"0", "1", "2", "258", "259", "260", "261"})
        add(vzk, {"--size", "64x48", "--model", model, "--two-offsets"});
    for (const char* coding : {"0", "1", "2"}) {
        add(vzk, {"--size", "64x48", "--coding", coding, "--big-endian"});
        add(vzk, {"--size", "64x48", "--coding", coding, "--little-endian-samples", "--big-endian"});
        // Joins an odd input, a coding, the two-offset form and a colour mode in one file, as
        // options that work alone may still disturb each other.
        add(vzk, {"--pgm", temp.Native("odd.pgm"), "--coding", coding, "--two-offsets", "--colour-mode", "Vivid"},
            64, 48);
    }
    // The format may be given in either case and with or without the dot. It has to agree with the
    // output's ending, so each row is tied to one format.
    add(vzk, {"--size", "64x48", "--format", "vzk"});
    add(qm2, {"--size", "64x48", "--format", "QM2"});
    add(qmt, {"--size", "64x48", "--format", ".qmt"});

    const Extension kFormats[] = {qmt, qm2, vzk};
    int written = 0;
    for (const Row& row : rows) {
        for (const Extension& format : kFormats) {
            // Each entry of kFormats has a single flag set, so this asks whether that format is in
            // the row's set.
            const bool applies = (format.qmt && row.formats.qmt) || (format.qm2 && row.formats.qm2) ||
                                 (format.vzk && row.formats.vzk);
            if (!applies)
                continue;
            // The running number gives each file a name of its own, so a file left over from a
            // failed step cannot be opened in place of a later one.
            const std::string output = "file" + std::to_string(written++) + format.name;
            ExpectWrittenAndOpened(temp, row.combination.arguments, output, row.combination.width,
                                   row.combination.height);
            // Removed at once, because the files of the fixed-size coding are large and there are
            // hundreds of files in all. An error is ignored: a file that was not written has
            // already been reported.
            std::error_code ignored;
            std::filesystem::remove(temp.Native(output), ignored);
        }
    }
    // The decoded samples came out beside the file.
    xpfixtures::RawMosaic decoded;
    // The input images and the dump are not touched by the removal above, so the dump is still
    // there.
    ASSERT_EQ(xpfixtures::ReadPgm(temp.Native("decoded.pgm"), &decoded), "");
    EXPECT_EQ(decoded.width, 64u);
    EXPECT_EQ(decoded.height, 48u);
}

// Values the command cannot write as a file that opens are refused before
// anything is written, with a message that names what is wrong.
TEST(RawFixtureCommand, BadValuesAreRefusedWithAMessage)
{
    xpfixtures::XpTempDir temp("rawfixture-refused");
    // The message is matched as a part of the answer, so the wording around it may change without
    // breaking a case. Range checks are tried just past the limit, such as 4294967296 for a 32-bit
    // seed and 2147483648 for a signed 32-bit length.
    const struct Case {
        Arguments arguments;
        const char* output;
        const char* message;  // a part of the message
    } kCases[] = {
        {{"--seed", "abc"}, "a.vzk", "bad value \"abc\" for --seed"},
        {{"--seed", "-1"}, "a.vzk", "for --seed: a number from 0 to 4294967295"},
        {{"--seed", "4294967296"}, "a.vzk", "for --seed"},
        {{"--seed", "08x"}, "a.vzk", "for --seed"},
        {{"--seed"}, "", "--seed needs a value"},
        {{"--orientation", "9"}, "a.vzk", "for --orientation: a number from 1 to 8"},
        {{"--orientation", "0x"}, "a.vzk", "for --orientation"},
        {{"--rating", "6"}, "a.qm2", "for --rating: a number from -1 to 5"},
        {{"--coding", "4"}, "a.vzk", "for --coding: a number from 0 to 3"},
        {{"--model", "70000"}, "a.vzk", "for --model"},
        {{"--min-length", "2147483648"}, "a.vzk", "for --min-length"},
        {{"--size", "2000"}, "a.vzk", "for --size: WxH"},
        {{"--size", "x20"}, "a.vzk", "for --size: WxH"},
        {{"--size", "20x20x2"}, "a.vzk", "for --size: WxH"},
        {{"--size", "-64x48"}, "a.vzk", "for --size: WxH"},
        {{"--size", "29x48"}, "a.vzk", "--size 29x48: each side must be 30 to 65535"},
        {{"--size", "64x0"}, "a.qmt", "each side must be 30"},
        {{"--size", "70000x64"}, "a.qm2", "each side must be 30 to 65535"},
        {{"--size", "40000x40000"}, "a.vzk", "the file would pass 2 GiB"},
        {{"--coding", "3", "--size", "1200x800"}, "a.vzk", "fixed size 3880x2600; leave --size out"},
        {{"--coding", "3", "--model", "260", "--size", "3880x2600"}, "a.vzk", "fixed size 4600x3064"},
        {{"--coding", "3", "--model", "258"}, "a.vzk", "needs a model with column geometry: 259, 260 or 261"},
        {{"--coding", "1"}, "a.qm2", "--coding 1 to 3 is for .VZK files"},
        {{"--coding", "3"}, "a.qmt", "--coding 1 to 3 is for .VZK files"},
        {{"--model", "257"}, "a.vzk", "--model 257: .VZK files are of model 0, 1, 2, 258, 259, 260 or 261"},
        {{"--model", "256"}, "a.vzk", "--model 256: .VZK files are of model"},
        {{"--model", "3"}, "a.qm2", "--model 3: .QM2 files are of model 0, 1, 2 or 256"},
        {{"--model", "256"}, "a.qmt", "--model 256: .QMT files are of model 0, 1 or 2"},
        {{"--cfa", "0000"}, "a.vzk", "--cfa: a pattern of two greens on a diagonal"},
        {{"--cfa", "RGB"}, "a.vzk", "bad value \"RGB\" for --cfa"},
        {{"--cfa", "RGGB"}, "a.qmt", ".QMT files have the pattern GRBG"},
        {{"--cfa", "BGGR", "--model", "2"}, "a.qm2", "model 2's .QM2 files have the pattern GRBG"},
        {{"--colour-mode", "Unknown"}, "a.vzk", "--colour-mode Unknown: a colour mode of the camera"},
        {{"--colour-mode", "Sepia"}, "a.qm2", "--colour-mode Sepia"},
        {{"--colour-mode", "Vivid"}, "a.qmt", "--colour-mode is for .QM2 and .VZK files"},
        {{"--little-endian-samples"}, "a.qmt", ".QMT samples are big-endian"},
        {{"--min-length", "100"}, "a.qmt", "--min-length is for .QM2 and .VZK files"},
        {{"--two-offsets"}, "a.qm2", "--two-offsets is for .VZK files"},
        {{"--software", "VAVO-R420 v1.02"}, "a.vzk", "must be converted before it is read"},
        {{"--model-name", "qrx-t6"}, "a.qmt", "must have that camera's full length"},
        {{"--linear"}, "a.vzk", "--linear is for a --ppm image"},
        {{"--pgm", "a.pgm", "--ppm", "b.ppm"}, "a.vzk", "either --pgm or --ppm"},
        {{"--pgm", "a.pgm", "--size", "64x48"}, "a.vzk", "--size is for the synthetic scene"},
        {{"--format", "tif"}, "a.vzk", "bad value \"tif\" for --format"},
        {{"--format", "qm2"}, "a.vzk", "the output's name must end in .QM2"},
        {{"--format", "vzk"}, "scene.raw", "the output's name must end in .VZK"},
        {{}, "scene.raw", "name the output .qmt, .qm2 or .vzk"},
        {{}, "", "name the output"},
        {{"--hostile", "nonesuch"}, "a.vzk", "no damaged variant \"nonesuch\""},
        {{"--hostile", "colour-byte-2"}, "a.vzk", "no damaged variant \"colour-byte-2\" for .VZK files"},
        {{"--frobnicate"}, "a.vzk", "unknown option --frobnicate"},
        {{"a.vzk"}, "b.vzk", "one output file only"},
    };
    for (const Case& c : kCases) {
        Arguments arguments = c.arguments;
        // A case without an output name adds no path. After a bare --seed, a path would be taken
        // for the missing value and the case would test something else.
        if (*c.output)
            arguments.push_back(temp.Native(c.output));
        RawFixtureRequest request;
        // Parsing alone has to refuse these; RunRawFixture is not called for them.
        const std::string error = xpfixtures::ParseRawFixtureArguments(arguments, &request);
        EXPECT_NE(error.find(c.message), std::string::npos)
            << Joined(c.arguments) << " " << c.output << ": \"" << error << "\"";
    }
    // Must come before the input images below are written to the same directory, as it expects no
    // entries at all.
    EXPECT_TRUE(temp.EntryNames().empty());

    // An input that cannot be read, or is too small once even, fails the
    // write and leaves no file.
    ASSERT_EQ(xpfixtures::WritePgm(temp.Native("tiny.pgm"), xpfixtures::MakeSceneMosaic(29, 31, xpfixtures::kCfaGrbg)),
              "");
    // Large enough for an ordinary file, so with --coding 3 it is the fixed size that makes it
    // fail, not the lower limit.
    ASSERT_EQ(xpfixtures::WritePgm(temp.Native("small.pgm"), xpfixtures::MakeSceneMosaic(64, 48, xpfixtures::kCfaGrbg)),
              "");
    const struct {
        Arguments arguments;
        const char* message;
    } kFailedWrites[] = {
        {{"--pgm", temp.Native("missing.pgm")}, "missing.pgm"},
        {{"--pgm", temp.Native("tiny.pgm")}, "tiny.pgm (28x30 once even): each side must be 30"},
        {{"--pgm", temp.Native("small.pgm"), "--coding", "3"}, "needs its fixed size 3880x2600"},
    };
    for (const auto& c : kFailedWrites) {
        Arguments arguments = c.arguments;
        arguments.push_back(temp.Native("out.vzk"));
        RawFixtureRequest request;
        // The arguments themselves are sound. What is wrong lies in the input image, which is not
        // looked at until the command runs.
        ASSERT_EQ(xpfixtures::ParseRawFixtureArguments(arguments, &request), "") << Joined(arguments);
        const RawFixtureOutcome outcome = xpfixtures::RunRawFixture(request);
        EXPECT_NE(outcome.error.find(c.message), std::string::npos) << Joined(arguments) << ": " << outcome.error;
        // The output name is the same for each case, so a file left by one would also show up in
        // the next.
        EXPECT_FALSE(std::filesystem::exists(temp.Native("out.vzk"))) << Joined(arguments);
    }
}

// The damaged files stay on offer, but only by a name that says so.
TEST(RawFixtureCommand, DamagedFilesOnlyByName)
{
    xpfixtures::XpTempDir temp("rawfixture-damaged");
    const std::string usage = xpfixtures::RawFixtureUsage();
    EXPECT_NE(usage.find("--hostile NAME"), std::string::npos);
    EXPECT_NE(usage.find("Damaged files"), std::string::npos);
    EXPECT_NE(xpfixtures::RawFixtureHostileList(xpfixtures::RawFormat::Vzk).find("columns-on-model-258"),
              std::string::npos);

    // Reused for the parses below, so each parse has to replace what the last one set: the format
    // goes from .QM2 to .VZK between the next two calls.
    RawFixtureRequest request;
    ASSERT_EQ(xpfixtures::ParseRawFixtureArguments({"--list-hostile", "--format", "qm2"}, &request), "");
    EXPECT_TRUE(request.listHostile);
    // Without --format, the format to list comes from the ending of the file name.
    ASSERT_EQ(xpfixtures::ParseRawFixtureArguments({"--list-hostile", "x.vzk"}, &request), "");
    EXPECT_EQ(request.options.format, xpfixtures::RawFormat::Vzk);

    const struct {
        const char* option;
        const char* name;
        // The code the engine must answer for this file; the exact code is compared, not just that
        // the open failed.
        int32_t opened;
    } kDamaged[] = {{"--hostile", "columns-on-model-258", kEngineBadFormat},
                    {"--damaged", "unsupported-model", kEngineModelNotSupported}};
    // Writing the damaged file must succeed, and only opening it fails. Both --hostile and
    // --damaged are tried, as either selects a variant by name.
    for (const auto& c : kDamaged) {
        const std::string path = temp.Native(std::string(c.name) + ".VZK");
        ASSERT_EQ(xpfixtures::ParseRawFixtureArguments({c.option, c.name, path}, &request), "");
        ASSERT_EQ(xpfixtures::RunRawFixture(request).error, "");
        RawImageFile file;
        file.setAbortMarkerPath(temp.Path("abort"));
        EXPECT_EQ(file.open(XpString::FromUtf8(path), false), c.opened) << c.option << " " << c.name;
    }
}

} // namespace raw_fixture_command_test
