// Writing a .QM2 file back: the fixed layout and the handler's writer, as
// Parser::rewrite drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/formats/ColorMode.h"
#include "engine/formats/FormatHandlerQM2.h"
#include "engine/formats/KeyStream.h"
#include "engine/formats/Parser.h"
#include "engine/formats/Qm2FixedLayout.h"
#include "engine/formats/RawFormat.h"
#include "engine/formats/TiffHeader.h"
#include "engine/formats/TiffIfd.h"
#include "engine/formats/TiffStream.h"
#include "engine/formats/VersionSettings.h"
#include "fixtures/raw/RawFileWriter.h"
#include "records/UserAdjuster.h"

namespace qm2_rewrite_test {

using namespace vize_moriva;
using xpfixtures::FixtureColourMode;
using xpfixtures::PreviewPlacement;
using xpfixtures::RawFile;
using xpfixtures::RawFileLayout;
using xpfixtures::RawFileOptions;
using xpfixtures::RawFormat;

namespace {

// The fixed places follow one another: the block starts 256 bytes behind the private IFD, and the
// relocated block 80128 bytes into it. With 12288 bytes of room for that one, the length is 80128
// + 12288 = 92416. A change to one number has to be carried through the others.
constexpr int32_t kPrivateIfd = 2164160;
constexpr int32_t kBlock = 2164416;
constexpr int32_t kBlockLength = 92416;
constexpr int32_t kRelocatedBlock = 2244544;
constexpr int32_t kVersionIfd = 2267072;

// Options for a small 64 × 48 picture. Its samples take 64 · 48 · 2 = 6144 bytes, so the minimum
// length is the header area plus 5120 bytes, and the samples begin 1024 bytes before the end of
// that area.
RawFileOptions qm2Options(bool bigEndian, PreviewPlacement placement)
{
    RawFileOptions o;
    o.format = RawFormat::Qm2;
    o.modelCode = 1;
    o.bigEndian = bigEndian;
    o.width = 64;
    o.height = 48;
    o.previewWidth = 64;
    o.previewHeight = 48;
    o.thumbnailWidth = 32;
    o.thumbnailHeight = 24;
    o.previewPlacement = placement;
    // Longer than the layout's window, the SubIFD (written behind the
    // padding) still inside it.
    o.minimumLength = uint64_t(kQm2HeaderBytes) - 1024 + o.width * o.height * 2;
    return o;
}

RawFile written(const RawFileOptions& o)
{
    RawFile file = xpfixtures::WriteRawFile(o);
    // EXPECT, because a fatal assertion cannot leave a function that returns a value. The writer's
    // error text is printed with the failure.
    EXPECT_TRUE(file.error.empty()) << file.error;
    return file;
}

// The laid-out copy of a file; `result` receives layOutQm2's answer.
std::vector<uint8_t> laidOut(const std::vector<uint8_t>& bytes, int32_t* result, uint8_t fill = 0)
{
    // The source's length plus the header area leaves room for the samples wherever they stood in
    // the source. The `fill` value lets a caller see which output bytes were left alone.
    const int32_t outputSize = int32_t(bytes.size()) + kQm2HeaderBytes;
    std::vector<uint8_t> out(size_t(outputSize), fill);
    *result = layOutQm2(bytes.data(), int32_t(bytes.size()), out.data(), outputSize);
    return out;
}

std::string textOf(const TiffIfd& ifd, int32_t tag)
{
    TiffText text = ifd.readString(tag);
    // A tag whose text cannot be read gives an empty string, so a comparison fails instead of
    // using a null pointer.
    return text ? std::string(text.get()) : std::string();
}

// A copy of the SubIFD of the file at S − 48 with `extra` more entries,
// which IFD0 then names: it still ends before the strip, within 304 bytes.
void growSubIfd(std::vector<uint8_t>& bytes, int32_t subIfdOffset, int32_t extra, int32_t moveBy)
{
    // Works directly on the caller's bytes. The old directory is read and its entries copied
    // before the grown one is written, because the two overlap.
    TiffStream s;
    ASSERT_TRUE(s.attachMemory(bytes.data(), int32_t(bytes.size())));
    TiffIfd old, grown;
    ASSERT_TRUE(old.read(&s, subIfdOffset));
    grown.create(&s, subIfdOffset - moveBy);
    for (int32_t i = 0; i < old.entryCount(); ++i) {
        const TiffEntry* e = old.entryAt(i);
        // The raw value field is copied as it stands. An offset in it stays right, since the
        // values themselves are not moved.
        grown.addEntry(e->tag, e->type, e->count, e->value);
    }
    for (int32_t k = 0; k < extra; ++k)
        grown.addNumber(0x9100 + k, kTiffShort, k);
    ASSERT_TRUE(grown.write());
    // A moved directory is found only through IFD0's tag 0x014A, so that is pointed to the new
    // place. With `moveBy` 0 the directory grows at its old offset and IFD0 needs no change.
    if (moveBy != 0) {
        TiffHeader header;
        ASSERT_TRUE(header.open(&s));
        header.ifd0()->setValue(subIfdOffset - moveBy, 0x014A);
        ASSERT_TRUE(header.ifd0()->write());
    }
}

// Stands in for the VZK tag writer: a camera IFD of 136 single values
// whose 0x74C0 lists the mode IFDs, and mode IFDs of 93 values.
class StandInQm2 : public FormatHandlerQM2 {
protected:
    // Adds 135 numbers and the mode list, 136 entries in all, a count the tests look for in the
    // output. A missing record is reported as failure.
    bool writeVzkCameraIfd(TiffIfd* target, const TiffIfd* source, const CameraProcessingRecord* record) override
    {
        if (!record)
            return false;
        const int32_t modes = source->count(0x74C0);
        for (int32_t t = 0; t < 135; ++t)
            target->addNumber(0x7A00 + t, kTiffShort, t);
        // Offsets are stored with the stream's base added, so they can be followed later in a
        // stream over the whole file.
        const int32_t base = target->stream()->base();
        // A single LONG fits in the entry, so the value is the mode IFD's offset itself. With two
        // or more, the value is the offset of a list: two modes give a list at base + 16000 that
        // names base + 20000 and base + 22000.
        if (modes == 1)
            return target->addEntry(0x74C0, kTiffLong, 1, base + 20000) != nullptr;
        TiffEntry* list = target->addEntry(0x74C0, kTiffLong, modes, base + 16000);
        // The spacing of 2000 bytes holds a mode IFD of 93 entries, which takes 6 + 93 · 12 = 1122
        // bytes.
        for (int32_t i = 0; i < modes; ++i)
            if (!list->writeElement(base + 20000 + 2000 * i, i))
                return false;
        return true;
    }
    bool writeVzkModeIfd(TiffIfd* target, const TiffIfd* source, const CameraProcessingRecord* record) override
    {
        // Asking for 0x7770, the tag with the mode's name, makes the write fail unless the source
        // passed in is a real mode IFD.
        if (!record || !source->find(0x7770))
            return false;
        for (int32_t t = 0; t < 93; ++t)
            target->addNumber(0x7B00 + t, kTiffShort, t);
        return true;
    }
};

Parser standInParser()
{
    // Only the QM2 handler is replaced; other types still get the handler the engine creates for
    // them.
    return Parser([](int32_t type) -> std::unique_ptr<FormatHandler> {
        if (type == kFormatQm2)
            return std::make_unique<StandInQm2>();
        return createFormatHandler(type);
    });
}

} // namespace

TEST(Qm2FixedLayout, PreviewsAndSubIfdGoToTheirPlacesAndMovedOffsetsFollow)
{
    for (PreviewPlacement placement : {PreviewPlacement::AfterMetadata, PreviewPlacement::BeforeExif})
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(bigEndian ? "MM " : "II ") +
                         (placement == PreviewPlacement::BeforeExif ? "before EXIF" : "after metadata"));
            const RawFile file = written(qm2Options(bigEndian, placement));
            const std::vector<uint8_t> source = file.bytes;
            const RawFileLayout& l = file.layout;
            int32_t result = -1;
            // The output starts as 0xA5, so the checks for zeros below prove that the layout
            // clears the unused room itself.
            const std::vector<uint8_t> out = laidOut(file.bytes, &result, 0xA5);
            ASSERT_EQ(result, kEngineOk);
            EXPECT_EQ(file.bytes, source);
            // Behind the EXIF IFD the large preview stays where it was cut:
            // nothing moves; between IFD0 and EXIF everything behind it
            // moves up by E − J0.
            const int32_t shift =
                placement == PreviewPlacement::BeforeExif ? int32_t(l.exif) - int32_t(l.preview) : 0;
            // The expected shift is right only if the fixture really put the preview on the
            // assumed side of the EXIF IFD, so this is settled first.
            ASSERT_EQ(placement == PreviewPlacement::BeforeExif, l.preview < l.exif);

