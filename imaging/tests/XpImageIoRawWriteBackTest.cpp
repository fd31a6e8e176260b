/*
 * Exercises writing versions, development settings and previews back into RAW files, with a
 * scripted engine in place of the real one. The fixture installs that engine for the length of a
 * test, and the file objects it creates share one EngineScript: they take their answers from it
 * and note there what they were asked. A test arranges the script, lays small generated files in a
 * temporary directory, calls the image I/O object, then compares the result code, the script's
 * notes, the directory entries and the bytes on disk. The result mapping and the byte range
 * collector are tested directly, without the engine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpMemoryFile.h"
#include "fixtures/RawFixtures.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/XpTempDir.h"
#include "imaging/XpDevelopmentParameters.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpRawEngine.h"
#include "imaging/XpTiffInPlace.h"
#include "imaging/XpTiffTagManager.h"

namespace xp_image_io_raw_write_back_test {

using xpfixtures::TiffBuilder;

namespace {

using Bytes = std::vector<uint8_t>;

// A flat BGRA pixmap of one grey level.
std::unique_ptr<XpPixmapBgra> flatPixmap(int32_t w, int32_t h, uint8_t level)
{
    auto pixmap = std::make_unique<XpPixmapBgra>();
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a pointer. A failed allocation is reported, but the helper runs on.
    EXPECT_EQ(pixmap->Allocate(w, h), XP_OK);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            auto& p = pixmap->GetPixelRow(y)[x];
            p.blue = p.green = p.red = level;
            p.alpha = 255;
        }
    return pixmap;
}

// Seeded noise: a picture whose JPEG stays large at every quality.
std::unique_ptr<XpPixmapBgra> noisePixmap(int32_t w, int32_t h)
{
    auto pixmap = std::make_unique<XpPixmapBgra>();
    EXPECT_EQ(pixmap->Allocate(w, h), XP_OK);
    // The fixed seed gives the same picture on each run, so the JPEG sizes that the preview test
    // depends on do not vary between runs.
    uint32_t state = 12345;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // A linear congruential step. The unsigned arithmetic wraps modulo 2^32 by definition,
            // so overflow is part of the sequence.
            state = state * 1664525u + 1013904223u;
            auto& p = pixmap->GetPixelRow(y)[x];
            // The channels come from the upper three bytes. The low bits of such a generator
            // repeat quickly (bit 0 simply alternates here), and a regular pattern would compress
            // better than noise should.
            p.blue = uint8_t(state >> 24);
            p.green = uint8_t(state >> 16);
            p.red = uint8_t(state >> 8);
            p.alpha = 255;
        }
    }
    return pixmap;
}

// Encodes into memory just to measure the result. The preview test uses it to prove that its
// picture really is too large for one slot and small enough for the other.
uint64_t jpegSize(const XpPixmapBgra& pixmap, int32_t quality)
{
    XpMemoryFile out;
    EXPECT_EQ(xpEncodeJpeg(pixmap, out, quality), XP_OK);
    return uint64_t(out.GetSize());
}

// The engine interface hands previews over as owned pointers, so the script's picture is copied
// for each request and stays available for the next one. Rows are copied one by one, 4 bytes per
// BGRA pixel, which assumes nothing about how rows follow each other in memory.
std::unique_ptr<XpPixmapBgra> clonePixmap(const XpPixmapBgra& pixmap)
{
    auto copy = std::make_unique<XpPixmapBgra>();
    EXPECT_EQ(copy->Allocate(pixmap.GetWidth(), pixmap.GetHeight()), XP_OK);
    for (int32_t y = 0; y < pixmap.GetHeight(); ++y)
        std::memcpy(copy->GetPixelRow(y), pixmap.GetPixelRow(y), size_t(pixmap.GetWidth()) * 4);
    return copy;
}

// What the stand-in engine is told and answers.
struct EngineScript {
    int32_t openCode = 0;          // every Open of the source
    int32_t temporaryOpenCode = 0; // every Open of anything else
    int32_t saveCode = 0;
    int32_t writeVersionsCode = 0;
    // Reported by LastFileError. The codes 6 and 7 just say that file access failed; this value
    // supplies the precise reason when the codes are mapped for writing.
    XpResult fileError = XP_OK;
    // Serves twice: as the settings of the opened file and as the current version's settings that
    // GetCurrentVersion reads out of a list.
    UserAdjuster asShot;
    std::vector<int32_t> colorModes{0, 1, 5};
    std::vector<ToneCurveRecord> curves;
    std::unique_ptr<XpPixmapBgra> preview;   // the current version's
    int32_t storedVersions = 0;              // ReadVersionPreview's count

    // Seen.
    XpString source;
    // Paths in the order of the Open calls, failed ones included, so an empty list proves that a
    // check refused the request before the engine was involved.
    std::vector<XpString> opened;
    std::vector<XpString> savedTo;
    bool adjusterSet = false;
    UserAdjuster adjuster;
    // SetToneCurves copies kCurveRecords entries in here, so the array must not be shorter than
    // that constant.
    ToneCurveRecord records[4];
    bool versionsImported = false;
    // Starts at a value no test expects, so an ImportVersions call that did not happen cannot pass
    // for one with index 0.
    int32_t importedIndex = -2;
    bool currentReplaced = false;
    bool versionsAppended = false;
    bool versionsWritten = false;
};

// Plays one opened RAW file. It keeps no state of its own: answers and notes live in the script it
// refers to, which must outlive it, and several of these objects add to the same notes.
class StandInFile final : public XpRawEngineFile {
public:
    explicit StandInFile(EngineScript& script) : m_script(script) {}
    int32_t Open(const XpString& path, bool) override
    {
        m_script.opened.push_back(path);
        // The exact path decides which answer applies. This lets a test open the source
        // successfully and still fail the later reopening of the temporary file.
        return path == m_script.source ? m_script.openCode : m_script.temporaryOpenCode;
    }
    void Close() override {}
    XpResult LastFileError() const override { return m_script.fileError; }
    // What lies at the name the stand-in was opened with.
    bool OpenedIdentity(XpFileIdentity& identity) const override
    {
        return !m_script.opened.empty() && XpFileOperation::GetFileIdentity(m_script.opened.back(), &identity);
    }
    void SetAdjuster(const UserAdjuster& adjuster) override
    {
        m_script.adjusterSet = true;
        m_script.adjuster = adjuster;
    }
    int32_t SetToneCurves(const ToneCurveRecord records[kCurveRecords]) override
    {
        std::copy(records, records + kCurveRecords, m_script.records);
        return kCurveRecords;
    }
    void SetHandlerValue(int32_t) override {}
    // The rewrite is a plain copy.
    int32_t SaveTo(XpAbstractFile& output, XpAbstractFile& from) override
    {
        // Noted before the scripted failure is returned, so an attempt that fails still shows
        // which temporary name was chosen.
        m_script.savedTo.push_back(output.GetPath());
        if (m_script.saveCode != 0)
            return m_script.saveCode;
        // Carries the whole source over in one block, so the output is a real TIFF file whose tags
        // the code under test can go on to edit. A seek, read or write that fails gives 7, one of
        // the codes whose cause is looked up in LastFileError.
        std::string bytes(size_t(from.GetSize()), '\0');
        uint64_t moved = 0;
        if (from.Seek(0, XP_SEEK_BEGIN) != XP_OK || from.Read(bytes.data(), bytes.size(), &moved) != XP_OK ||
            output.Write(bytes.data(), bytes.size(), &moved) != XP_OK)
            return 7;
        return 0;
    }
    UserAdjuster AsShotAdjuster() const override { return m_script.asShot; }
    std::vector<int32_t> ColorModes() const override { return m_script.colorModes; }
    std::vector<ToneCurveRecord> ToneCurves() const override { return m_script.curves; }
    int32_t ImportVersions(const RawVersionList*, int32_t currentIndex) override
    {
        // The list pointer is ignored, as the tests pass a reference with no real list behind it.
        // Just the call and its index are noted.
        m_script.versionsImported = true;
        m_script.importedIndex = currentIndex;
        return 0;
    }
    int32_t AppendVersions(const RawVersionList&) override
    {
        m_script.versionsAppended = true;
        return 0;
    }
    int32_t SetCurrentVersionSettings(const UserAdjuster&, const ToneCurveRecord*) override
    {
        m_script.currentReplaced = true;
        return 0;
    }
    int32_t WriteVersions(XpAbstractFile&, XpImageIoProgressCallback*, int32_t, int32_t) override
    {
        m_script.versionsWritten = true;
        return m_script.writeVersionsCode;
    }
    std::unique_ptr<XpPixmapBgra> CurrentVersionPreview() override
    {
        return m_script.preview ? clonePixmap(*m_script.preview) : nullptr;
    }

private:
    EngineScript& m_script;
};

// The engine installed by the fixture. It owns the script, and the files it creates hold a
// reference to that script, so they must be gone before the engine is.
class StandInEngine final : public XpRawEngine {
public:
    // Decoding a RAW picture is not scripted, so a call that strays into it fails with a file code
    // instead of appearing to work.
    int32_t OpenRawFile(RawImageFile*, const XpString&) override { return 6; }
    std::unique_ptr<XpRawEngineFile> CreateFile() override { return std::make_unique<StandInFile>(script); }
    bool GetCurrentVersion(const RawVersionList&, UserAdjuster& adjuster, XpToneCurve*, int32_t& index) override
    {
        adjuster = script.asShot;
        // Differs from the rotation arguments 0 and 1 that the tests pass and from the 0 stored in
        // the generated files. Finding 3 in importedIndex therefore proves that the index came
        // from the list.
        index = 3;
        return true;
    }
    int32_t ReadVersionPreview(const XpString&, int32_t index, int32_t& count,
                               std::unique_ptr<XpPixmapBgra>& preview) override
    {
        count = script.storedVersions;
        // An index outside 0 to count - 1 yields no picture, yet the call itself succeeds. The
        // caller has to compare the index with count: with 2 versions, index 1 gives a picture and
        // index 2 gives null.
        preview = script.preview && index >= 0 && index < count ? clonePixmap(*script.preview) : nullptr;
        return 0;
    }
    EngineScript script;
};

// Answers `cancelAt`'s percent with `answer`, every other one with 0.
struct Recorder : XpImageIoProgressCallback {
    int32_t Progress(int32_t percent) override
    {
        // The percent is noted before the answer is chosen, so a cancelled run also shows the step
        // at which it stopped.
        seen.push_back(percent);
        return percent == cancelAt ? answer : 0;
    }
    // Matches none of the percents reported in these tests, so by default a run is not cancelled.
    int32_t cancelAt = -1;
    int32_t answer = 0;
    std::vector<int32_t> seen;
};

// The versions list handed over: the stand-in engine never looks inside.
const RawVersionList& someVersions()
{
    // Static, so the address stays valid after the function returns. It serves as a non-null
    // reference to hand through and must not be read as a list, because there is just an int
    // behind it.
    static const int anchor = 0;
    return *reinterpret_cast<const RawVersionList*>(&anchor);
}

// Place of an embedded JPEG in a file. The length is the room reserved for it, so the picture
// itself may end earlier. Both values stay 0 when the directory that should name the slot is
// missing.
struct Slot {
    uint32_t offset = 0;
    uint32_t length = 0;
};

// Parses the file bytes afresh and takes the TIFF tags 513 and 514, the offset and length of a
// JPEG. In the files built here IFD 0 names the large preview and IFD 1 the thumbnail.
Slot slotOf(const Bytes& bytes, uint32_t ifd)
{
    XpMemoryFile stream(const_cast<uint8_t*>(bytes.data()), bytes.size(), false);
    XpTiffTagManager tags;
    EXPECT_TRUE(tags.Load(stream, XP_TIFF_READ_MAKER_NOTE_IF_HEADER));
    const XpTiffTagIFD* found = tags.IfdAt(ifd);
    return found ? Slot{found->FindLong(513), found->FindLong(514)} : Slot{};
}

// Decodes from the place the tags name, not from where a test assumes the picture to be. A result
// therefore shows that the written tags and the written bytes agree.
std::unique_ptr<XpPixmapBgra> decodeAt(const Bytes& bytes, Slot slot)
{
    XpMemoryFile stream(const_cast<uint8_t*>(bytes.data()), bytes.size(), false);
    XpImageIoJpeg jpeg;
    return jpeg.ReadEmbeddedImage(stream, slot.offset, slot.length, 1);
}

// Common ground of the tests that need an engine. GoogleTest builds a new fixture object for each
// test, so the script starts out fresh each time.
class XpRawWriteBack : public xpfixtures::XpTempDirTest {
protected:
    void SetUp() override { previous = xpSetRawEngine(&engine); }
    // The engine is a member of the fixture and is destroyed with it. Without putting the previous
    // one back, the global setting would point at a destroyed object.
    void TearDown() override { xpSetRawEngine(previous); }

    // A .QM2 file of an sRGB shot, its interoperability index "R98" as a
    // camera writes it.
    XpString MakeQm2(const std::string& name)
    {
        xpfixtures::RawTagLayout layout;
        layout.format = xpfixtures::RawFormat::Qm2;
        layout.width = 640;
        layout.height = 480;
        layout.currentVersion = 0;
        layout.interopIndex = "R98";
        const XpString path = WriteBytes(name, xpfixtures::BuildRawFile(layout));
        // Makes this path the one that openCode applies to. Replacing the script clears it, so a
        // test that resets the script has to do so before it calls this helper.
        engine.script.source = path;
        return path;
    }
    Bytes Load(const std::string& name) const
    {
        const std::string s = Read(name);
        return Bytes(s.begin(), s.end());
    }

    StandInEngine engine;
    XpRawEngine* previous = nullptr;
    XpImageIoQMT_RAW io;
};

} // namespace

// --- Checks before writing, the temporary file and the replacement -------------------------

TEST_F(XpRawWriteBack, ChangedCaptureDateOrFileLeavesEverythingAlone)
{
    const XpString source = MakeQm2("a.QM2");
    // Three recognisable bytes stand for an existing target; a write that got too far would change
    // them.
    const XpString destination = WriteBytes("b.VZK", Bytes{1, 2, 3});
    XpFileIdentity read;
    ASSERT_TRUE(XpFileOperation::GetFileIdentity(source, &read));
    XpFileIdentity another = read;
    // One changed field is enough for a different identity. The capture date given with it is the
    // right one, so this case can be refused by the identity check alone.
    ++another.node;
    struct Case {
        const char* what;
        const char* date;
        const XpFileIdentity* identity;
    };
    for (const Case& c : {Case{"another date", "2024:05:06 07:08:10", nullptr},
                          Case{"another file of the same date", "2024:05:06 07:08:09", &another}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(io.WriteVersions(source, destination, someVersions(), 0, c.date, nullptr, c.identity),
                  XP_E_FILE_CREATE_FAILED);
        EXPECT_EQ(Load("b.VZK"), (Bytes{1, 2, 3}));
        EXPECT_EQ(EntryNames(), (std::vector<std::string>{"a.QM2", "b.VZK"}));
        // The refusal comes before the engine opens the source, and the directory listing above
        // shows that no temporary file was left either.
        EXPECT_TRUE(engine.script.opened.empty());
    }

    // The matching date and file go through, telling what was put in place.
    XpFileIdentity written;
    // The identity of the written file is returned so that a caller can recognise it later. It has
    // to equal what the file system reports for the destination after the replacement, not the
    // identity of the source or of the earlier target.
    EXPECT_EQ(io.WriteVersions(source, destination, someVersions(), 0, "2024:05:06 07:08:09", nullptr, &read,
                               &written),
              XP_OK);
    EXPECT_EQ(Load("b.VZK").size(), Load("a.QM2").size());
    XpFileIdentity now;
    ASSERT_TRUE(XpFileOperation::GetFileIdentity(destination, &now));
    EXPECT_EQ(written, now);
}

TEST_F(XpRawWriteBack, TemporaryFileSkipsPlantedNamesAndReplacesTheTarget)
{
    const XpString source = MakeQm2("a.QM2");
    // Links someone planted at the first names, and a temporary a killed
    // writer left behind.
    xpfixtures::XpTempDir outside("outside");
    outside.Write("victim", "someone's");
    // Opening such a name for writing would follow the link and overwrite the file outside the
    // directory. The writer has to pass over names that exist.
    std::filesystem::create_symlink(outside.Native("victim"), Native(".vize-writing-0.VZK"));
    std::filesystem::create_symlink(outside.Native("victim"), Native(".vize-writing-1.VZK"));
    Write(".vize-writing-4.VZK", "left behind");
    const XpString destination = Path("b.VZK");
    Recorder progress;
    EXPECT_EQ(io.WriteVersions(source, destination, someVersions(), 1, nullptr, &progress), XP_OK);
    ASSERT_EQ(engine.script.savedTo.size(), 1u);
    // Names 0 and 1 are taken by the links, so 2 is the first free one.
    EXPECT_EQ(engine.script.savedTo[0], Path(".vize-writing-2.VZK"));
    // The engine opens the source, and after the rewrite it opens the temporary file to add the
    // versions. The destination name is not among the opened paths, as it appears through the
    // replacement alone.
    EXPECT_EQ(engine.script.opened, (std::vector<XpString>{source, Path(".vize-writing-2.VZK")}));
    EXPECT_EQ(progress.seen, (std::vector<int32_t>{10, 30, 85, 90, 99}));
    // The leftover number 4 has been cleared away and number 2 has become b.VZK, while both links
    // are still there.
    EXPECT_EQ(EntryNames(),
              (std::vector<std::string>{".vize-writing-0.VZK", ".vize-writing-1.VZK", "a.QM2", "b.VZK"}));
    EXPECT_EQ(outside.Read("victim"), "someone's");
    // The list's current version is current in the file, orientation
    // written (rotation 1 is 8).
    EXPECT_TRUE(engine.script.versionsImported);
    EXPECT_EQ(engine.script.importedIndex, 3);
    EXPECT_TRUE(engine.script.versionsWritten);
    XpFile file;
    ASSERT_EQ(file.OpenPath(destination, XP_FILE_READ, XP_SHARE_READ), XP_OK);
    XpTiffTagManager tags;
    ASSERT_TRUE(tags.Load(file, XP_TIFF_READ_MAKER_NOTE_IF_HEADER));
    EXPECT_EQ(tags.IfdAt(0)->FindShort(274), 8);
}

TEST_F(XpRawWriteBack, EveryFailureKeepsTheDestinationAndRemovesTheTemporaryFile)
{
    struct Case {
        const char* what;
        // Sets up one failure through the script or the progress callback. The lambdas capture
        // nothing, which is what lets them convert to a plain function pointer.
        void (*arrange)(EngineScript&, Recorder&);
        XpResult expected;
    };
    const Case cases[] = {
        {"source cannot be opened", [](EngineScript& s, Recorder&) { s.openCode = 6; }, XP_E_FILE_CREATE_FAILED},
        {"unsupported model", [](EngineScript& s, Recorder&) { s.openCode = 5; }, XP_E_RAW_ENGINE_UNSUPPORTED},
        {"disk full while rewriting",
         [](EngineScript& s, Recorder&) {
             // Code 7 alone does not tell why writing failed. The expected disk-full result can
             // come just from LastFileError.
             s.saveCode = 7;
             s.fileError = XP_E_FILE_DISK_FULL;
         },
         XP_E_FILE_DISK_FULL},
        {"temporary file cannot be reopened", [](EngineScript& s, Recorder&) { s.temporaryOpenCode = 6; },
         XP_E_FILE_FAIL},
        {"versions write fails", [](EngineScript& s, Recorder&) { s.writeVersionsCode = 7; }, XP_E_FILE_FAIL},
        {"no place for the list's versions",
         [](EngineScript& s, Recorder&) { s.writeVersionsCode = XpRawEngineFile::kNoPlaceForVersions; },
         XP_E_FILE_FAIL},
        {"cancelled before the replacement",
         [](EngineScript&, Recorder& p) {
             // The last report before the target is replaced, so cancelling here must still leave
             // the old content. The answer comes back unchanged as the result.
             p.cancelAt = 90;
             p.answer = 0x8115;
         },
         0x8115},
        {"cancelled at the start",
         [](EngineScript&, Recorder& p) {
             p.cancelAt = 10;
             // Here 7 is the callback's own answer and must be returned as it is, not translated
             // the way an engine code 7 would be.
             p.answer = 7;
         },
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: resetting the script clears the source path, MakeQm2 sets it again,
        // and the case is arranged last so that the reset does not wipe it.
        engine.script = EngineScript();
        const XpString source = MakeQm2("a.QM2");
        const XpString destination = WriteBytes("b.VZK", Bytes{9, 8, 7});
        Recorder progress;
        c.arrange(engine.script, progress);
        EXPECT_EQ(io.WriteVersions(source, destination, someVersions(), 0, nullptr, &progress), c.expected);
        EXPECT_EQ(Load("b.VZK"), (Bytes{9, 8, 7}));
        EXPECT_EQ(EntryNames(), (std::vector<std::string>{"a.QM2", "b.VZK"}));
    }
}

TEST_F(XpRawWriteBack, PathChecksComeFirst)
{
    const XpString source = MakeQm2("a.QM2");
    EXPECT_EQ(io.WriteVersions(Path("none.QM2"), Path("b.VZK"), someVersions(), 0, nullptr, nullptr),
              XP_E_FILE_NOT_FOUND);
    // The target is an existing file marked read-only, and it is refused although the source is in
    // order.
    const XpString locked = WriteBytes("locked.VZK", Bytes{1});
    ASSERT_EQ(XpFileOperation::SetReadOnly(locked, true), XP_OK);
    EXPECT_EQ(io.WriteVersions(source, locked, someVersions(), 0, nullptr, nullptr), XP_E_FILE_ACCESS);
    EXPECT_TRUE(engine.script.opened.empty());

    // The engine writes .VZK files: a path of another RAW format would get
    // content it cannot open.
    const Bytes original = Load("a.QM2");
    // The destination's extension decides, even when source and destination are the same file and
    // the format would therefore not change.
    EXPECT_EQ(io.WriteVersions(source, source, someVersions(), 0, nullptr, nullptr), XP_E_FORMAT_UNSUPPORTED);
    EXPECT_EQ(io.WriteVersions(source, Path("c.qmt"), someVersions(), 0, nullptr, nullptr),
              XP_E_FORMAT_UNSUPPORTED);
    EXPECT_EQ(Load("a.QM2"), original);
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"a.QM2", "locked.VZK"}));

    // Only files the maker's converter must turn first are written in place.
    const Bytes before = Load("a.QM2");
    XpDevelopmentParameters parameters;
    EXPECT_EQ(io.WriteDevelopmentParametersInPlace(source, parameters), XP_E_FORMAT_UNSUPPORTED);
    EXPECT_EQ(Load("a.QM2"), before);
    EXPECT_TRUE(engine.script.opened.empty());
}

TEST(XpRawResultMapping, EngineCodesBecomeImageResults)
{
    xpfixtures::XpTempDir temp;
    const XpString here = temp.Path("x.VZK");
    const XpString nowhere = temp.Path("missing/x.VZK");
    struct Case {
        XpString path;
        int32_t code;
        bool writing;
        XpResult fileError;
        XpResult expected;
    };
    // A file error counts when writing with code 6 or 7; the same code 6 while reading gives
    // XP_E_FILE_DATA. A missing directory outweighs the reported error, and "not found" becomes a
    // failed creation when writing. Codes without a meaning of their own, such as 9 and -1, end as
    // XP_E_IMAGE_DATA.
    const Case cases[] = {
        {here, 0, true, XP_OK, 0x1234},
        {here, 3, true, XP_OK, XP_E_OUT_OF_MEMORY},
        {here, 4, false, XP_OK, XP_E_NOT_THIS_FORMAT},
        {here, 5, true, XP_OK, XP_E_RAW_ENGINE_UNSUPPORTED},
        {here, 6, true, XP_E_FILE_ACCESS, XP_E_FILE_ACCESS},
        {nowhere, 7, true, XP_E_FILE_ACCESS, XP_E_FILE_CREATE_FAILED},
        {here, 7, true, XP_E_FILE_DISK_FULL, XP_E_FILE_DISK_FULL},
        {here, 6, true, XP_E_FILE_NOT_FOUND, XP_E_FILE_CREATE_FAILED},
        {here, 6, false, XP_E_FILE_ACCESS, XP_E_FILE_DATA},
        {here, 9, true, XP_OK, XP_E_IMAGE_DATA},
        {here, -1, false, XP_OK, XP_E_IMAGE_DATA},
    };
    for (const Case& c : cases) {
        // An arbitrary mark. Code 0 must leave the caller's result alone, so the first case
        // expects to find the mark again.
        XpResult result = 0x1234;
        xpMapRawResult(c.path, result, c.code, c.writing, c.fileError);
        EXPECT_EQ(result, c.expected) << "code " << c.code;
    }
}

// --- Curves and settings handed to the engine ------------------------------------------------

TEST_F(XpRawWriteBack, ParametersBecomeTheEngineSettingsAndCurveRecords)
{
    const XpString source = MakeQm2("a.VZK");
    XpDevelopmentParameters parameters;
    UserAdjuster adjuster;
    adjuster.userExposure = 150;
    parameters.SetAdjuster(adjuster);
    XpToneCurve luminance;
    // Adds a point between the two end points a new curve has, which makes the three points
    // checked below.
    luminance.InsertControlPoint({0.5, 0.25});
    parameters.SetToneCurve(XpDevelopmentParameters::kCurveLuminance, luminance);
    XpToneCurve red;
    // Moves the existing end point instead of adding one, so the red curve keeps two points.
    red.SetControlPoint(1, {1.0, 0.75});
    parameters.SetToneCurve(XpDevelopmentParameters::kCurveRed, red);
    // Settings alone go into a file that has no place for versions.
    engine.script.writeVersionsCode = XpRawEngineFile::kNoPlaceForVersions;
    // Source and destination are the same path: the file is read, rewritten under a temporary name
    // and then replaced by the result.
    ASSERT_EQ(io.WriteDevelopmentParameters(source, source, &parameters, nullptr, false, 0, nullptr, nullptr, false),
              XP_OK);
    EXPECT_TRUE(engine.script.adjusterSet);
    EXPECT_EQ(engine.script.adjuster.userExposure, 150);
    const ToneCurveRecord& master = engine.script.records[0];
    EXPECT_EQ(master.id, 0);
    EXPECT_EQ(master.curveType, 2);
    ASSERT_EQ(master.pointCount, 3);
    // 0.5 x 511 = 255.5 and 0.25 x 511 = 127.75, both truncated.
    EXPECT_EQ(master.points[1].x, 255);
    EXPECT_EQ(master.points[1].y, 127);
    EXPECT_EQ(master.range[2], 511);
    const ToneCurveRecord& redRecord = engine.script.records[1];
    EXPECT_EQ(redRecord.id, 1);
    ASSERT_EQ(redRecord.pointCount, 2);
    // 0.75 x 511 = 383.25, truncated to 383. The range entry checked next follows this lowered end
    // point instead of staying at 511.
    EXPECT_EQ(redRecord.points[1].y, 383);
    EXPECT_EQ(redRecord.range[3], 383);
    // Without a list the file's own versions are kept, the current one takes
    // the parameters.
    EXPECT_TRUE(engine.script.versionsImported);
    // This is the current version MakeQm2 stored in the file, not the 3 that GetCurrentVersion
    // would report for a list.
    EXPECT_EQ(engine.script.importedIndex, 0);
    EXPECT_TRUE(engine.script.currentReplaced);
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"a.VZK"}));
}

TEST_F(XpRawWriteBack, CopiedVersionsAreAppended)
{
    const XpString source = MakeQm2("a.QM2");
    EXPECT_EQ(io.CopyVersions(source, Path("b.VZK"), someVersions(), 0, nullptr, nullptr), XP_OK);
    // Copying adds to the versions a file already has, so it must take the append call and leave
    // the import call alone.
    EXPECT_TRUE(engine.script.versionsAppended);
    EXPECT_FALSE(engine.script.versionsImported);
    EXPECT_TRUE(engine.script.versionsWritten);
}

TEST_F(XpRawWriteBack, ColourSpaceFollowsTheColourMode)
{
    const XpString source = MakeQm2("a.QM2");
    // The second round writes over the b.VZK of the first, again starting from the unchanged
    // source. The reader below lives inside the loop body, so it is gone before the file is
    // replaced.
    for (int32_t mode : {5, 1}) {
        engine.script.asShot.userSelectColorMode = mode;
        ASSERT_EQ(io.WriteVersions(source, Path("b.VZK"), someVersions(), 0, nullptr, nullptr), XP_OK);
        XpFile file;
        ASSERT_EQ(file.OpenPath(Path("b.VZK"), XP_FILE_READ, XP_SHARE_READ), XP_OK);
        XpTiffTagManager tags;
        ASSERT_TRUE(tags.Load(file, XP_TIFF_READ_MAKER_NOTE_IF_HEADER));
        // Tag 40961 is the Exif colour space: 1 means sRGB and 0xFFFF uncalibrated, the value used
        // for Adobe RGB.
        EXPECT_EQ(tags.ExifIfd()->FindShort(40961), mode == 5 ? 0xFFFF : 1);
        // The camera's interoperability index ("R98") is made to agree: an
        // uncalibrated file still saying "R98" would be read as sRGB.
        const XpTiffTagIFD* interop = tags.ExifIfd()->GetSubIfd(40965, 0);
        ASSERT_NE(interop, nullptr);
        EXPECT_EQ(interop->FindAscii(1), XpStringA(mode == 5 ? "R03" : "R98"));
        EXPECT_EQ(tags.IsAdobeRgbMarked(), mode == 5);
    }
}

// --- The embedded preview and thumbnail ------------------------------------------------------

namespace {

// A file with a large-preview slot of 40,000 bytes, an 8,000-byte thumbnail
// slot right behind it, `gap` bytes after the thumbnail, and the private
// data. With stripInGap a raw strip lies inside the gap.
struct SlotFile {
    Bytes bytes;
    Slot large;
    Slot thumb;
    uint32_t strip = 0;
};

// The order of the Put calls fixes the layout: header, large slot, thumbnail slot, gap, then the
// directories with the private data first. The gap is thus bounded by used bytes on both sides,
// and its size alone decides whether a preview fits there.
SlotFile slotFile(uint32_t gap, bool stripInGap)
{
    TiffBuilder b;
    b.Header();
    SlotFile f;
    // Each area has its own fill byte, so a test can tell afterwards whether an area was written
    // to.
    f.large = {b.Put(Bytes(40000, 0xAA)), 40000};
    f.thumb = {b.Put(Bytes(8000, 0xBB)), 8000};
    b.Put(Bytes(gap, 0));
    std::vector<xpfixtures::TiffEntry> raw;
    if (stripInGap) {
        // The strip takes bytes 1000 to 1099 of the gap, so the gap has to be at least 1100 bytes
        // long. Patch overwrites bytes already put and moves nothing.
        f.strip = f.thumb.offset + f.thumb.length + 1000;
        b.Patch(f.strip, Bytes(100, 0xCC));
    }
    // Directories are written from the inside out, because an entry can name an offset only once
    // the thing it points to has been placed.
    const uint32_t privateIfd = b.Ifd({b.Long(0xD000, {0})}, 0, true);
    const uint32_t privateData = b.Ifd({b.Long(0x7200, {0}), b.Long(29249, {privateIfd})});
    const uint32_t ifd1 = b.Ifd({b.Long(513, {f.thumb.offset}), b.Long(514, {f.thumb.length})});
    // With a strip, IFD 0 also leads through tag 330 to a subdirectory giving the strip's offset
    // (273) and byte count (279). Those entries are what marks the 100 bytes as used.
    std::vector<xpfixtures::TiffEntry> e{b.Long(513, {f.large.offset}), b.Long(514, {f.large.length})};
    if (stripInGap)
        e.push_back(b.Long(330, {b.Ifd({b.Long(273, {f.strip}), b.Long(279, {100})})}));
    // The private data tag is of type byte, so the offset of its directory is stored as four
    // encoded bytes.
    e.push_back(b.Byte(50740, b.Encode32(privateData)));
    b.SetIfd0(b.Ifd(e, ifd1));
    f.bytes = b.Bytes();
    return f;
}

} // namespace

TEST_F(XpRawWriteBack, TooSmallPreviewSlotUsesTheFreeAreaBehindTheThumbnail)
{
    // Noise that needs more than 40,000 bytes even at quality 10 but fits
    // 65,536 at some quality.
    engine.script.preview = noisePixmap(720, 540);
    // These two checks guard the premise. If the encoder's sizes changed, the test would stop here
    // instead of passing or failing for another reason.
    ASSERT_GT(jpegSize(*engine.script.preview, 10), 40000u);
    ASSERT_LE(jpegSize(*engine.script.preview, 10), 65536u);
    engine.script.storedVersions = 1;

    const SlotFile roomy = slotFile(70000, false);
    const XpString path = WriteBytes("roomy.QM2", roomy.bytes);
    ASSERT_EQ(io.SetCurrentVersion(path, 0), XP_OK);
    const Bytes after = Load("roomy.QM2");
    const uint32_t area = roomy.thumb.offset + roomy.thumb.length;
    EXPECT_EQ(slotOf(after, 0).offset, area);
    // The slot takes the full 65,536 bytes whatever the size of the JPEG inside it.
    EXPECT_EQ(slotOf(after, 0).length, 65536u);
    // The area was already part of the file, so using it must not make the file grow.
    EXPECT_EQ(after.size(), roomy.bytes.size());
    // FF D8 is the marker every JPEG begins with.
    EXPECT_EQ(after[area], 0xFF);
    EXPECT_EQ(after[area + 1], 0xD8);
    EXPECT_EQ(after[roomy.large.offset], 0xAA);  // the old slot stays as it was
    auto preview = decodeAt(after, slotOf(after, 0));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetWidth(), 720);

    // Without 65,536 bytes before the private data nothing moves.
    const SlotFile tight = slotFile(60000, false);
    const XpString tightPath = WriteBytes("tight.QM2", tight.bytes);
    ASSERT_EQ(io.SetCurrentVersion(tightPath, 0), XP_OK);
    const Bytes tightAfter = Load("tight.QM2");
    EXPECT_EQ(slotOf(tightAfter, 0).offset, tight.large.offset);
    EXPECT_EQ(slotOf(tightAfter, 0).length, 40000u);
    EXPECT_TRUE(std::all_of(tightAfter.begin() + tight.large.offset,
                            tightAfter.begin() + tight.large.offset + 40000, [](uint8_t v) { return v == 0xAA; }));

    // Raw data living in that area is never overwritten: the preview goes
    // to the end of the file instead.
    const SlotFile occupied = slotFile(70000, true);
    const XpString occupiedPath = WriteBytes("occupied.QM2", occupied.bytes);
    ASSERT_EQ(io.SetCurrentVersion(occupiedPath, 0), XP_OK);
    const Bytes moved = Load("occupied.QM2");
    // The new slot starts at an even offset, as TIFF asks for: a file of 101 bytes would get it at
    // 102, one of 100 bytes at 100.
    const uint32_t end = uint32_t(occupied.bytes.size() + (occupied.bytes.size() & 1));
    EXPECT_EQ(slotOf(moved, 0).offset, end);
    EXPECT_EQ(slotOf(moved, 0).length, 65536u);
    EXPECT_EQ(moved.size(), size_t(end) + 65536);
    EXPECT_TRUE(std::all_of(moved.begin() + occupied.strip, moved.begin() + occupied.strip + 100,
                            [](uint8_t v) { return v == 0xCC; }));
    EXPECT_NE(decodeAt(moved, slotOf(moved, 0)), nullptr);
}

TEST_F(XpRawWriteBack, ThumbnailIsTheFittedPreviewBetweenBlackRows)
{
    engine.script.preview = flatPixmap(1616, 1080, 255);
    // Indexes 0 and 1 exist, so 2 is the first one to be refused.
    engine.script.storedVersions = 2;
    xpfixtures::RawTagLayout layout;
    layout.format = xpfixtures::RawFormat::Qm2;
    layout.currentVersion = 0;
    // Slots large enough for both JPEGs of a flat picture.
    layout.preview = Bytes(60000, 0x11);
    layout.thumbnail = Bytes(20000, 0x22);
    const XpString path = WriteBytes("a.QM2", xpfixtures::BuildRawFile(layout));
    const Bytes before = Load("a.QM2");

    // An index past the versions changes nothing.
    EXPECT_EQ(io.SetCurrentVersion(path, 2), XP_E_INVALID_ARG);
    EXPECT_EQ(Load("a.QM2"), before);
    EXPECT_EQ(io.SetCurrentVersion(Path("none.QM2"), 0), XP_E_FILE_NOT_FOUND);

    // The file starts with version 0 as current, so reading back 1 proves that the stored index
    // was really changed.
    ASSERT_EQ(io.SetCurrentVersion(path, 1), XP_OK);
    uint32_t current = 0;
    ASSERT_EQ(xpReadCurrentVersionIndex(path, current), XP_OK);
    EXPECT_EQ(current, 1u);
    const Bytes after = Load("a.QM2");
    // Both pictures fitted into the slots they already had, so nothing was moved or appended.
    EXPECT_EQ(after.size(), before.size());
    auto thumbnail = decodeAt(after, slotOf(after, 1));
    ASSERT_NE(thumbnail, nullptr);
    ASSERT_EQ(thumbnail->GetWidth(), 160);
    ASSERT_EQ(thumbnail->GetHeight(), 120);
    // 1616 x 1080 fits 160 x 106, on rows 7 to 112; JPEG blurs the edges a
    // little, so the rows next to them are left out.
    for (int32_t y : {0, 5, 114, 119})
        EXPECT_LT(thumbnail->GetPixelRow(y)[80].green, 16) << "row " << y;
    // 1080 x 160 / 1616 is 106.9, truncated to 106. Of the 14 rows left over, 7 lie above and 7
    // below, so the picture ends on row 7 + 106 - 1 = 112. The rows tested here keep two rows away
    // from either edge.
    for (int32_t y : {9, 60, 110})
        EXPECT_GT(thumbnail->GetPixelRow(y)[80].green, 240) << "row " << y;
    auto preview = decodeAt(after, slotOf(after, 0));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetWidth(), 1616);
}

// --- The clipboard ---------------------------------------------------------------------------

TEST_F(XpRawWriteBack, AsShotSettingsGoToTheClipboard)
{
    const XpString path = MakeQm2("a.QM2");
    const int32_t format = XpDevelopmentParameters::ClipboardFormat();
    engine.script.openCode = 6;
    // Reading maps code 6 to XP_E_FILE_DATA, unlike writing, where the same code stands for a
    // failed creation.
    EXPECT_EQ(io.CopyDevelopmentParametersToClipboard(path, format), XP_E_FILE_DATA);

    engine.script.openCode = 0;
    engine.script.asShot.userExposure = -300;
    engine.script.asShot.userSelectColorMode = 5;
    ToneCurveRecord master;
    master.curveType = 2;
    master.pointCount = 3;
    master.points[0] = {0, 0};
    // Coordinates run from 0 to 511, and 255 to 300 bends the curve, so it cannot be confused with
    // the identity.
    master.points[1] = {255, 300};
    master.points[2] = {511, 511};
    master.range[2] = 511;
    master.range[3] = 511;
    ToneCurveRecord unused;  // kind -1: left alone
    engine.script.curves = {master, unused};
    ASSERT_EQ(io.CopyDevelopmentParametersToClipboard(path, format), XP_OK);
    // A fresh object loads the settings, so the values checked must have travelled through the
    // clipboard.
    XpDevelopmentParameters pasted;
    ASSERT_EQ(pasted.LoadFromClipboard(format), XP_OK);
    EXPECT_EQ(pasted.GetAdjuster()->userExposure, -300);
    EXPECT_EQ(pasted.GetColorMode(), 5);
    EXPECT_EQ(pasted.GetToneCurve(XpDevelopmentParameters::kCurveLuminance)->ControlPointCount(), 3);
    // The engine supplied no usable red curve, and red must then stay a straight line instead of
    // taking over the master curve.
    EXPECT_TRUE(pasted.GetToneCurve(XpDevelopmentParameters::kCurveRed)->IsIdentity());
}

// --- The byte ranges a file refers to ---------------------------------------------------------

TEST(XpReferencedRanges, StripsPreviewsValuesAndPrivateDataAreTaken)
{
    const SlotFile f = slotFile(70000, true);
    XpMemoryFile stream(const_cast<uint8_t*>(f.bytes.data()), f.bytes.size(), false);
    std::vector<XpByteRange> used;
    ASSERT_EQ(xpCollectReferencedRanges(stream, 0, used), XP_OK);
    // Ranges are half open: the end offset is the first byte no longer included. The checks below
    // sit right at the borders to catch an error of one byte.
    EXPECT_FALSE(xpIsByteRangeFree(used, 0, 8));                                   // header
    EXPECT_FALSE(xpIsByteRangeFree(used, f.large.offset, f.large.offset + 1));     // preview
    EXPECT_FALSE(xpIsByteRangeFree(used, f.thumb.offset + 7999, f.thumb.offset + 8000));
    // Just the first of these bytes belongs to the strip, and a single shared byte is enough to
    // make a range count as used.
    EXPECT_FALSE(xpIsByteRangeFree(used, f.strip + 99, f.strip + 200));            // raw strip
    EXPECT_TRUE(xpIsByteRangeFree(used, f.thumb.offset + 8000, f.strip));
    // The gap reaches 68,900 bytes past the strip's end, so this range stays clear of the private
    // data.
    EXPECT_TRUE(xpIsByteRangeFree(used, f.strip + 100, f.strip + 60000));
    EXPECT_FALSE(xpIsByteRangeFree(used, f.bytes.size() - 1, f.bytes.size()));     // private data to the end

    // A header alone, and a chain that loops, end cleanly.
    const Bytes broken{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x11, 1, 4, 0, 1, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0};
    XpMemoryFile loop(const_cast<uint8_t*>(broken.data()), broken.size(), false);
    used.clear();
    EXPECT_EQ(xpCollectReferencedRanges(loop, 0, used), XP_OK);
    // Data without a TIFF signature is refused as another format, whereas the looping chain above
    // still counts as a TIFF file and gives XP_OK.
    const Bytes junk{'X', 'X', 0, 0};
    XpMemoryFile none(const_cast<uint8_t*>(junk.data()), junk.size(), false);
    EXPECT_EQ(xpCollectReferencedRanges(none, 0, used), XP_E_NOT_THIS_FORMAT);
}

} // namespace xp_image_io_raw_write_back_test
