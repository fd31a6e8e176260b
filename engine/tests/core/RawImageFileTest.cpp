// Opening a RAW file for the engine: the extension, the tags read before
// the parser, the three levels, the colour modes, the abort marker and the
// failures that leave the file unusable.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/XpMemoryFile.h"
#include "engine/core/EngineResult.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawTileDocument.h"
#include "engine/formats/Parser.h"
#include "engine/formats/RawFormat.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/HostileRawFiles.h"
#include "fixtures/raw/RawFileWriter.h"

namespace raw_image_file_test {

using namespace vize_moriva;

namespace {

// Builds a QM2 file of model 1 in memory. A display width and height of 0 mean the file carries no
// display size tag. The image size comes last, so a caller that wants only another image size
// still passes 1, 0, 0 first.
xpfixtures::RawFile writeQm2(uint16_t orientation = 1, uint32_t displayWidth = 0, uint32_t displayHeight = 0,
                             uint32_t width = 512, uint32_t height = 384)
{
    xpfixtures::RawFileOptions o;
    o.format = xpfixtures::RawFormat::Qm2;
    o.modelCode = 1;
    o.width = width;
    o.height = height;
    o.orientation = orientation;
    o.displayWidth = displayWidth;
    o.displayHeight = displayHeight;
    return xpfixtures::WriteRawFile(o);
}

// A file whose parser comes from the test.
class FileWithParser : public RawImageFile {
public:
    // Takes a factory rather than a parser, because makeParser() has to give away a parser of its
    // own at each call. Whatever the factory captures by reference must outlive this object.
    explicit FileWithParser(std::function<std::unique_ptr<Parser>()> make) : m_make(std::move(make)) {}
    // Closing here runs while m_make and the makeParser() override still exist. In the base
    // destructor the member is already destroyed and virtual calls no longer reach this class.
    ~FileWithParser() override { close(); }

protected:
    std::unique_ptr<Parser> makeParser() const override { return m_make(); }

private:
    std::function<std::unique_ptr<Parser>()> m_make;
};

// Says no to whatever mode it is asked about, so the list of colour modes gathered by the open
// stays empty and the open has to fail.
class ParserWithoutColourModes : public Parser {
public:
    bool supportsColorMode(int32_t) const override { return false; }
};

// Still supports its colour modes but has no record for them, so the open gets past the mode list
// and fails at the later step, where the tile document is set up.
class ParserWithoutModeRecords : public Parser {
public:
    CameraProcessingRecord* findColorModeRecord(int32_t) override { return nullptr; }
};

// Googletest builds a new fixture for each test, so no open file, setting or marker is carried
// from one test to the next.
class RawImageFileTest : public ::testing::Test {
protected:
    // Points the marker at a name in the test's own folder. Nothing exists there until a test
    // writes it, and until then opens go on undisturbed.
    RawImageFileTest() { file.setAbortMarkerPath(temp.Path("abort")); }

    XpString write(const std::string& name, const xpfixtures::RawFile& raw)
    {
        // An ASSERT macro returns without a value and so cannot be used in a function that returns
        // a path. A writer error is therefore reported here and the function carries on.
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        return temp.WriteBytes(name, raw.bytes);
    }