            EXPECT_EQ(detectRawFormat(out.data(), int32_t(out.size()), 0), kFormatQm2);
            TiffStream s;
            TiffHeader header;
            ASSERT_TRUE(s.attachMemory(out.data(), int32_t(out.size())));
            ASSERT_TRUE(header.open(&s));
            const TiffIfd& ifd0 = *header.ifd0();
            const TiffIfd& ifd1 = *header.ifd1();
            // The length tags give the size of the room, not of the preview, and the rooms join
            // up: 103872 + 65536 = 169408, and 169408 + 1994752 = 2164160, the value of 0xC634.
            EXPECT_EQ(ifd0.value(0x201), 169408);
            EXPECT_EQ(ifd0.value(0x202), 1994752);
            EXPECT_EQ(ifd1.value(0x201), 103872);
            EXPECT_EQ(ifd1.value(0x202), 65536);
            EXPECT_EQ(ifd0.value(0x014A), 2282080);
            EXPECT_EQ(ifd0.value(0xC634), 2164160);
            EXPECT_EQ(ifd1.offset(), int32_t(l.ifd1) - shift);
            EXPECT_EQ(ifd0.value(0x8769), int32_t(l.exif) - shift);

            // The moved directories' values are found again.
            TiffIfd exif, interop, makerNote;
            // Each directory is reached through the pointer in the one before it, so a pointer
            // that was not moved along would already fail at the read.
            ASSERT_TRUE(exif.read(&s, ifd0.value(0x8769)));
            EXPECT_EQ(textOf(exif, 0x9003), "2024:05:06 07:08:09");
            // A rational needs eight bytes and lies outside its entry, so finding the denominator
            // 125 shows that the offset inside the moved directory was adjusted too.
            EXPECT_EQ(exif.readElement(0x829A, 1), 125);
            EXPECT_EQ(exif.value(0xA005), int32_t(l.interop) - shift);
            ASSERT_TRUE(interop.read(&s, exif.value(0xA005)));
            EXPECT_EQ(textOf(interop, 1), "R98");
            ASSERT_TRUE(makerNote.read(&s, exif.value(0x927C)));
            EXPECT_EQ(makerNote.offset(), int32_t(l.makerNote) - shift);
            EXPECT_EQ(textOf(makerNote, 0xB020), "Standard");
            EXPECT_EQ(textOf(ifd0, 272), "QRX-T6");

