// The container reader hands RAW files to the engine through the bridge the
// engine installs for itself.

#include <gtest/gtest.h>

#include "engine/core/EngineResult.h"
#include "engine/core/RawEngineBridge.h"
#include "engine/core/RawImageFile.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/HostileRawFiles.h"
#include "fixtures/raw/RawFileWriter.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpRawEngine.h"

namespace raw_engine_bridge_test {

using namespace vize_moriva;

TEST(RawEngineBridge, TheReaderOpensRawFilesThroughTheEngine)
{
    // Installed before the test ran.
    ASSERT_EQ(xpGetRawEngine(), rawEngine());

    xpfixtures::XpTempDir temp;
    struct Case {
        xpfixtures::RawFormat format;
        int32_t model;
        const char* name;
    } cases[] = {
        {xpfixtures::RawFormat::Vzk, 258, "a.vzk"},
        {xpfixtures::RawFormat::Qm2, 1, "b.qm2"},
        {xpfixtures::RawFormat::Qmt, 2, "c.qmt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xpfixtures::RawFileOptions o;
        o.format = c.format;
        o.modelCode = c.model;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
        ASSERT_TRUE(raw.error.empty()) << raw.error;
        const XpString path = temp.WriteBytes(c.name, raw.bytes);

        RawImageFile direct;
        const int32_t engineCode = direct.open(path, true);
        RawImageFile viaReader;
        XpImageIoQMT_RAW reader;
        const int32_t code = reader.OpenRawFile(&viaReader, path, {}, {});
        EXPECT_EQ(code, engineCode);
        EXPECT_NE(code, XP_E_RAW_ENGINE_UNSUPPORTED);
        if (c.format != xpfixtures::RawFormat::Qmt) {
            EXPECT_EQ(code, kEngineOk);
            EXPECT_EQ(viaReader.width(), 512);
            EXPECT_NE(viaReader.tileDocument(), nullptr);
            // Opened with its versions: a file without any gets two.
            ASSERT_NE(viaReader.versions(), nullptr);
            EXPECT_EQ(viaReader.versions()->count(), 2);
        }

        // A damaged container answers the engine's code for it, never the
        // stand-in of a missing engine.
        for (const xpfixtures::Hostile kind : {xpfixtures::Hostile::NotTiff, xpfixtures::Hostile::TruncatedInIfd0}) {
            const xpfixtures::RawFile damaged = xpfixtures::MakeHostileRawFile(kind, o);
            const XpString damagedPath = temp.WriteBytes(std::string("bad-") + c.name, damaged.bytes);
            RawImageFile directBad;
            const int32_t expected = directBad.open(damagedPath, true);
            RawImageFile bad;
            const int32_t answered = reader.OpenRawFile(&bad, damagedPath, {}, {});
            EXPECT_EQ(answered, expected);
            EXPECT_NE(answered, kEngineOk);
            EXPECT_NE(answered, XP_E_RAW_ENGINE_UNSUPPORTED);
        }
    }

    // A short .QMT of a model whose files have a fixed length is refused by
    // the container check before the engine sees it.
    xpfixtures::RawFileOptions o;
    o.format = xpfixtures::RawFormat::Qmt;
    o.modelCode = 1;
    o.model = "QRX-T6";
    const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
    ASSERT_TRUE(raw.error.empty()) << raw.error;
    RawImageFile file;
    XpImageIoQMT_RAW reader;
    EXPECT_EQ(reader.OpenRawFile(&file, temp.WriteBytes("short.qmt", raw.bytes), {}, {}), XP_RAW_ENGINE_CANNOT_OPEN);
    EXPECT_EQ(reader.GetLastError(), 0x8602);
    EXPECT_EQ(file.parser(), nullptr);

    // Removed and installed again.
    EXPECT_EQ(xpSetRawEngine(nullptr), rawEngine());
    EXPECT_EQ(installRawEngine(), nullptr);
    EXPECT_EQ(xpGetRawEngine(), rawEngine());
}

} // namespace raw_engine_bridge_test
