// Development settings written into RAW files from the browser: the file's
// current version replaced, or one version more, and nothing else in the
// folder touched.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/RawImageFile.h"
#include "engine/core/RawVersionList.h"
#include "engine/formats/Qm2FixedLayout.h"
#include "fixtures/XpTempDir.h"
#include "imaging/XpImageIoRaw.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfDevelopmentParameters.h"
#include "imaging/XpToneCurve.h"
#include "pellora/workspace/PlRawWriter.h"

namespace pl_raw_writer_test {

using namespace pellora;
using vize_moriva::RawImageFile;

namespace {

// A .QM2 file, with the versions given, long enough for the engine to
// rewrite it in its fixed layout.
std::vector<uint8_t> qm2File(const std::vector<xpfixtures::FixtureVersion>& versions, int32_t current)
{
    xpfixtures::RawFileOptions o;
    o.format = xpfixtures::RawFormat::Qm2;
    o.modelCode = 1;
    o.minimumLength = uint64_t(vize_moriva::kQm2HeaderBytes) - 1024 + uint64_t(o.width) * o.height * 2;
    o.versions = versions;
    o.currentVersion = current;
    const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
    EXPECT_TRUE(raw.error.empty()) << raw.error;
    return raw.bytes;
}

BfDevelopmentParameters brighter()
{
    BfDevelopmentParameters parameters;
    UserAdjuster settings = *parameters.GetAdjuster();
    settings.userExposure = 150;
    settings.userContrast = -2;
    parameters.SetAdjuster(settings);
    XpToneCurve luminance;
    luminance.InsertControlPoint({0.5, 0.25});
    parameters.SetToneCurve(XpDevelopmentParameters::kCurveLuminance, luminance);
    return parameters;
}

// A .VZK file as the camera writes it: without private development data.
std::vector<uint8_t> cameraVzk()
{
    const xpfixtures::RawFileOptions o;
    const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
    EXPECT_TRUE(raw.error.empty()) << raw.error;
    return raw.bytes;
}

// Leftovers of an earlier, interrupted write under the names an older
// program used; the write must neither use nor remove them.
struct Planted {
    Planted(const xpfixtures::XpTempDir& temp, const std::string& target) : temp(temp), target(target)
    {
        temp.Write(target + ".$$$", "planted new");
        temp.Write(target + ".$", "planted old");
    }
    void expectUntouched() const
    {
        EXPECT_EQ(temp.Read(target + ".$$$"), "planted new");
        EXPECT_EQ(temp.Read(target + ".$"), "planted old");
        EXPECT_EQ(temp.EntryNames(), (std::vector<std::string>{target, target + ".$", target + ".$$$"}));
    }
    const xpfixtures::XpTempDir& temp;
    const std::string target;
};

std::string contentOf(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(PlRawWriter, FileWithoutVersionsGetsItsCurrentVersionReplaced)
{
    xpfixtures::XpTempDir temp;
    const XpString path = temp.WriteBytes("image.vzk", cameraVzk());
    const Planted planted(temp, "image.vzk");

    ASSERT_EQ(writeDevelopmentParametersToRaw(brighter(), path), XP_OK);
    planted.expectUntouched();

    RawImageFile written;
    ASSERT_EQ(written.open(path, true), 0);
    EXPECT_EQ(written.adjuster()->userExposure, 150);
    vize_moriva::RawVersionList* versions = written.versions();
    ASSERT_NE(versions, nullptr);
    ASSERT_NE(versions->current(), nullptr);
    EXPECT_EQ(versions->current()->getAdjuster().userExposure, 150);
    EXPECT_EQ(versions->current()->getAdjuster().userContrast, -2);
    const ToneCurveRecord& master = versions->current()->curveRecord(0);
    ASSERT_EQ(master.pointCount, 3);
    EXPECT_EQ(master.points[1].y, 127);
}

TEST(PlRawWriter, FileWithVersionsGainsOne)
{
    // A file with stored versions, as the engine writes them: the camera's,
    // the as-shot copy and a third, made current.
    xpfixtures::XpTempDir temp;
    const XpString source = temp.WriteBytes("source.qm2", qm2File({}, 0));
    const XpString path = temp.Path("image.vzk");
    {
        RawImageFile opened;
        ASSERT_EQ(opened.open(source, true), 0);
        vize_moriva::RawVersionList* list = opened.versions();
        ASSERT_NE(list, nullptr);
        UserAdjuster third = list->current()->getAdjuster();
        third.userSaturation = 3;
        ASSERT_EQ(list->addCopy(third, nullptr, nullptr, false), 0);
        ASSERT_EQ(list->setCurrentIndex(2), 0);
        XpImageIoQMT_RAW io;
        ASSERT_EQ(io.WriteVersions(source, path, *list, 0, nullptr, nullptr), XP_OK);
    }
    std::filesystem::remove(source.ToUtf8());
    const Planted planted(temp, "image.vzk");

    ASSERT_EQ(writeDevelopmentParametersToRaw(brighter(), path), XP_OK);
    planted.expectUntouched();

    RawImageFile written;
    ASSERT_EQ(written.open(path, true), 0);
    vize_moriva::RawVersionList* versions = written.versions();
    ASSERT_NE(versions, nullptr);
    ASSERT_EQ(versions->count(), 4);
    // The stored versions stay as they were, the current one too.
    EXPECT_EQ(versions->currentIndex(), 2);
    EXPECT_EQ(versions->at(2)->getAdjuster().userSaturation, 3);
    EXPECT_EQ(versions->at(3)->getAdjuster().userExposure, 150);
    EXPECT_EQ(versions->at(3)->getAdjuster().userContrast, -2);
    EXPECT_EQ(versions->at(3)->key(), versions->nextKey() - 1);
    EXPECT_EQ(versions->at(3)->firstDate().GetLength(), 19);
    EXPECT_EQ(versions->at(3)->firstDate(), versions->at(3)->secondDate());
}

TEST(PlRawWriter, FilesThatCannotTakeTheSettingsAreLeftAsTheyWere)
{
    // Not a RAW container: the engine's open code.
    {
        xpfixtures::XpTempDir temp;
        const std::string content = "not a RAW container";
        temp.Write("image.vzk", content);
        const Planted planted(temp, "image.vzk");
        RawImageFile probe;
        const int32_t engineCode = probe.open(temp.Path("image.vzk"), true);
        probe.close();
        ASSERT_NE(engineCode, 0);
        EXPECT_EQ(writeDevelopmentParametersToRaw(brighter(), temp.Path("image.vzk")), engineCode);
        EXPECT_EQ(temp.Read("image.vzk"), content);
        planted.expectUntouched();
        // A missing file is not made.
        EXPECT_NE(writeDevelopmentParametersToRaw(brighter(), temp.Path("missing.vzk")), XP_OK);
        planted.expectUntouched();
    }
    // .QM2 and .QMT files: the engine would write its own format under
    // their names.
    for (const char* name : {"image.qm2", "image.QMT"}) {
        SCOPED_TRACE(name);
        xpfixtures::XpTempDir temp;
        xpfixtures::RawFileOptions o;
        o.format = std::string(name) == "image.qm2" ? xpfixtures::RawFormat::Qm2 : xpfixtures::RawFormat::Qmt;
        o.modelCode = 1;
        const std::vector<uint8_t> bytes = xpfixtures::WriteRawFile(o).bytes;
        const XpString path = temp.WriteBytes(name, bytes);
        const Planted planted(temp, name);
        EXPECT_EQ(writeDevelopmentParametersToRaw(brighter(), path), XP_E_FORMAT_UNSUPPORTED);
        EXPECT_EQ(temp.Read(name), contentOf(bytes));
        planted.expectUntouched();
    }
    // A picture that is no RAW file: refused the same way, untouched.
    {
        xpfixtures::XpTempDir temp;
        const std::string bytes = "\xFF\xD8\xFF\xE0 not a RAW file";
        temp.Write("image.jpg", bytes);
        const XpString path = temp.Path("image.jpg");
        EXPECT_EQ(writeDevelopmentParametersToRaw(brighter(), path), XP_E_FORMAT_UNSUPPORTED);
        EXPECT_EQ(temp.Read("image.jpg"), bytes);
    }
}

} // namespace pl_raw_writer_test