            // Previews, SubIFD and strip copied; the rest of each room is 0.
            auto same = [&](size_t at, size_t from, size_t n) {
                return std::equal(out.begin() + ptrdiff_t(at), out.begin() + ptrdiff_t(at + n),
                                  source.begin() + ptrdiff_t(from));
            };
            auto zero = [&](size_t from, size_t to) {
                return std::all_of(out.begin() + ptrdiff_t(from), out.begin() + ptrdiff_t(to),
                                   [](uint8_t b) { return b == 0; });
            };
            EXPECT_TRUE(same(103872, l.thumbnail, l.thumbnailLength));
            EXPECT_TRUE(zero(103872 + l.thumbnailLength, 169408));
            EXPECT_TRUE(same(169408, l.preview, l.previewLength));
            EXPECT_TRUE(zero(169408 + l.previewLength, 2282080));
            // The SubIFD is copied with everything up to the strip. Its room is 2282384 − 2282080
            // = 304 bytes, which is why a longer stretch is refused in the next test.
            EXPECT_TRUE(same(2282080, l.subIfd, l.strip - l.subIfd));
            EXPECT_TRUE(zero(2282080 + (l.strip - l.subIfd), 2282384));
            EXPECT_TRUE(same(2282384, l.strip, l.stripBytes));
            EXPECT_TRUE(zero(2282384 + l.stripBytes, out.size()));
        }
}

