// Files the engine refuses at open rather than opening them into a failure
// later, and camera values that once made the readers misbehave.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/core/RawImageFile.h"
#include "fixtures/RawFixtures.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"
#include "imaging/XpImageIoRaw.h"

namespace raw_image_file_refusal_test {

using namespace vize_moriva;

TEST(RawImageFileRefusal, ImagesTooSmallToDevelopAreRefused)
{
    xpfixtures::XpTempDir temp;
    struct Case {
        uint32_t width;
        uint32_t height;
        int32_t expected;
    };
    const Case cases[] = {
        {2, 384, kEngineBadFormat},
        {384, 2, kEngineBadFormat},
        {RawImageFile::kMinimumImageSide - 2, 384, kEngineBadFormat},
        {RawImageFile::kMinimumImageSide, RawImageFile::kMinimumImageSide, kEngineOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        xpfixtures::RawFileOptions o;
        o.width = c.width;
        o.height = c.height;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
        ASSERT_TRUE(raw.error.empty()) << raw.error;
        RawImageFile file;
        EXPECT_EQ(file.open(temp.WriteBytes("small.vzk", raw.bytes), false), c.expected);
    }
    // One pixel wide: the 2-pixel file with its width changed to 1.
    xpfixtures::RawFileOptions o;
    o.width = 2;
    const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
    ASSERT_TRUE(raw.error.empty()) << raw.error;
    std::vector<uint8_t> bytes = raw.bytes;
    int patched = 0;
    for (const uint32_t ifd : {raw.layout.ifd0, raw.layout.subIfd}) {
        if (const uint32_t field = raw.layout.ValueField(ifd, 256)) {
            bytes[field] = 1;  // little-endian: the low byte first
            ++patched;
        }
    }
    ASSERT_GT(patched, 0);
    RawImageFile file;
    EXPECT_EQ(file.open(temp.WriteBytes("one.vzk", bytes), false), kEngineBadFormat);
}

TEST(RawImageFileRefusal, AShortQmtFileIsRefusedAsTheImageLibraryRefusesIt)
{
    xpfixtures::XpTempDir temp;
    xpfixtures::RawFileOptions o;
    o.format = xpfixtures::RawFormat::Qmt;
    o.modelCode = 1;
    o.model = "QRX-T6";  // a model whose files have a known length
    o.width = 64;
    o.height = 48;
    o.keepDecoded = false;
    const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
    ASSERT_TRUE(raw.error.empty()) << raw.error;
    ASSERT_LT(raw.bytes.size(), xpfixtures::kQmtLengthT6);
    // The samples are the last bytes of the file: zeros in front of them
    // make the file as long as the model's files, or one byte shorter.
    for (const uint64_t missing : {uint64_t(0), uint64_t(1)}) {
        SCOPED_TRACE(missing);
        std::vector<uint8_t> bytes = raw.bytes;
        const size_t samples = size_t(o.width) * o.height * 2;
        bytes.insert(bytes.end() - samples, size_t(xpfixtures::kQmtLengthT6 - missing - raw.bytes.size()), 0);
        const XpString path = temp.WriteBytes("c.qmt", bytes);
        XpImageIoQMT_RAW io;
        EXPECT_EQ(io.CheckQmtLength(path), missing == 0 ? XP_OK : XP_E_NOT_THIS_FORMAT);
        RawImageFile file;
        EXPECT_EQ(file.open(path, false), missing == 0 ? kEngineOk : kEngineBadFormat);
    }
}

TEST(RawImageFileRefusal, ExtremeWhiteBalanceTagsGiveDefinedGains)
{
    // Gains between these triples lie far outside 32 bits; the file opens
    // with the gains held at the ends of the range.
    xpfixtures::XpTempDir temp;
    xpfixtures::RawFileOptions o;
    o.format = xpfixtures::RawFormat::Qm2;
    o.modelCode = 1;
    o.qm2CameraTags[0x7480] = xpfixtures::TagValue{4, {0, 0, 0}};
    o.qm2CameraTags[0x7481] = xpfixtures::TagValue{4, {2000000000, 1, 2000000000}};
    const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
    ASSERT_TRUE(raw.error.empty()) << raw.error;
    RawImageFile file;
    EXPECT_EQ(file.open(temp.WriteBytes("wb.qm2", raw.bytes), true), kEngineOk);
}

} // namespace raw_image_file_refusal_test