    // Declared before the file so that it is destroyed after it: the file is closed while its
    // folder still exists.
    xpfixtures::XpTempDir temp;
    RawImageFile file;
};

} // namespace

// The same bytes are opened under three names, so only the letter case differs. There is no close
// between the passes, which also covers opening over a file that is already open.
TEST_F(RawImageFileTest, OpensAQm2FileInAnyLetterCaseAndSetsUpItsLevels)
{
    const xpfixtures::RawFile raw = writeQm2();
    for (const char* name : {"a.qm2", "b.QM2", "c.Qm2"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(file.open(write(name, raw), false), kEngineOk);
        ASSERT_NE(file.parser(), nullptr);
        EXPECT_EQ(file.parser()->formatType(), kFormatQm2);
        EXPECT_EQ(file.width(), 512);
        EXPECT_EQ(file.height(), 384);
        ASSERT_NE(file.tileDocument(), nullptr);
        for (int32_t level = 0; level < RawTileDocument::kLevelCount; ++level)
            EXPECT_GT(file.tileDocument()->tileCount(level), 0) << level;
        ASSERT_NE(file.adjuster(), nullptr);
        EXPECT_EQ(file.adjuster()->userSelectColorMode, file.parser()->asShotAdjuster()->userSelectColorMode);
        EXPECT_FALSE(file.colorModes().empty());
        for (int32_t mode : file.colorModes())
            EXPECT_TRUE(file.parser()->supportsColorMode(mode));
        EXPECT_EQ(file.colorMode(), file.parser()->colorMode());
        // writeQm2() wrote no display size here, so 1616 x 1080 is the fallback.
        EXPECT_EQ(file.displayWidth(), 1616);
        EXPECT_EQ(file.displayHeight(), 1080);
    }
    // Closing must drop the parser, the levels and the sizes together. The colour mode does not go
    // back to zero: it returns to 1, and its parameter to -1.
    file.close();
    EXPECT_EQ(file.parser(), nullptr);
    EXPECT_EQ(file.tileDocument(), nullptr);
    EXPECT_EQ(file.width(), 0);
    EXPECT_TRUE(file.colorModes().empty());
    EXPECT_EQ(file.colorMode(), 1);
    EXPECT_EQ(file.colorModeParameter(), -1);
}

// The heights show the rounding: 2668 / 5 is 533 and becomes 532, and 2668 / 15 is 177 and becomes
// 176. The widths, 4000 / 5 = 800 and 4000 / 15 = 266, are already even once the fraction is
// dropped.
TEST_F(RawImageFileTest, LevelSizesAreAFifthAndAFifteenthRoundedDownToEven)
{
    const xpfixtures::RawFile raw = writeQm2(1, 0, 0, 4000, 2668);
    // With false as the second option the open succeeds without work planes for level 0, which the
    // last check confirms.
    file.setOpenOptions(RawImageFile::kSettingsFromFile, false);
    ASSERT_EQ(file.open(write("big.qm2", raw), false), kEngineOk);
    EXPECT_EQ(file.width(), 4000);
    EXPECT_EQ(file.height(), 2668);
    EXPECT_EQ(file.previewWidth(), 800);
    EXPECT_EQ(file.previewHeight(), 532);
    EXPECT_EQ(file.smallWidth(), 266);
    EXPECT_EQ(file.smallHeight(), 176);
    EXPECT_FALSE(file.tileDocument()->workPlanesAllocated(0));
}

TEST_F(RawImageFileTest, TheUsableAreaIsTheModelsSensorAreaWithinTheImage)
{
    // Model 1's sensor area is (64, 6, 3136, 2318): an image that holds it
    // keeps it; one that does not (smaller than the sensor in either
    // direction) is used whole, neither padded nor cut at margins it lacks.
    struct Case {
        uint32_t width, height;
        XpRect area;
    };
    // The last two numbers of an area are its right and bottom edges, not a size. An image of 3136
    // x 2318 therefore just holds the sensor area, so touching the edge counts as inside. At 3136
    // x 2000 the width fits but the bottom edge 2318 does not, and the whole image is used.
    const Case cases[] = {
        {4000, 2668, XpRect(64, 6, 3136, 2318)},
        {512, 384, XpRect(0, 0, 512, 384)},
        {3136, 2000, XpRect(0, 0, 3136, 2000)},
        {3136, 2318, XpRect(64, 6, 3136, 2318)},
    };
    file.setOpenOptions(RawImageFile::kSettingsFromFile, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_EQ(file.open(write("area.qm2", writeQm2(1, 0, 0, c.width, c.height)), false), kEngineOk);
        EXPECT_EQ(file.areaRect(), c.area);
        file.close();
    }
}

TEST_F(RawImageFileTest, OtherExtensionsAndUnreadableFilesFail)
{
    // Not touched: the file does not even exist.
    EXPECT_EQ(file.open(temp.Path("photo.raw"), false), kEngineBadFormat);
    // A bare name without a dot has no extension, even if the name itself spells one.
    EXPECT_EQ(file.open(temp.Path("qm2"), false), kEngineBadFormat);
    // The two refusals above rest on the name alone, so no system error has been recorded yet.
    EXPECT_EQ(file.lastError(), 0);

    EXPECT_EQ(file.open(temp.Path("missing.qm2"), false), kEngineCannotOpen);
    // A right extension with no file behind it does reach the system, and the system's error code
    // is kept for the caller.
    EXPECT_NE(file.lastError(), 0);

    // The extension is accepted and the file can be read, so what fails is the content. That is a
    // bad format, not a file that cannot be opened, and an empty file counts the same way.
    EXPECT_EQ(file.open(temp.WriteBytes("empty.qm2", {}), false), kEngineBadFormat);
    EXPECT_EQ(file.open(temp.WriteBytes("junk.vzk", std::vector<uint8_t>(64, 0x5A)), false), kEngineBadFormat);
}

// The pair is taken whole or not at all. For 1620 x 0 the zero height discards the width too,
// giving 1616 x 1080 and not 1620 x 1080; the width is what tells the two apart.
TEST_F(RawImageFileTest, DisplaySizeComesFromBothElementsOfTheMakerNoteTag)
{
    struct Case {
        uint32_t width, height;
        int32_t expectedWidth, expectedHeight;
    } cases[] = {
        {1620, 1080, 1620, 1080},
        {1620, 0, 1616, 1080},
        {0, 0, 1616, 1080}, // no tag
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        // A new object for each case, so a size read from the previous file cannot pass for this
        // one's.
        RawImageFile one;
        ASSERT_EQ(one.open(write("d.qm2", writeQm2(1, c.width, c.height)), false), kEngineOk);
        EXPECT_EQ(one.displayWidth(), c.expectedWidth);
        EXPECT_EQ(one.displayHeight(), c.expectedHeight);
    }
}

// Read as EXIF orientations, the turns count counter-clockwise. Value 6 is shown upright after one
// quarter turn clockwise, which is 3 the other way, and value 8 needs 1. Value 4, a top-to-bottom
// mirror, is a left-to-right flip followed by 2 turns.
TEST_F(RawImageFileTest, OrientationGivesQuarterTurns)
{
    // A mirror image is flipped as it is parsed: its turn is the one after
    // the flip.
    const struct {
        uint16_t orientation;
        int32_t turns;
        bool mirrored;
    } cases[] = {{1, 0, false}, {2, 0, true}, {3, 2, false}, {4, 2, true},
                 {5, 1, true},  {6, 3, false}, {7, 3, true}, {8, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        RawImageFile one;
        ASSERT_EQ(one.open(write("o.qm2", writeQm2(c.orientation)), false), kEngineOk);
        EXPECT_EQ(one.rotation(), c.turns);
        EXPECT_EQ(one.mirrored(), c.mirrored);
    }
}

TEST_F(RawImageFileTest, TheAbortMarkerCancelsBeforeTheTagsAreRead)
{
    // Orientation 6 and a width of 1620 are chosen to differ from the defaults. Had the tags been
    // read before the marker was checked, the cancelled open would report 3 turns and 1620 instead
    // of 0 and 1616.
    const XpString path = write("m.qm2", writeQm2(6, 1620, 1080));
    // Four zero bytes: the marker exists but asks for nothing, so its presence alone must not
    // cancel.
    temp.WriteBytes("abort", {0, 0, 0, 0});
    ASSERT_EQ(file.open(path, false), kEngineOk);

    RawImageFile cancelled;
    cancelled.setAbortMarkerPath(temp.Path("abort"));
    temp.WriteBytes("abort", {1, 0, 0, 0});
    EXPECT_EQ(cancelled.open(path, false), kEngineAborted);
    EXPECT_EQ(cancelled.displayWidth(), 1616);
    EXPECT_EQ(cancelled.rotation(), 0);

    // Shorter than four bytes: no abort.
    temp.WriteBytes("abort", {1});
    // The object that was just cancelled is used again, so an abort must not stick to it.
    EXPECT_EQ(cancelled.open(path, false), kEngineOk);
}

TEST_F(RawImageFileTest, EachOpenHasItsOwnCancelTokenAndNoMarkerByDefault)
{
    const XpString path = write("t.qm2", writeQm2(6));
    auto cancelledToken = std::make_shared<RawCancelToken>();
    // Cancelled before the open starts, so the result does not depend on timing between threads.
    cancelledToken->cancel();
    RawImageFile cancelled;
    cancelled.setCancelToken(cancelledToken);
    EXPECT_EQ(cancelled.open(path, true), kEngineAborted);
    EXPECT_EQ(cancelled.rotation(), 0);  // before the tags were read

    // Another open with a token of its own goes on.
    RawImageFile other;
    other.setCancelToken(std::make_shared<RawCancelToken>());
    EXPECT_EQ(other.open(path, true), kEngineOk);

    // A marker left behind in the current folder stops nothing.
    const std::filesystem::path before = std::filesystem::current_path();
    temp.WriteBytes(RawImageFile::kAbortMarkerName, {1, 0, 0, 0});
    // The current folder belongs to the whole process. It is changed for this one open and put
    // back before the result is checked, so a failed check cannot leave later tests in the wrong
    // folder.
    std::filesystem::current_path(temp.Path("").ToUtf8());
    // No marker path is set on this object, unlike the fixture's file, so the marker in the
    // current folder must go unnoticed.
    RawImageFile plain;
    const int32_t opened = plain.open(path, false);
    std::filesystem::current_path(before);
    EXPECT_EQ(opened, kEngineOk);
}

TEST_F(RawImageFileTest, AFileWithoutColourModesOrModeRecordsFails)
{
    const XpString path = write("p.qm2", writeQm2());
    FileWithParser noModes([] { return std::make_unique<ParserWithoutColourModes>(); });
    EXPECT_EQ(noModes.open(path, false), kEngineBadFormat);
    EXPECT_TRUE(noModes.colorModes().empty());

    // The tile document refuses the parser: the open fails instead of
    // leaving a file without levels.
    FileWithParser noRecords([] { return std::make_unique<ParserWithoutModeRecords>(); });
    EXPECT_EQ(noRecords.open(path, false), kEngineBadFormat);
    // The failed open leaves a tile document object in place, but one without tiles at level 0.
    // Code that tests only for a null document would take this file for a usable one.
    EXPECT_EQ(noRecords.tileDocument()->tileCount(0), 0);
}

TEST_F(RawImageFileTest, SetAdjusterKeepsTheColourModeTheFileDoesNotSupport)
{
    ASSERT_EQ(file.open(write("s.qm2", writeQm2()), false), kEngineOk);
    // Finds the first mode from 0 to 17 that this file does not support. The test needs one, and
    // the assertion after the loop stops it if there is none.
    int32_t unsupported = -1;
    for (int32_t mode = 0; mode <= 17 && unsupported < 0; ++mode)
        if (!file.supportsColorMode(mode))
            unsupported = mode;
    ASSERT_GE(unsupported, 0);
    const int32_t before = file.adjuster()->userSelectColorMode;

    // Starts from a copy of the current settings, so only the two fields changed below can differ.
    UserAdjuster settings(*file.adjuster());
    settings.userSaturation = 3;
    settings.userSelectColorMode = unsupported;
    // An unsupported mode does not reject the settings as a whole: the saturation is taken over
    // and only the mode stays as it was.
    file.setAdjuster(settings);
    EXPECT_EQ(file.adjuster()->userSaturation, 3);
    EXPECT_EQ(file.adjuster()->userSelectColorMode, before);

    // The list cannot be empty here, because an open that finds no colour modes fails.
    settings.userSelectColorMode = file.colorModes().back();
    file.setAdjuster(settings);
    EXPECT_EQ(file.adjuster()->userSelectColorMode, file.colorModes().back());
}

TEST_F(RawImageFileTest, SaveAsWritesThroughATemporaryFileAndKeepsTheSource)
{
    xpfixtures::RawFileOptions o; // a .VZK of model 258
    const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
    const XpString source = write("source.vzk", raw);
    const XpString target = temp.Path("target.vzk");

    // Nothing opened: the target is not created.
    EXPECT_EQ(file.saveAs(target, source), kEngineWriteFailed);
    EXPECT_FALSE(std::filesystem::exists(temp.Native("target.vzk")));

    ASSERT_EQ(file.open(source, false), kEngineOk);
    // The file itself as the target would be destroyed before it is read.
    EXPECT_EQ(file.saveAs(source, source), kEngineWriteFailed);
    EXPECT_EQ(xpfixtures::XpTempDir::ReadFile(temp.Native("source.vzk")),
              std::string(raw.bytes.begin(), raw.bytes.end()));

    EXPECT_EQ(file.saveAs(target, source), kEngineOk);
    // The copy is first written under the target's name with .saving added. After a successful
    // save that name must be gone.
    EXPECT_FALSE(std::filesystem::exists(temp.Native("target.vzk.saving")));
    RawImageFile saved;
    ASSERT_EQ(saved.open(target, false), kEngineOk);
    EXPECT_EQ(saved.parser()->formatType(), kFormatVzk);
    EXPECT_EQ(saved.width(), 512);

    // The current settings are what the copy carries.
    UserAdjuster settings(*file.adjuster());
    settings.userSaturation = 2;
    file.setAdjuster(settings);
    // The target exists from the first save, so this call must replace it.
    ASSERT_EQ(file.saveAs(target, source), kEngineOk);
    RawImageFile resaved;
    ASSERT_EQ(resaved.open(target, false), kEngineOk);
    EXPECT_EQ(resaved.adjuster()->userSaturation, 2);

    // A missing source leaves an existing target as it was.
    const std::string before = xpfixtures::XpTempDir::ReadFile(temp.Native("target.vzk"));
    EXPECT_EQ(file.saveAs(target, temp.Path("gone.qm2")), kEngineWriteFailed);
    EXPECT_EQ(xpfixtures::XpTempDir::ReadFile(temp.Native("target.vzk")), before);
}

namespace {

// Records what a rewrite is handed instead of rewriting.
class RecordingParser : public Parser {
public:
    explicit RecordingParser(std::vector<uint8_t>* handed) : m_handed(handed) {}
    // Copies the source bytes out and reports success without touching the output buffer. Opening
    // still goes through the ordinary Parser, as nothing else is overridden.
    int32_t rewrite(const UserAdjuster*, const uint8_t* source, int32_t size, uint8_t*) override
    {
        m_handed->assign(source, source + size);
        return kEngineOk;
    }

private:
    std::vector<uint8_t>* m_handed;
};

} // namespace

// The versions tree starts at offset versionsIfd, so exactly that many bytes lie before it and
// must be handed on. A file without versions has offset 0 there, and its whole length is expected
// instead.
TEST_F(RawImageFileTest, RewriteHandsOnOnlyTheBytesBeforeTheVersionsTree)
{
    xpfixtures::RawFileOptions o;
    o.format = xpfixtures::RawFormat::Qm2;
    o.modelCode = 1;
    for (const bool withVersions : {true, false}) {
        SCOPED_TRACE(withVersions ? "versions" : "none");
        o.versions.clear();
        if (withVersions)
            o.versions.resize(2);
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
        ASSERT_TRUE(raw.error.empty()) << raw.error;
        ASSERT_EQ(raw.layout.versionsIfd != 0, withVersions);
        const XpString path = write(withVersions ? "v.qm2" : "n.qm2", raw);

        std::vector<uint8_t> handed;
        FileWithParser recording([&handed] { return std::make_unique<RecordingParser>(&handed); });
        recording.setAbortMarkerPath(temp.Path("abort"));
        ASSERT_EQ(recording.open(path, false), kEngineOk);
        // The input works on a copy, so raw.bytes stays the untouched reference for the comparison
        // below.
        std::vector<uint8_t> bytes = raw.bytes;
        XpMemoryFile input(bytes.data(), bytes.size(), false);
        XpMemoryFile output;
        ASSERT_EQ(recording.rewriteTo(output, input), kEngineOk);
        const size_t expected = withVersions ? raw.layout.versionsIfd : raw.bytes.size();
        // Must stop the test on a mismatch: std::equal reads as many bytes from raw.bytes as were
        // handed on, and a longer result would run past its end.
        ASSERT_EQ(handed.size(), expected);
        EXPECT_TRUE(std::equal(handed.begin(), handed.end(), raw.bytes.begin()));
    }
}

// The embedded JPEG preview is handed out during the open, on a thread of
// its own beside the parse and the decoding of the samples, and the open
// returns only once the handler is done: in every container, exactly the
// bytes the file holds; a file without one hands out nothing, and a handler
// that throws costs the open nothing.
TEST_F(RawImageFileTest, TheEmbeddedPreviewIsHandedOutBesideTheDecodingOfTheSamples)
{
    struct Case {
        xpfixtures::RawFormat format;
        int32_t model;
        const char* name;
    };
    for (const Case& c : {Case{xpfixtures::RawFormat::Qm2, 1, "p.QM2"}, Case{xpfixtures::RawFormat::Vzk, 258, "p.VZK"},
                          Case{xpfixtures::RawFormat::Qmt, 2, "p.QMT"}}) {
        SCOPED_TRACE(c.name);
        xpfixtures::RawFileOptions o;
        o.format = c.format;
        o.modelCode = c.model;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
        ASSERT_GT(raw.layout.previewLength, 0u);
        std::vector<uint8_t> handed;
        int32_t calls = 0;
        std::thread::id handedOn;
        std::atomic<bool> returned{false};
        // The handler writes to variables of this loop pass by reference, so each pass must
        // install its own handler before it opens a file. The flag is set last: once it is true,
        // the copy of the bytes is complete.
        file.setEmbeddedPreviewHandler([&](const uint8_t* jpeg, size_t size) {
            ++calls;
            handedOn = std::this_thread::get_id();
            handed.assign(jpeg, jpeg + size);
            returned.store(true);
        });
        ASSERT_EQ(file.open(write(c.name, raw), false), kEngineOk);
        EXPECT_TRUE(returned.load()) << "the open ended before the handler";
        EXPECT_EQ(calls, 1);
        // An id that was never set would also differ from this thread's, so this check means
        // something only together with the call count above.
        EXPECT_NE(handedOn, std::this_thread::get_id());
        const auto start = raw.bytes.begin() + raw.layout.preview;
        EXPECT_EQ(handed, std::vector<uint8_t>(start, start + raw.layout.previewLength));
        ASSERT_GE(handed.size(), 2u);
        // FF D8 is the marker that starts a JPEG stream.
        EXPECT_EQ(handed[0], 0xFF);
        EXPECT_EQ(handed[1], 0xD8);

        // The exception is raised inside the handler and must end there, neither reaching the
        // caller of open() nor changing its result.
        file.setEmbeddedPreviewHandler([](const uint8_t*, size_t) { throw std::runtime_error("unreadable preview"); });
        EXPECT_EQ(file.open(write(std::string("throws-") + c.name, raw), false), kEngineOk);

        file.setEmbeddedPreviewHandler([&](const uint8_t*, size_t) { ++calls; });
        o.previewWidth = o.previewHeight = 0;
        // The first open of this pass left the count at 1.
        calls = 0;
        ASSERT_EQ(file.open(write(std::string("none-") + c.name, xpfixtures::WriteRawFile(o)), false), kEngineOk);
        EXPECT_EQ(calls, 0);
    }
}

// An open that fails once the tags are read still waits for the handler,
// whose bytes belong to the open.
TEST_F(RawImageFileTest, AFailingOpenWaitsForThePreviewHandler)
{
    // One kind ends within the samples and the other names a model the parser refuses, so the open
    // fails for two different reasons after the preview has been found.
    for (const xpfixtures::Hostile kind :
         {xpfixtures::Hostile::TruncatedInSamples, xpfixtures::Hostile::UnsupportedModel}) {
        xpfixtures::RawFileOptions o;
        o.format = xpfixtures::RawFormat::Vzk;
        o.modelCode = 258;
        const xpfixtures::RawFile damaged = xpfixtures::MakeHostileRawFile(kind, o);
        int32_t calls = 0;
        std::atomic<int32_t> done{0};
        std::vector<uint8_t> handed;
        file.setEmbeddedPreviewHandler([&](const uint8_t* jpeg, size_t size) {
            // Counted on entry, while done is raised after the copy. Equal numbers once open()
            // returns mean that no handler is still running, and a count of 1 shows that the
            // preview was handed out although the open failed.
            ++calls;
            handed.assign(jpeg, jpeg + size);
            done.fetch_add(1);
        });
        EXPECT_NE(file.open(write("damaged.VZK", damaged), false), kEngineOk);
        EXPECT_EQ(done.load(), calls);
        EXPECT_EQ(calls, 1);
    }
}

namespace {

// A parser that notes, for each open, whether the image handed to it held
// only zeros where the file's sample strip lies.
class StripWatchingParser : public Parser {
public:
    // The layout must be that of the very file to be opened, since the strip's range is used
    // without being compared with the image size. The end is exclusive.
    StripWatchingParser(const xpfixtures::RawFile& raw, std::vector<bool>* stripZero)
        : m_begin(raw.layout.strip), m_end(raw.layout.strip + raw.layout.stripBytes), m_stripZero(stripZero)
    {
    }

    int32_t open(const uint8_t* image, int32_t size, int32_t type, int32_t flag) override
    {
        // Looks at the strip before the base class parses, because the question is what the parser
        // was given. One entry is added per call, so the vector also tells how often the file was
        // parsed.
        m_stripZero->push_back(std::all_of(image + m_begin, image + m_end, [](uint8_t b) { return b == 0; }));
        return Parser::open(image, size, type, flag);
    }

private:
    size_t m_begin;
    size_t m_end;
    std::vector<bool>* m_stripZero;
};

} // namespace

// A large sample strip is not read with the rest of the file: the threads
// that decode it read it into the raw plane, which holds the samples of
// every coding. A parse that refuses the file without decoding runs again
// on the whole file and answers what the file's bytes give.
TEST_F(RawImageFileTest, ALargeSampleStripIsReadWhereItIsDecoded)
{
    struct Case {
        xpfixtures::RawFormat format;
        xpfixtures::RawEncoding encoding;
        uint32_t width;
        // Whether the strip should still be zeros when the parser sees the image. A plain strip of
        // 1200 x 900 samples takes 2,160,000 bytes and is left for the decoding; one of 400 x 300
        // takes 240,000 and is read with the rest.
        bool deferred;
        const char* name;
    };
    using xpfixtures::RawEncoding;
    using xpfixtures::RawFormat;
    for (const Case& c : {Case{RawFormat::Vzk, RawEncoding::Plain16, 1200, true, "plain.VZK"},
                          Case{RawFormat::Qm2, RawEncoding::Plain16, 1200, true, "plain.QM2"},
                          Case{RawFormat::Vzk, RawEncoding::Packed12, 1200, true, "packed.VZK"},
                          Case{RawFormat::Vzk, RawEncoding::Blocks, 1200, true, "blocks.VZK"},
                          Case{RawFormat::Vzk, RawEncoding::Plain16, 400, false, "small.VZK"}}) {
        SCOPED_TRACE(c.name);
        xpfixtures::RawFileOptions o;
        o.format = c.format;
        o.modelCode = c.format == RawFormat::Vzk ? 258 : 1;
        o.encoding = c.encoding;
        o.width = c.width;
        o.height = c.width * 3 / 4;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
        ASSERT_TRUE(raw.error.empty()) << raw.error;
        std::vector<bool> stripZero;
        FileWithParser watched([&] { return std::make_unique<StripWatchingParser>(raw, &stripZero); });
        ASSERT_EQ(watched.open(write(c.name, raw), false), kEngineOk);
        // The list has one element, so this also requires a single parse.
        EXPECT_EQ(stripZero, std::vector<bool>{c.deferred});
        const PlaneBuffer* plane = watched.parser()->rawPlane();
        ASSERT_NE(plane, nullptr);
        // One flag ends both loops at the first difference. A check per pixel could print up to
        // 1,080,000 failures for one wrong plane.
        bool same = true;
        for (uint32_t y = 0; y < raw.height && same; ++y)
            for (uint32_t x = 0; x < raw.width && same; ++x)
                same = uint16_t(*plane->pixel(int32_t(x), int32_t(y))) == raw.decoded[y * raw.width + x];
        EXPECT_TRUE(same);
    }

    xpfixtures::RawFileOptions o;
    o.format = xpfixtures::RawFormat::Vzk;
    o.modelCode = 258;
    o.width = 1200;
    o.height = 900;
    const xpfixtures::RawFile refused = xpfixtures::MakeHostileRawFile(xpfixtures::Hostile::UnsupportedModel, o);
    // A plain parser given the complete bytes supplies the reference answer, so the test does not
    // fix a particular error code.
    Parser inMemory;
    const int32_t expected =
        inMemory.open(refused.bytes.data(), int32_t(refused.bytes.size()), kFormatVzk, RawImageFile::kSettingsFromCamera);
    ASSERT_NE(expected, kEngineOk);
    std::vector<bool> stripZero;
    FileWithParser watched([&] { return std::make_unique<StripWatchingParser>(refused, &stripZero); });
    // The same settings choice as in the reference parse, so both answers come from like
    // conditions.
    watched.setOpenOptions(RawImageFile::kSettingsFromCamera, false);
    EXPECT_EQ(watched.open(write("refused.VZK", refused), false), expected);
    // The first parse saw zeros in the strip and was refused; the second saw the real samples. Its
    // answer is the one returned.
    EXPECT_EQ(stripZero, (std::vector<bool>{true, false}));
}

} // namespace raw_image_file_test