TEST(Qm2FixedLayout, SourcesThatDoNotFitAreRefusedBeforeAnythingIsWritten)
{
    const RawFileOptions o = qm2Options(false, PreviewPlacement::AfterMetadata);
    const RawFile base = written(o);
    const RawFileLayout& l = base.layout;
    // Writes a little-endian 32-bit value, which fits because the base file is built with
    // `bigEndian` false.
    auto patch = [](std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
        for (int32_t i = 0; i < 4; ++i)
            b[at + uint32_t(i)] = uint8_t(v >> (8 * i));
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        RawFileOptions farSubIfd = o;
        // Without the 6144 bytes of samples this length is still 4096 bytes more than the header
        // area, so the SubIFD behind the padding lies outside it.
        farSubIfd.minimumLength = uint64_t(kQm2HeaderBytes) + 4096 + o.width * o.height * 2;
        cases.push_back({"SubIFD beyond the header area's length", written(farSubIfd).bytes});
    }
    {
        RawFileOptions longMetadata = o;
        // The text alone is longer than the 103872 bytes in front of the small preview.
        longMetadata.software = std::string(110000, 's');
        cases.push_back({"metadata reaching the small preview", written(longMetadata).bytes});
    }
    {
        Case c{"large preview longer than its room", base.bytes};
        // One byte more than the room of 1994752, so the limit itself is tested; the small
        // preview's case does the same with 65536.
        patch(c.bytes, l.ValueField(l.ifd0, 0x202), 1994753);
        cases.push_back(c);
    }
    {
        Case c{"small preview longer than its room", base.bytes};
        patch(c.bytes, l.ValueField(l.ifd1, 0x202), 65537);
        cases.push_back(c);
    }
    {
        Case c{"preview beyond the file", base.bytes};
        // The start is inside the file but only 10 bytes before its end, so the check has to use
        // start plus length.
        patch(c.bytes, l.ValueField(l.ifd0, 0x201), uint32_t(c.bytes.size()) - 10);
        cases.push_back(c);
    }
    {
        Case c{"SubIFD and its values longer than 304 bytes", base.bytes};
        // The strip starts 400 bytes later and is 400 bytes shorter, so it still ends where it
        // did. Only the distance from the SubIFD to the strip breaks a limit, being over 304
        // bytes.
        patch(c.bytes, l.ValueField(l.subIfd, 273), l.strip + 400);
        patch(c.bytes, l.ValueField(l.subIfd, 279), l.stripBytes - 400);
        cases.push_back(c);
    }
    {
        Case c{"strip in front of the SubIFD", base.bytes};
        patch(c.bytes, l.ValueField(l.subIfd, 273), l.subIfd - 2);
        cases.push_back(c);
    }
    {
        Case c{"SubIFD of 21 entries", base.bytes};
        // Four more entries of 12 bytes need 48 bytes, and moving the start back by 48 keeps the
        // end of the directory where it was. The values behind it are not overwritten, and the
        // entry count is what gets the file refused: 12 · 21 + 62 = 314 bytes.
        growSubIfd(c.bytes, int32_t(l.subIfd), 21 - 17, 48);
        cases.push_back(c);
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> before = c.bytes;
        int32_t result = -1;
        const std::vector<uint8_t> out = laidOut(c.bytes, &result, 0xA5);
        EXPECT_EQ(result, kEngineWriteFailed);
        // A refusal has to come before the first write, so each output byte must still be the fill
        // value.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xA5; }));
        EXPECT_EQ(c.bytes, before);
    }

    // 20 entries still fit (12n + 62 = 302 bytes).
    std::vector<uint8_t> twenty = base.bytes;
    growSubIfd(twenty, int32_t(l.subIfd), 20 - 17, 48);
    int32_t result = -1;
    laidOut(twenty, &result);
    EXPECT_EQ(result, kEngineOk);

    // A file shorter than the header area (as small generated files are)
    // is read whole: its samples land behind the header area.
    RawFileOptions shortOptions = o;
    shortOptions.minimumLength = 0;
    const RawFile shortFile = written(shortOptions);
    // Makes sure that the file is short enough for this case to mean something.
    ASSERT_LT(shortFile.bytes.size(), size_t(kQm2HeaderBytes));
    const std::vector<uint8_t> out = laidOut(shortFile.bytes, &result);
    ASSERT_EQ(result, kEngineOk);
    const RawFileLayout& s = shortFile.layout;
    EXPECT_TRUE(std::equal(shortFile.bytes.begin() + s.strip, shortFile.bytes.begin() + s.strip + s.stripBytes,
                           out.begin() + kQm2HeaderBytes));
}

