/*
 * Checks the RAW reader against container files built for each case: length check and repair,
 * hand-over to an engine, sizes, thumbnails, previews, tags and ratings, orientation and the
 * conversion test. A test fills a RawTagLayout, Make turns it into bytes and stores them under a
 * name in a temporary folder, and the reader is then given the path. Name and contents are chosen
 * separately, because some rules go by the extension and others by the tags. The installed engine
 * is shared by the whole program, so the test that sets one also takes it out again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpMemoryFile.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/RawFixtures.h"
#include "fixtures/XpTempDir.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpTiffTagManager.h"

namespace xp_image_io_raw_test {

using xpfixtures::BuildRawFile;
using xpfixtures::RawTagLayout;
using xpfixtures::RawFormat;

namespace {

using Bytes = std::vector<uint8_t>;

// A baseline JPEG of w x h whose pixel (x, y) has the grey level shade(x, y),
// its red level raised by `red`.
Bytes encodeJpeg(int32_t w, int32_t h, const std::function<uint8_t(int32_t, int32_t)>& shade, uint8_t red = 0)
{
    XpPixmapBgra pixmap;
    EXPECT_EQ(pixmap.Allocate(w, h), XP_OK);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            auto& p = pixmap.GetPixelRow(y)[x];
            p.red = p.green = p.blue = shade(x, y);
            // The sum is cut to eight bits, so shade plus red has to stay at or below 255; the one
            // caller that raises red uses 60 + 140 = 200.
            p.red = uint8_t(p.red + red);
            p.alpha = 255;
        }
    }
    XpMemoryFile out;
    EXPECT_EQ(xpEncodeJpeg(pixmap, out, 100), XP_OK);
    const auto* data = static_cast<const uint8_t*>(out.GetBuffer());
    return Bytes(data, data + out.GetSize());
}

Bytes flatJpeg(int32_t w, int32_t h, uint8_t level = 128)
{
    return encodeJpeg(w, h, [level](int32_t, int32_t) { return level; });
}

uint8_t grey(const XpPixmapBgra& p, int32_t x, int32_t y)
{
    // Green stands for the grey level because encodeJpeg never raises it; JPEG loss can still move
    // it a little, so callers compare with a margin.
    return p.GetPixelRow(y)[x].green;
}

class XpImageIoRawFiles : public xpfixtures::XpTempDirTest {
protected:
    // Writes the container as `name` and answers its path.
    XpString Make(const std::string& name, const RawTagLayout& layout)
    {
        Store(name, BuildRawFile(layout));
        return Path(name);
    }
    // A .QMT of model "QRX-T6", six bytes short.
    XpString MakeShortQmt(const std::string& name)
    {
        RawTagLayout layout;
        layout.format = RawFormat::Qmt;
        layout.model = "QRX-T6";
        layout.width = 640;
        layout.height = 480;
        layout.thumbnail = flatJpeg(160, 120);
        layout.length = xpfixtures::kQmtLengthT6 - 6;
        return Make(name, layout);
    }
    void Store(const std::string& name, const Bytes& bytes)
    {
        FILE* f = std::fopen(Native(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    Bytes Load(const std::string& name) const
    {
        const std::string s = Read(name);
        return Bytes(s.begin(), s.end());
    }
};

} // namespace

// --- Short .QMT files -----------------------------------------------------------------

TEST_F(XpImageIoRawFiles, ShortQmtFileIsFoundAndRepairedWithConsent)
{
    const XpString path = MakeShortQmt("short.QMT");

    XpImageIoQMT_RAW io;
    EXPECT_EQ(io.CheckQmtLength(path), XP_E_NOT_THIS_FORMAT);
    EXPECT_EQ(io.GetShortfall(), 6u);
    EXPECT_EQ(io.ReadThumbnail(path), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_NOT_THIS_FORMAT);

    // Without consent, or without callbacks, the engine is not asked.
    EXPECT_EQ(io.OpenRawFile(nullptr, path, nullptr, nullptr), XP_RAW_ENGINE_CANNOT_OPEN);
    bool told = false;
    EXPECT_EQ(io.OpenRawFile(
                  nullptr, path, [](const XpString&) { return false; }, [&](const XpString&) { told = true; }),
              XP_RAW_ENGINE_CANNOT_OPEN);
    EXPECT_FALSE(told);
    EXPECT_EQ(XpFileOperation::GetFileSize(path), int64_t(xpfixtures::kQmtLengthT6 - 6));

    // With consent: a copy beside it with six fill bytes passes on to the
    // engine, which is not there yet; the short file stays as it is.
    XpString repairedPath;
    XpString opened;
    EXPECT_EQ(io.OpenRawFile(
                  nullptr, path, [](const XpString&) { return true; },
                  [&](const XpString& p) { repairedPath = p; }, &opened),
              XP_E_RAW_ENGINE_UNSUPPORTED);
    EXPECT_EQ(repairedPath, path);
    EXPECT_NE(opened, path);
    EXPECT_EQ(XpFileOperation::GetFolder(opened), XpFileOperation::GetFolder(path));
    EXPECT_EQ(XpFileOperation::GetFileSize(path), int64_t(xpfixtures::kQmtLengthT6 - 6));
    const Bytes repaired = Load(XpFileOperation::GetLastComponent(opened).ToUtf8());
    ASSERT_EQ(repaired.size(), xpfixtures::kQmtLengthT6);
    EXPECT_EQ(Bytes(repaired.end() - 6, repaired.end()), Bytes(6, 0x1A));
    // The byte before the fill is still the file's own 0, so six bytes were added and no more.
    EXPECT_EQ(repaired[repaired.size() - 7], 0);
    // The copy has to satisfy the same checks that refused the short file, down to a readable
    // thumbnail.
    EXPECT_EQ(io.CheckQmtLength(opened), XP_OK);
    EXPECT_EQ(io.GetShortfall(), 0u);
    EXPECT_NE(io.ReadThumbnail(opened), nullptr);
}

// A short .QMT file is repaired into one copy that every later open takes
// again, without asking again; the copy follows the file when it changes,
// and a link put in the copy's name is never read.
TEST_F(XpImageIoRawFiles, WhatAFileSaysIsBelievedOnlyWhenItAgrees)
{
    const XpString path = MakeShortQmt("short.QMT");
    const std::string original = Read("short.QMT");

    int asked = 0;
    int told = 0;
    // Each call uses a new reader, so a second open that does not ask must have found the copy on
    // disk and not in a reader kept from before.
    const auto open = [&](XpString& opened) {
        XpImageIoQMT_RAW io;
        return io.OpenRawFile(
            nullptr, path,
            [&](const XpString&) {
                ++asked;
                return true;
            },
            [&](const XpString&) { ++told; }, &opened);
    };
    XpString first;
    XpString second;
    EXPECT_EQ(open(first), XP_E_RAW_ENGINE_UNSUPPORTED);
    EXPECT_EQ(open(second), XP_E_RAW_ENGINE_UNSUPPORTED);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(second, first);
    const std::string copyName = XpFileOperation::GetLastComponent(first).ToUtf8();
    EXPECT_EQ(copyName[0], '.');
    // The list is compared in sorted order, where the leading dot puts the copy before short.QMT;
    // two entries also prove that the second open left no further copy.
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{copyName, "short.QMT"}));
    EXPECT_EQ(Read("short.QMT"), original);
    EXPECT_EQ(Read(copyName).size(), xpfixtures::kQmtLengthT6);

    // A copy that was cut short is not taken: a whole one is made again.
    std::filesystem::resize_file(Native(copyName), 1000);
    // The source has not changed, so the new copy gets the same name, but consent is asked again
    // because a new repair is made.
    XpString again;
    EXPECT_EQ(open(again), XP_E_RAW_ENGINE_UNSUPPORTED);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(again, first);
    EXPECT_EQ(Read(copyName).size(), xpfixtures::kQmtLengthT6);

    // The file changes: its new copy replaces the old one. The copy of a
    // picture whose name goes on like this one's stays.
    Write(".short-repaired-twin-repaired-00000000000000ab.QMT", "the twin's copy");
    // Only the last byte differs and the length stays the same, so a copy could not be found stale
    // by the source's size.
    std::string changed = original;
    changed[changed.size() - 1] = char(0x55);
    // Two seconds are added to the old time because two writes in quick succession may carry the
    // same time on a file system with coarse stamps.
    const auto stamp = std::filesystem::last_write_time(Native("short.QMT"));
    Store("short.QMT", Bytes(changed.begin(), changed.end()));
    std::filesystem::last_write_time(Native("short.QMT"), stamp + std::chrono::seconds(2));
    XpString renewed;
    EXPECT_EQ(open(renewed), XP_E_RAW_ENGINE_UNSUPPORTED);
    EXPECT_EQ(asked, 3);
    const std::string renewedName = XpFileOperation::GetLastComponent(renewed).ToUtf8();
    EXPECT_NE(renewedName, copyName);
    std::vector<std::string> expected{renewedName, ".short-repaired-twin-repaired-00000000000000ab.QMT", "short.QMT"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(EntryNames(), expected);
    const std::string copy = Read(renewedName);
    ASSERT_EQ(copy.size(), xpfixtures::kQmtLengthT6);
    // The changed byte 0x55 must appear in the new copy; the six fill bytes lie behind this range.
    EXPECT_EQ(copy.substr(0, changed.size()), changed);

    // A link in the copy's name is taken away, never read or written
    // through.
    std::filesystem::remove(Native(renewedName));
    // The link's target has the full length, so a check of length alone would take it; its
    // contents are all x, so a read or write through the link would show.
    Write("elsewhere.QMT", std::string(xpfixtures::kQmtLengthT6, 'x'));
    std::filesystem::create_symlink(Native("elsewhere.QMT"), Native(renewedName));
    XpString fresh;
    EXPECT_EQ(open(fresh), XP_E_RAW_ENGINE_UNSUPPORTED);
    EXPECT_EQ(asked, 4);
    EXPECT_FALSE(std::filesystem::is_symlink(Native(renewedName)));
    EXPECT_EQ(Read(renewedName).substr(0, changed.size()), changed);
    EXPECT_EQ(Read("elsewhere.QMT"), std::string(xpfixtures::kQmtLengthT6, 'x'));
}

// An engine installed at start-up receives every file that passes the
// container's own checks; removing it brings back 0x8608.
TEST_F(XpImageIoRawFiles, OpenRawFileGoesThroughTheInstalledEngine)
{
    struct StandInEngine : XpRawEngine {
        int32_t OpenRawFile(RawImageFile* file, const XpString& path) override
        {
            ++calls;
            lastFile = file;
            lastPath = path;
            return answer;
        }
        int32_t answer = 0;
        int32_t calls = 0;
        RawImageFile* lastFile = nullptr;
        XpString lastPath;
    };

    RawTagLayout layout;
    layout.format = RawFormat::Qm2;
    layout.width = 640;
    layout.height = 480;
    const XpString path = Make("whole.QM2", layout);
    RawTagLayout shortLayout;
    shortLayout.format = RawFormat::Qmt;
    shortLayout.model = "QRX-T6";
    shortLayout.width = 640;
    shortLayout.height = 480;
    shortLayout.length = xpfixtures::kQmtLengthT6 - 6;
    const XpString shortPath = Make("short.QMT", shortLayout);

    XpImageIoQMT_RAW io;
    // An engine left installed would change the answers below, so the test stops here if there is
    // one.
    ASSERT_EQ(xpGetRawEngine(), nullptr);
    EXPECT_EQ(io.OpenRawFile(nullptr, path, nullptr, nullptr), XP_E_RAW_ENGINE_UNSUPPORTED);

    StandInEngine engine;
    EXPECT_EQ(xpSetRawEngine(&engine), nullptr);
    auto* file = reinterpret_cast<RawImageFile*>(&engine); // an address to pass on, never used
    for (int32_t answer : {0, 4, -1}) {
        engine.answer = answer;
        EXPECT_EQ(io.OpenRawFile(file, path, nullptr, nullptr), answer);
    }
    EXPECT_EQ(engine.calls, 3);
    EXPECT_EQ(engine.lastFile, file);
    EXPECT_EQ(engine.lastPath, path);

    // A short file stops at the container's check: the engine never sees it.
    EXPECT_EQ(io.OpenRawFile(file, shortPath, nullptr, nullptr), XP_RAW_ENGINE_CANNOT_OPEN);
    EXPECT_EQ(engine.calls, 3);

    // The engine is a local object, so it has to be taken out before the test ends or later opens
    // would reach a dead one. The checks after the installation are EXPECTs, which do not return
    // early, so this line is reached.
    EXPECT_EQ(xpSetRawEngine(nullptr), &engine);
    EXPECT_EQ(io.OpenRawFile(file, path, nullptr, nullptr), XP_E_RAW_ENGINE_UNSUPPORTED);
}

TEST_F(XpImageIoRawFiles, QmtLengthRules)
{
    struct Case {
        const char* name;
        std::string file;
        std::string model;
        uint64_t length;
        XpResult expected;
        uint64_t shortfall;
    };
    const uint64_t b512 = xpfixtures::kQmtLengthB512;
    const uint64_t t6 = xpfixtures::kQmtLengthT6;
    const Case cases[] = {
        {"longer passes", "a.qmt", "QRX-T6", t6 + 100, XP_OK, 0},
        {"exact passes", "a.QMT", "QRX-B512", b512, XP_OK, 0},
        {"model compared without case", "a.Qmt", "qrx-b512", b512 - 1, XP_E_NOT_THIS_FORMAT, 1},
        {"other model", "a.QMT", "QRX-Z9", 5000, XP_OK, 0},
        {"a .QM2 file of any length", "a.QM2", "QRX-T6", 5000, XP_OK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawTagLayout layout;
        // The contents are of the .QMT kind in each row, even for a.QM2, so that row tests that
        // the rule goes by the name and not by the contents.
        layout.format = RawFormat::Qmt;
        layout.model = c.model;
        layout.width = 640;
        layout.height = 480;
        layout.length = c.length;
        const XpString path = Make(c.file, layout);
        XpImageIoQMT_RAW io;
        EXPECT_EQ(io.CheckQmtLength(path), c.expected);
        // The shortfall is the required length less the actual one and stays 0 for a longer file:
        // b512 - 1 gives 1, t6 + 100 gives 0.
        EXPECT_EQ(io.GetShortfall(), c.shortfall);
        // Some names differ only in case, which some file systems ignore, so each round removes
        // its file before the next one is made.
        std::remove(Native(c.file).c_str());
    }
}

// --- Sizes -----------------------------------------------------------------------------

TEST_F(XpImageIoRawFiles, StoredSizeFromModelSubIfdAndMakerNote)
{
    struct Case {
        const char* name;
        RawFormat format;
        std::string model;
        uint32_t width, height;        // IFD0
        uint32_t rawWidth, rawHeight;  // the RAW data IFD
        uint32_t subIfds;
        int32_t modelCode;
        uint32_t fullWidth, fullHeight;
        uint16_t orientation;
        XpSize stored;
        XpSize displayed;
    };
    // The two models known by name override IFD0: the T6 file states 640 x 480 and still counts as
    // 3072 x 2304, shown as 2304 x 3072 under Orientation 6. With one sub-IFD of 3880 x 2600,
    // model code 256 leads to 3872 x 2592, code 2 to 3888 x 2592, and code 0 keeps the stated
    // size. A full size in the maker note goes before the sub-IFD, and it is the only source left
    // in the row with two of them.
    const Case cases[] = {
        {"B512 states a preview size", RawFormat::Qmt, "QRX-B512", 640, 480, 0, 0, 0, -1, 0, 0, 1, {3264, 2448},
         {3264, 2448}},
        {"T6 turned", RawFormat::Qmt, "QRX-T6", 640, 480, 0, 0, 0, -1, 0, 0, 6, {3072, 2304}, {2304, 3072}},
        {"model compared exactly", RawFormat::Qmt, "qrx-t6", 640, 480, 0, 0, 0, -1, 0, 0, 1, {640, 480},
         {640, 480}},
        {"sub-IFD with model code 256", RawFormat::Qm2, "QRX-X1", 0, 0, 3880, 2600, 1, 256, 0, 0, 1, {3872, 2592},
         {3872, 2592}},
        {"sub-IFD with model code 2", RawFormat::Vzk, "QRX-X1", 0, 0, 3880, 2600, 1, 2, 0, 0, 8, {3888, 2592},
         {2592, 3888}},
        {"sub-IFD alone", RawFormat::Qm2, "QRX-X1", 0, 0, 3880, 2600, 1, 0, 0, 0, 1, {3880, 2600}, {3880, 2600}},
        {"full size of the maker note", RawFormat::Qm2, "QRX-X1", 0, 0, 3880, 2600, 1, 256, 3872, 2592, 1,
         {3872, 2592}, {3872, 2592}},
        {"full size with two sub-IFDs is not turned", RawFormat::Qm2, "QRX-X1", 0, 0, 3880, 2600, 2, 256, 4000,
         3000, 6, {4000, 3000}, {4000, 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawTagLayout layout;
        layout.format = c.format;
        layout.model = c.model;
        layout.width = c.width;
        layout.height = c.height;
        layout.rawWidth = c.rawWidth;
        layout.rawHeight = c.rawHeight;
        layout.subIfdCount = c.subIfds;
        layout.modelCode = c.modelCode;
        layout.fullWidth = c.fullWidth;
        layout.fullHeight = c.fullHeight;
        layout.orientation = c.orientation;
        const XpString path = Make(std::string("size") + xpfixtures::RawExtension(c.format), layout);
        XpImageIoQMT_RAW io;
        XpSize size;
        ASSERT_EQ(io.GetStoredImageSize(path, size), XP_OK);
        EXPECT_EQ(size, c.stored);
        // Both calls fill the same variable, so the stored size is compared before the displayed
        // one overwrites it.
        ASSERT_EQ(io.GetImageSize(path, size), XP_OK);
        EXPECT_EQ(size, c.displayed);
    }
}

TEST_F(XpImageIoRawFiles, SizeNeedsTagsAndASize)
{
    RawTagLayout layout;
    layout.format = RawFormat::Qm2;
    layout.rawWidth = 3880;
    layout.rawHeight = 2600;
    layout.subIfdCount = 2;  // no single sub-IFD, no full size
    const XpString path = Make("nosize.QM2", layout);
    XpImageIoQMT_RAW io;
    XpSize size;
    // Without a model known by name, a single sub-IFD or a full size in the maker note there is
    // nothing to take the size from. The code is then the same as for a file that is no TIFF at
    // all.
    EXPECT_EQ(io.GetStoredImageSize(path, size), XP_E_NOT_THIS_FORMAT);

    Store("text.QM2", Bytes(64, 'x'));
    EXPECT_EQ(io.GetStoredImageSize(Path("text.QM2"), size), XP_E_NOT_THIS_FORMAT);
    EXPECT_EQ(io.GetStoredImageSize(Path("missing.QM2"), size), XP_E_FILE_NOT_FOUND);

    XpMemoryFile empty;
    // An empty stream ends before a signature could be read, so it gives the end-of-file code and
    // not the one for a wrong format.
    EXPECT_EQ(io.CheckSignature(empty, 0), XP_E_FILE_EOF);
}

// --- Previews and thumbnails ------------------------------------------------------------

TEST_F(XpImageIoRawFiles, ThumbnailIsCutToTheImageRatio)
{
    // Rows 0-6 and 113-119 dark, the rest light: the cut keeps rows 7 to
    // 112 of a 160 x 120 thumbnail of a 3872 x 2592 image.
    RawTagLayout layout;
    layout.format = RawFormat::Qm2;
    layout.rawWidth = 3880;
    layout.rawHeight = 2600;
    layout.modelCode = 256;
    // The cut follows the stored ratio: model code 256 makes the image 3872 x 2592, which at 160
    // columns is 160 x 2592 / 3872, about 107.1 rows. Taking 7 rows from the top and 7 from the
    // bottom of 120 leaves 106.
    layout.thumbnail = encodeJpeg(160, 120, [](int32_t, int32_t y) { return uint8_t(y >= 7 && y < 113 ? 240 : 0); });
    const XpString path = Make("thumb.QM2", layout);

    XpImageIoQMT_RAW io;
    auto thumb = io.ReadThumbnail(path);
    ASSERT_NE(thumb, nullptr) << std::hex << io.GetLastError();
    EXPECT_EQ(thumb->GetWidth(), 160);
    EXPECT_EQ(thumb->GetHeight(), 106);
    for (int32_t x : {0, 80, 159}) {
        // The first and last rows kept border on dark ones, so a cut one row off would fall well
        // below 200; 240 with its JPEG loss stays above.
        EXPECT_GT(grey(*thumb, x, 0), 200);
        EXPECT_GT(grey(*thumb, x, 105), 200);
    }

    // A larger one is resampled to 160 x 120 first; IFD1's Orientation 6
    // turns it.
    layout.thumbnail = flatJpeg(320, 240);
    layout.thumbnailOrientation = 6;
    const XpString turned = Make("turned.QM2", layout);
    thumb = io.ReadThumbnail(turned);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->GetWidth(), 106);
    EXPECT_EQ(thumb->GetHeight(), 160);

    // A 4:3 image keeps the whole thumbnail.
    RawTagLayout qmt;
    qmt.format = RawFormat::Qmt;
    qmt.model = "QRX-Z1";
    qmt.width = 640;
    qmt.height = 480;
    qmt.thumbnail = flatJpeg(160, 120);
    thumb = io.ReadThumbnail(Make("whole.QMT", qmt));
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->GetHeight(), 120);

    // No thumbnail offset: 0x8601.
    layout.thumbnail.clear();
    // The same layout without its thumbnail must fail with the code for a missing tag, while the
    // next one, whose offset leads to bytes that are no JPEG, fails as a wrong format.
    EXPECT_EQ(io.ReadThumbnail(Make("none.QM2", layout)), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_TAG_MISSING);
    // Not a JPEG where the offset points.
    layout.thumbnail = Bytes(100, 0x55);
    EXPECT_EQ(io.ReadThumbnail(Make("broken.QM2", layout)), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_NOT_THIS_FORMAT);

    XpMemoryFile stream;
    EXPECT_EQ(io.ReadThumbnailFromStream(stream, 0), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_FORMAT_UNSUPPORTED);
}

TEST_F(XpImageIoRawFiles, PreviewIsCutTurnedAndNeverEnlarged)
{
    RawTagLayout layout;
    layout.format = RawFormat::Qmt;
    layout.model = "QRX-Z1";
    layout.width = 3232;  // the preview's own 3:2
    layout.height = 2160;
    layout.preview = flatJpeg(1616, 1080);
    const XpString path = Make("preview.QMT", layout);

    XpImageIoQMT_RAW io;
    auto p = io.ReadImageScaled(path, 4000, 4000, nullptr, false, true);
    ASSERT_NE(p, nullptr) << std::hex << io.GetLastError();
    EXPECT_EQ(p->GetWidth(), 1616);
    EXPECT_EQ(p->GetHeight(), 1080);
    // 400 columns fill the box, and the height follows as 400 x 1080 / 1616, about 267.3, which
    // gives 267.
    p = io.ReadImageScaled(path, 400, 400, nullptr, false, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetWidth(), 400);
    EXPECT_EQ(p->GetHeight(), 267);

    // A 4:3 image: the scaled read cuts the preview, the reduced read does
    // not; Orientation 8 turns both when asked.
    layout.model = "QRX-B512";
    layout.width = 640;
    layout.height = 480;
    layout.orientation = 8;
    const XpString b512 = Make("b512.QMT", layout);
    // This model counts as 3264 x 2448, a ratio of 4:3, so 1080 rows keep 1080 x 4 / 3 = 1440 of
    // the 1616 columns. The last argument is false here and leaves the picture unturned.
    p = io.ReadImageScaled(b512, 4000, 4000, nullptr, false, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetWidth(), 1440);
    EXPECT_EQ(p->GetHeight(), 1080);
    p = io.ReadImageScaled(b512, 4000, 4000, nullptr, false, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetWidth(), 1080);
    EXPECT_EQ(p->GetHeight(), 1440);
    // Reduced by 2, the uncut preview becomes 808 x 540, and the turn makes that 540 x 808.
    p = io.ReadImageFromFile(b512, 2, nullptr, false, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetWidth(), 540);
    EXPECT_EQ(p->GetHeight(), 808);
    EXPECT_EQ(io.ReadImageFromFile(b512, 3, nullptr, false, true), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_INVALID_ARG);

    XpFile file;
    ASSERT_EQ(file.OpenPath(b512, XP_FILE_READ, XP_SHARE_READ), XP_OK);
    // Previews are read by path too: an open file that holds a good preview is still refused.
    EXPECT_EQ(io.ReadImageReduced(file, 0, 1, nullptr, false, false), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_FORMAT_UNSUPPORTED);
}

TEST_F(XpImageIoRawFiles, PreviewSourcesAndColours)
{
    // The preview of IFD1 when IFD0 has none, converted from Adobe RGB when
    // asked.
    RawTagLayout layout;
    layout.format = RawFormat::Vzk;
    layout.rawWidth = 640;
    layout.rawHeight = 480;
    layout.colorSpace = 0xFFFF;
    // Red is 60 + 140 = 200 while green and blue stay at 60. Such a strong colour is needed
    // because a grey would hardly change between the two colour spaces.
    layout.thumbnail = encodeJpeg(64, 48, [](int32_t, int32_t) { return uint8_t(60); }, 140);
    const XpString path = Make("ifd1.VZK", layout);
    XpImageIoQMT_RAW io;
    auto plain = io.ReadImageFromFile(path, 1, nullptr, false, false);
    auto converted = io.ReadImageFromFile(path, 1, nullptr, true, false);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(plain->GetWidth(), 64);
    XpPixmapBgra expected;
    ASSERT_EQ(expected.Allocate(1, 1), XP_OK);
    // The expected colour is worked out from the decoded pixel and not from 200 and 60, so that
    // JPEG loss is the same on both sides.
    expected.GetPixelRow(0)[0] = plain->GetPixelRow(0)[0];
    xpConvertBgraColorsInPlace(expected);
    EXPECT_EQ(converted->GetPixelRow(0)[0].red, expected.GetPixelRow(0)[0].red);
    // Without this line the test would also pass if neither side were converted.
    EXPECT_NE(converted->GetPixelRow(0)[0].red, plain->GetPixelRow(0)[0].red);

    // No preview anywhere.
    layout.thumbnail.clear();
    EXPECT_EQ(io.ReadImageScaled(Make("none.VZK", layout), 100, 100, nullptr, false, false), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_TAG_MISSING);
    // Not a TIFF structure at all.
    Store("junk.VZK", Bytes(300, 0));
    EXPECT_EQ(io.ReadImageScaled(Path("junk.VZK"), 100, 100, nullptr, false, false), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_TAG_MISSING);
    // A preview offset past the end of the file.
    layout.preview = flatJpeg(16, 16);
    Bytes cut = BuildRawFile(layout);
    cut.resize(40);
    Store("cut.VZK", cut);
    EXPECT_EQ(io.ReadImageScaled(Path("cut.VZK"), 100, 100, nullptr, false, false), nullptr);
    EXPECT_NE(io.GetLastError(), XP_OK);
}

// A preview is decoded from its own bytes only: a damaged or hostile one
// cannot feed on the raw data behind it.
TEST_F(XpImageIoRawFiles, PreviewDecodesFromItsStatedLengthOnly)
{
    RawTagLayout layout;
    layout.format = RawFormat::Qmt;
    layout.model = "QRX-Z1";
    layout.width = 256;
    layout.height = 256;
    // The scrambled pattern compresses badly, which keeps the JPEG far longer than the 1000 bytes
    // it is cut to below.
    layout.preview = encodeJpeg(256, 256, [](int32_t x, int32_t y) { return uint8_t((x * 7919 ^ y * 104729) >> 3); });
    layout.length = 4 << 20;  // raw samples behind
    XpImageIoQMT_RAW io;
    EXPECT_NE(io.ReadImageFromFile(Make("whole.QMT", layout), 1, nullptr, false, false), nullptr);

    // A stated length that ends the preview a few rows in.
    layout.previewLength = 1000;
    // Megabytes of file follow the 1000th byte, so a decoder that read on past the stated length
    // would find more bytes and might not fail; stopping there gives the data error.
    EXPECT_EQ(io.ReadImageFromFile(Make("short.QMT", layout), 1, nullptr, false, false), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_FILE_DATA);

    // A preview claiming 16000 x 16000 in front of megabytes of raw data.
    layout.previewLength = 0;
    // Only the frame size is changed; the compressed data still belong to 16 x 16 pixels and run
    // out long before 16000 x 16000 are filled.
    layout.preview = xpfixtures::WithFrameSize(flatJpeg(16, 16), 16000, 16000);
    const XpString hostile = Make("hostile.QMT", layout);
    EXPECT_EQ(io.ReadImageFromFile(hostile, 1, nullptr, false, false), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_FILE_DATA);
    EXPECT_EQ(io.ReadImageScaled(hostile, 160, 120, nullptr, false, false), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_FILE_DATA);
}

// --- Tags, orientation, conversion -----------------------------------------------------

TEST_F(XpImageIoRawFiles, ReadModeFollowsTheNamedFile)
{
    RawTagLayout layout;
    layout.format = RawFormat::Vzk;
    layout.rawWidth = 640;
    layout.rawHeight = 480;
    layout.rating = 3;
    layout.currentVersion = 2;
    const XpString vzk = Make("a.VZK", layout);
    layout.format = RawFormat::Qmt;
    layout.width = 640;
    layout.height = 480;
    const XpString qmt = Make("a.QMT", layout);

    XpImageIoQMT_RAW io;
    EXPECT_EQ(io.GetTypeCode(), XpFileType(0));
    // Before a file is named the reader has type code 0 and read mode 1; the first ReadTagManager
    // call then sets both from the file it is given.
    EXPECT_EQ(io.GetTagReadMode(), 1);
    auto tags = io.ReadTagManager(vzk);
    ASSERT_TRUE(tags);
    EXPECT_EQ(io.GetTypeCode(), XP_FILE_TYPE_VZK);
    EXPECT_EQ(io.GetTagReadMode(), 2);
    ASSERT_NE(tags->MakerNoteIfd(), nullptr);
    EXPECT_EQ(tags->MakerNoteIfd()->FindByte(0xB000), 3);
    EXPECT_EQ(tags->GetCurrentVersionIndex(), 2u);

    tags = io.ReadTagManager(qmt);
    ASSERT_TRUE(tags);
    // The mode falls back from 2 to 1, so a reader can be used for files of different kinds one
    // after the other.
    EXPECT_EQ(io.GetTagReadMode(), 1);
    EXPECT_EQ(tags->MakerNoteIfd(), nullptr);  // a plain value in .QMT files

    uint32_t index = 0;
    EXPECT_EQ(xpReadCurrentVersionIndex(vzk, index), XP_OK);
    EXPECT_EQ(index, 2u);
    // The layout asks for version 2 here as well, but without a maker-note IFD there is no place
    // to find it.
    EXPECT_EQ(xpReadCurrentVersionIndex(qmt, index), XP_E_TAG_MISSING);
    EXPECT_EQ(xpReadCurrentVersionIndex(Path("missing.VZK"), index), XP_E_FILE_NOT_FOUND);

    uint32_t rating = 0;
    EXPECT_EQ(io.ReadRating(vzk, rating), XP_OK);
    EXPECT_EQ(rating, 3u);
    EXPECT_EQ(io.WriteRating(vzk, 5), XP_OK);
    EXPECT_EQ(io.ReadRating(vzk, rating), XP_OK);
    EXPECT_EQ(rating, 5u);
}

TEST_F(XpImageIoRawFiles, OrientationIsTurnedInPlaceOnlyWhereTheEngineAllows)
{
    struct Case {
        const char* file;
        RawFormat format;
        std::string software;
        XpResult expected;
    };
    // Extension and Software decide together: for .VZK the bare name is accepted and the name
    // followed by a version is not. The last row has .QM2 contents under a .tif name and is
    // refused by that name.
    const Case cases[] = {
        {"a.QM2", RawFormat::Qm2, "", XP_OK},
        {"b.VZK", RawFormat::Vzk, "VAVO-R420", XP_OK},
        {"c.VZK", RawFormat::Vzk, "VAVO-R420 v1.02", XP_E_FORMAT_UNSUPPORTED},
        {"d.QMT", RawFormat::Qmt, "", XP_E_FORMAT_UNSUPPORTED},
        {"e.tif", RawFormat::Qm2, "", XP_E_FORMAT_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RawTagLayout layout;
        layout.format = c.format;
        layout.software = c.software;
        layout.width = 640;
        layout.height = 480;
        layout.thumbnailOrientation = 1;
        const XpString path = Make(c.file, layout);
        const Bytes before = Load(c.file);
        XpImageIoQMT_RAW io;
        EXPECT_EQ(io.SetOrientation(path, 1), c.expected);
        const Bytes after = Load(c.file);
        ASSERT_EQ(after.size(), before.size());
        if (c.expected != XP_OK) {
            // A refusal must come before the first write: the file has to stay equal byte for
            // byte.
            EXPECT_EQ(after, before);
            continue;
        }
        // Orientation 1 becomes 8 in IFD0 and IFD1; nothing else changes
        // (no DateTime stamp).
        size_t changed = 0;
        for (size_t i = 0; i < after.size(); ++i)
            changed += after[i] != before[i];
        // Orientation is a 16-bit value, and going from 1 to 8 changes just its low byte: one byte
        // in each of two IFDs makes 2.
        EXPECT_EQ(changed, 2u);
        XpMemoryFile stream(const_cast<uint8_t*>(after.data()), after.size(), false);
        XpTiffTagManager tags;
        ASSERT_TRUE(tags.Load(stream, 1));
        EXPECT_EQ(tags.IfdAt(0)->FindShort(274), 8);
        EXPECT_EQ(tags.IfdAt(1)->FindShort(274), 8);
    }
    XpImageIoQMT_RAW io;
    EXPECT_EQ(io.SetOrientation(Path("missing.QM2"), 1), XP_E_FILE_NOT_FOUND);
    EXPECT_FALSE(XpFileOperation::Exists(Path("missing.QM2")));
}

TEST_F(XpImageIoRawFiles, VzkConversionIsDecidedBySoftware)
{
    // Writes the file and answers its path, so each name has to go through here before a later
    // line can ask about it with Path.
    const auto make = [this](const std::string& name, const std::string& software) {
        RawTagLayout layout;
        layout.format = RawFormat::Vzk;
        layout.software = software;
        return Make(name, layout);
    };
    EXPECT_TRUE(xpNeedsVzkConversion(make("a.VZK", "VAVO-R420 v1.02")));
    EXPECT_FALSE(xpIsDirectVzk(Path("a.VZK")));
    EXPECT_TRUE(xpNeedsVzkConversion(make("b.vzk", "VAVO-R420 v")));
    EXPECT_FALSE(xpNeedsVzkConversion(make("c.VZK", "VAVO-R420")));
    EXPECT_TRUE(xpIsDirectVzk(Path("c.VZK")));
    // Software is compared with regard to case, unlike the extension, which b.vzk above shows in
    // small letters.
    EXPECT_FALSE(xpNeedsVzkConversion(make("d.VZK", "vavo-r420 v1.02")));
    EXPECT_FALSE(xpNeedsVzkConversion(make("e.QM2", "VAVO-R420 v1.02")));
    // A file that needs no conversion is not thereby a direct one: a .QM2 file is neither.
    EXPECT_FALSE(xpIsDirectVzk(Path("e.QM2")));
    EXPECT_FALSE(xpNeedsVzkConversion(Path("missing.VZK")));
}

} // namespace xp_image_io_raw_test