namespace {

// The outcome of one rewrite in two forms: `out` is the file itself, and `plain` is a copy whose
// camera data can be read as TIFF directories.
struct Rewritten {
    int32_t result = -1;
    std::vector<uint8_t> out;    // as written
    std::vector<uint8_t> plain;  // with the camera data unscrambled
    int32_t seed = 0;
};

// Runs Parser::rewrite into a buffer filled with 0xA5 and then unscrambles a copy. The parser must
// hold a QM2 handler, since the cast is not checked.
Rewritten rewrite(Parser& parser, const std::vector<uint8_t>& bytes, const UserAdjuster& settings)
{
    Rewritten r;
    r.out.assign(size_t(parser.outputSize()), 0xA5);
    r.result = parser.rewrite(&settings, bytes.data(), int32_t(bytes.size()), r.out.data());
    // Read after the rewrite, because each write draws a new seed.
    r.seed = static_cast<FormatHandlerQM2*>(parser.handler())->scrambleSeed();
    r.plain = r.out;
    // Applying the key stream with the same seed undoes the scrambling. It has to start at the
    // block and cover its whole length, which includes the relocated block; the bytes outside are
    // the same in both copies.
    KeyStream().seed(uint32_t(r.seed)).apply(r.plain.data() + kBlock, r.plain.data() + kBlock + kBlockLength);
    return r;
}

FixtureColourMode mode(const char* name, int32_t parameter)
{
    FixtureColourMode m;
    m.name = name;
    m.parameter = parameter;
    return m;
}

} // namespace

TEST(Qm2Rewrite, WritesAFileOfFormat3WithItsPrivateDataAtFixedPlaces)
{
    for (bool bigEndian : {false, true})
        for (int32_t model : {1, 0}) {
            SCOPED_TRACE(std::string(bigEndian ? "MM" : "II") + " model " + std::to_string(model));
            RawFileOptions o = qm2Options(bigEndian, PreviewPlacement::BeforeExif);
            o.modelCode = model;
            o.modes = {mode("Standard", 3), mode("Vivid", 7)};
            const RawFile file = written(o);
            const std::vector<uint8_t> source = file.bytes;
            Parser parser = standInParser();
            ASSERT_EQ(parser.open(file.bytes.data(), int32_t(file.bytes.size()), kFormatQm2, 1), kEngineOk);
            auto* handler = static_cast<FormatHandlerQM2*>(parser.handler());
            // Set after opening and before the rewrite. It is expected back as orientation 6 in
            // IFD0, IFD1 and the SubIFD.
            handler->setRotation(3);
            // Starting from the as-shot settings and changing two of them makes the stored version
            // differ from what the file would give by itself.
            UserAdjuster settings = *parser.asShotAdjuster();
            settings.userExposure = 150;
            settings.userSelectColorMode = kColorModeVivid;

            const Rewritten r = rewrite(parser, file.bytes, settings);
            ASSERT_EQ(r.result, kEngineOk);
            EXPECT_EQ(file.bytes, source);
            EXPECT_EQ(detectRawFormat(r.out.data(), int32_t(r.out.size()), 0), kFormatVzk);

            TiffStream s;
            TiffHeader header;
            // The unscrambled copy is attached, because the camera and mode IFDs cannot be read
            // from the file as written.
            ASSERT_TRUE(s.attachMemory(r.plain.data(), int32_t(r.plain.size())));
            ASSERT_TRUE(header.open(&s));

            // Private IFD: nine entries, 114 bytes, the block offsets behind it.
            TiffIfd priv;
            ASSERT_TRUE(priv.read(&s, kPrivateIfd));
            std::vector<int32_t> tags;
            for (int32_t i = 0; i < priv.entryCount(); ++i)
                tags.push_back(priv.entryAt(i)->tag);
            EXPECT_EQ(tags, (std::vector<int32_t>{0x7200, 0x7201, 0x7202, 0x7220, 0x7221, 0x7240, 0x7241, 0x7250,
                                                  0x7251}));
            // Nine entries take 2 + 9 · 12 + 4 = 114 bytes, so the list of the two block offsets
            // starts directly behind the directory.
            EXPECT_EQ(priv.value(0x7200), kPrivateIfd + 114);
            EXPECT_EQ(priv.readElement(0x7200, 0), kBlock);
            EXPECT_EQ(priv.readElement(0x7200, 1), kRelocatedBlock);
            EXPECT_EQ(priv.value(0x7201), kBlockLength);
            EXPECT_EQ(priv.readElement(0x7202, 0), 0);
            EXPECT_EQ(priv.readElement(0x7202, 1), 1);
            EXPECT_EQ(priv.number(0x7220), 1);
            // The seed is stored in the private IFD, in front of the scrambled block, so a reader
            // can get it before unscrambling. None of its four bytes may be 0.
            EXPECT_EQ(priv.value(0x7221), r.seed);
            for (int32_t k = 0; k < 4; ++k)
                EXPECT_NE(priv.readInlineByte(0x7221, k), 0);
            EXPECT_EQ(priv.value(0x7240), kVersionIfd);
            // 2256832 is the end of the block, 2164416 + 92416. The 5120 elements fill the 10240
            // bytes up to the version IFD, two bytes each, and are zero.
            EXPECT_EQ(priv.value(0x7250), 2256832);
            EXPECT_EQ(priv.count(0x7250), 5120);
            EXPECT_TRUE(std::all_of(r.out.begin() + 2256832, r.out.begin() + kVersionIfd,
                                    [](uint8_t b) { return b == 0; }));

            // The VZK-form camera data in front, the file's block behind it
            // with its offsets moved.
            TiffIfd newCamera, camera;
            ASSERT_TRUE(newCamera.read(&s, kBlock));
            EXPECT_EQ(newCamera.entryCount(), 136);
            ASSERT_TRUE(camera.read(&s, kRelocatedBlock));
            // Model 0 gets the whole 64 × 48 picture, while model 1 gets fixed numbers that do not
            // depend on the picture's size.
            const std::array<int32_t, 4> expectedArea =
                model == 1 ? std::array<int32_t, 4>{64, 6, 3136, 2318} : std::array<int32_t, 4>{0, 0, 64, 48};
            for (int32_t k = 0; k < 4; ++k)
                EXPECT_EQ(camera.readElement(0x74C3, k), expectedArea[k]);
            const char* names[] = {"Standard", "Vivid"};
            for (int32_t i = 0; i < 2; ++i) {
                TiffIfd modeIfd, newMode;
                const int32_t at = camera.readElement(0x74C0, i);
                // The old mode offsets must point into the block at its new place. One that was
                // not moved would fall outside this range or lead to the wrong bytes, which the
                // name check then catches.
                EXPECT_GE(at, kRelocatedBlock);
                EXPECT_LT(at, kRelocatedBlock + handler->privateBlockSize());
                ASSERT_TRUE(modeIfd.read(&s, at));
                EXPECT_EQ(textOf(modeIfd, 0x7770), names[i]);
                ASSERT_TRUE(newMode.read(&s, newCamera.readElement(0x74C0, i)));
                EXPECT_EQ(newMode.entryCount(), 93);
            }

            // SubIFD, orientation, settings.
            TiffIfd sub, version;
            ASSERT_TRUE(sub.read(&s, 2282080));
            // The values start 30 bytes behind the 17 entries: 2282080 + 204 + 30 = 2282314. The
            // 32 bytes they need complete the 12n + 62 that limits the SubIFD to 20 entries.
            const int32_t valuesAt = 2282080 + 12 * 17 + 30;
            EXPECT_EQ(sub.value(273), 2282384);
            EXPECT_EQ(sub.value(282), valuesAt);
            EXPECT_EQ(sub.readElement(282, 0), 72);
            EXPECT_EQ(sub.readElement(282, 1), 1);
            EXPECT_EQ(sub.readElement(283, 0), 72);
            EXPECT_EQ(sub.readElement(0x7010, 3), 14100);
            EXPECT_EQ(sub.readElement(0x7011, 0), 4000);
            EXPECT_EQ(sub.value(0x7011), valuesAt + 24);
            // The four pattern bytes fit in the entry itself and must match those of the mode
            // record the handler parsed.
            for (int32_t k = 0; k < 4; ++k)
                EXPECT_EQ(sub.readInlineByte(0x828E, k), handler->latestModeRecord()->cfaPattern[k]);
            EXPECT_EQ(header.ifd0()->number(274), 6);
            EXPECT_EQ(header.ifd1()->number(274), 6);
            EXPECT_EQ(sub.number(274), 6);
            ASSERT_TRUE(version.read(&s, kVersionIfd));
            UserAdjuster back;
            // The settings are read from the version IFD at its fixed place, without opening the
            // file through a parser.
            ASSERT_EQ(readVersionSettings(version, VersionSettingsForm::Current, &back, nullptr, nullptr), kEngineOk);
            EXPECT_EQ(back.userExposure, 150);
            EXPECT_EQ(back.userSelectColorMode, kColorModeVivid);
            EXPECT_TRUE(std::equal(r.out.begin() + 2282384, r.out.end(), source.begin() + file.layout.strip));
        }
}

// With the engine's own VZK tag writer the rewritten file opens as a VZK
// file and carries the settings it was written with.
TEST(Qm2Rewrite, RewrittenFileOpensAsVzkWithItsSettings)
{
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        RawFileOptions o = qm2Options(bigEndian, PreviewPlacement::BeforeExif);
        o.modes = {mode("Standard", 3), mode("Vivid", 7)};
        const RawFile file = written(o);
        // A Parser built without a factory uses the engine's own handlers, so the real tag writer
        // fills the camera data here.
        Parser parser;
        ASSERT_EQ(parser.open(file.bytes.data(), int32_t(file.bytes.size()), kFormatQm2, 1), kEngineOk);
        UserAdjuster settings = *parser.asShotAdjuster();
        // A negative value shows that the sign survives the way through the file.
        settings.userExposure = -75;
        settings.userSelectColorMode = kColorModeVivid;

        const Rewritten r = rewrite(parser, file.bytes, settings);
        ASSERT_EQ(r.result, kEngineOk);
        ASSERT_EQ(detectRawFormat(r.out.data(), int32_t(r.out.size()), 0), kFormatVzk);
        // A new parser knows nothing of the first one, so the settings it returns can come only
        // from the written bytes.
        Parser reopened;
        ASSERT_EQ(reopened.open(r.out.data(), int32_t(r.out.size()), kFormatVzk, 1), kEngineOk);
        EXPECT_EQ(reopened.asShotAdjuster()->userExposure, -75);
        EXPECT_EQ(reopened.asShotAdjuster()->userSelectColorMode, kColorModeVivid);
    }
}

TEST(Qm2Rewrite, EveryWriteDrawsItsOwnSeedAndWritesTheSameContents)
{
    const RawFile file = written(qm2Options(false, PreviewPlacement::AfterMetadata));
    // One parser does both writes, which also shows that a rewrite leaves it fit for another.
    Parser parser = standInParser();
    ASSERT_EQ(parser.open(file.bytes.data(), int32_t(file.bytes.size()), kFormatQm2, 1), kEngineOk);
    const UserAdjuster settings = *parser.asShotAdjuster();
    const Rewritten a = rewrite(parser, file.bytes, settings);
    const Rewritten b = rewrite(parser, file.bytes, settings);
    ASSERT_EQ(a.result, kEngineOk);
    ASSERT_EQ(b.result, kEngineOk);
    EXPECT_NE(a.seed, b.seed);
    // Only the seed field differs once the camera data is unscrambled.
    std::vector<uint8_t> pa = a.plain, pb = b.plain;
    TiffStream s;
    ASSERT_TRUE(s.attachMemory(pa.data(), int32_t(pa.size())));
    TiffIfd priv;
    ASSERT_TRUE(priv.read(&s, kPrivateIfd));
    // A TIFF entry holds a two-byte tag, a two-byte type and a four-byte count, so its value field
    // starts at byte 8. The field is at the same place in both files, because the private IFD does
    // not move.
    const size_t seedField = size_t(priv.find(0x7221)->position + 8);
    std::memset(pa.data() + seedField, 0, 4);
    std::memset(pb.data() + seedField, 0, 4);
    EXPECT_EQ(pa, pb);
}

TEST(Qm2Rewrite, WhatDoesNotFitTheLayoutFailsBeforeTheOutputIsTouched)
{
    // A private block longer than its 12,288 bytes of room.
    {
        RawFileOptions o = qm2Options(false, PreviewPlacement::AfterMetadata);
        // 6200 SHORTs take 12400 bytes, more than the whole room by themselves.
        o.qm2CameraTags[0x7490] = xpfixtures::TagValue{3, std::vector<int32_t>(6200, 1)};
        const RawFile file = written(o);
        Parser parser = standInParser();
        ASSERT_EQ(parser.open(file.bytes.data(), int32_t(file.bytes.size()), kFormatQm2, 1), kEngineOk);
        // Confirms that the parsed block really is too long, so the failure below has the intended
        // cause.
        ASSERT_GT(static_cast<FormatHandlerQM2*>(parser.handler())->privateBlockSize(), 12288);
        const Rewritten r = rewrite(parser, file.bytes, *parser.asShotAdjuster());
        EXPECT_EQ(r.result, kEngineWriteFailed);
        EXPECT_TRUE(std::all_of(r.out.begin(), r.out.end(), [](uint8_t b) { return b == 0xA5; }));
    }
    // A laid-out SubIFD of 21 entries leaves no room for the values the
    // writer puts behind it: the handler refuses it before writing.
    {
        const RawFile file = written(qm2Options(false, PreviewPlacement::AfterMetadata));
        // The handler is used without a Parser, because the laid-out copy has to be changed
        // between layOutQm2 and write, two steps that Parser::rewrite runs in one call.
        StandInQm2 handler;
        ASSERT_EQ(handler.parse(file.bytes.data(), int32_t(file.bytes.size()), 1), kEngineOk);
        std::vector<uint8_t> out(size_t(handler.outputSize()));
        ASSERT_EQ(layOutQm2(file.bytes.data(), int32_t(file.bytes.size()), out.data(), int32_t(out.size())),
                  kEngineOk);
        // The directory grows in place at 2282080, the offset IFD0 already names. At 21 entries
        // the space needed is 314 bytes, against 304 in front of the samples.
        growSubIfd(out, 2282080, 21 - 17, 0);
        const std::vector<uint8_t> before = out;
        UserAdjuster settings = *handler.asShotAdjuster();
        // The handler reports a bad format here, while a file that the layout cannot take is
        // reported as a failed write.
        EXPECT_EQ(handler.write(&settings, out.data(), kQm2HeaderBytes, nullptr), kEngineBadFormat);
        EXPECT_EQ(out, before);
    }
}

} // namespace qm2_rewrite_test
