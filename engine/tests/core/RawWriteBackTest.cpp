// Development settings and versions written back into RAW files by the image
// library, through the engine: what is written opens again with the same
// settings, for files of every format.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/core/RawEngineBridge.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawVersionList.h"
#include "engine/formats/Parser.h"
#include "engine/formats/Qm2FixedLayout.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"
#include "imaging/XpDevelopmentParameters.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpRawEngine.h"
#include "imaging/XpTiffTagManager.h"

namespace raw_write_back_test {

using namespace vize_moriva;

namespace {

struct Source {
    xpfixtures::RawFormat format;
    int32_t model;
    const char* name;
};

const Source kSources[] = {
    {xpfixtures::RawFormat::Vzk, 258, "a.vzk"},
    {xpfixtures::RawFormat::Qm2, 1, "b.qm2"},
    {xpfixtures::RawFormat::Qmt, 2, "c.qmt"},
};

// The camera's display size is the image's own, so the preview a save
// renders is the developed level as it stands rather than one enlarged to
// the default display.
void showAtOwnSize(xpfixtures::RawFileOptions& o)
{
    o.displayWidth = o.width;
    o.displayHeight = o.height;
}

XpString writeSource(const xpfixtures::XpTempDir& temp, const Source& s)
{
    xpfixtures::RawFileOptions o;
    o.format = s.format;
    o.modelCode = s.model;
    // One tile: every version a save writes renders its preview at full
    // size, and the thumbnail is still made by shrinking it.
    o.width = 256;
    o.height = 192;
    showAtOwnSize(o);
    // A .QM2 file is rewritten in its fixed layout, which it must fit.
    if (s.format == xpfixtures::RawFormat::Qm2)
        o.minimumLength = uint64_t(kQm2HeaderBytes) - 1024 + uint64_t(o.width) * o.height * 2;
    const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
    EXPECT_TRUE(raw.error.empty()) << raw.error;
    return temp.WriteBytes(s.name, raw.bytes);
}

uint16_t orientationOf(const XpString& path)
{
    XpImageIoQMT_RAW io;
    const XpSharedPtr<XpTiffTagManager> tags = io.ReadTagManager(path);
    return tags && tags->IfdAt(0) ? tags->IfdAt(0)->FindShort(274) : 0;
}

} // namespace

TEST(RawWriteBack, ParametersWrittenBackOpenAgainWithTheSameSettings)
{
    ASSERT_EQ(xpGetRawEngine(), rawEngine());
    for (const Source& s : kSources) {
        SCOPED_TRACE(s.name);
        xpfixtures::XpTempDir temp;
        const XpString source = writeSource(temp, s);
        RawImageFile asShot;
        ASSERT_EQ(asShot.open(source, false), kEngineOk);

        XpDevelopmentParameters parameters;
        UserAdjuster settings(*asShot.adjuster());
        settings.userExposure = 150;
        settings.userSaturation = 2;
        parameters.SetAdjuster(settings);
        XpToneCurve luminance;
        luminance.InsertControlPoint({0.5, 0.25});
        parameters.SetToneCurve(XpDevelopmentParameters::kCurveLuminance, luminance);
        asShot.close();

        // Every file the engine rewrites is a .VZK file.
        const XpString destination = temp.Path("developed.VZK");
        XpImageIoQMT_RAW io;
        ASSERT_EQ(io.WriteDevelopmentParameters(source, destination, &parameters, nullptr, false, 0, nullptr,
                                                nullptr, false),
                  XP_OK);
        EXPECT_EQ(temp.EntryNames(), (std::vector<std::string>{s.name, "developed.VZK"}));

        RawImageFile developed;
        ASSERT_EQ(developed.open(destination, true), kEngineOk);
        EXPECT_EQ(developed.adjuster()->userExposure, 150);
        EXPECT_EQ(developed.adjuster()->userSaturation, 2);
        RawVersionList* versions = developed.versions();
        ASSERT_NE(versions, nullptr);
        ASSERT_NE(versions->current(), nullptr);
        EXPECT_EQ(versions->current()->getAdjuster().userExposure, 150);
        const ToneCurveRecord& master = versions->current()->curveRecord(0);
        ASSERT_EQ(master.pointCount, 3);
        EXPECT_EQ(master.points[1].x, 255);
        EXPECT_EQ(master.points[1].y, 127);
    }
}

TEST(RawWriteBack, VersionListsWrittenBackOpenAgainWithTheirCurrentVersion)
{
    for (const Source& s : kSources) {
        SCOPED_TRACE(s.name);
        xpfixtures::XpTempDir temp;
        const XpString source = writeSource(temp, s);
        RawImageFile document;
        ASSERT_EQ(document.open(source, true), kEngineOk);
        RawVersionList* list = document.versions();
        ASSERT_NE(list, nullptr);
        // A third version, made current, with its own settings.
        UserAdjuster third = list->current()->getAdjuster();
        third.userContrast = -4;
        ASSERT_EQ(list->addCopy(third, nullptr, nullptr, false), kEngineOk);
        ASSERT_EQ(list->setCurrentIndex(list->count() - 1), kEngineOk);
        const int32_t count = list->count();

        const XpString destination = temp.Path("versions.VZK");
        XpImageIoQMT_RAW io;
        // A .VZK file as the camera wrote it has no link for versions in its
        // private data: the written file gets one.
        ASSERT_EQ(io.WriteVersions(source, destination, *list, 1, nullptr, nullptr), XP_OK);
        EXPECT_EQ(orientationOf(destination), 8);

        RawImageFile reopened;
        ASSERT_EQ(reopened.open(destination, true), kEngineOk);
        EXPECT_EQ(reopened.adjuster()->userContrast, -4);
        ASSERT_NE(reopened.versions(), nullptr);
        EXPECT_EQ(reopened.versions()->count(), count);
        EXPECT_EQ(reopened.versions()->currentIndex(), count - 1);
        EXPECT_EQ(reopened.versions()->current()->getAdjuster().userContrast, -4);

        // Another version made current in place.
        ASSERT_EQ(io.SetCurrentVersion(destination, 0), XP_OK);
        uint32_t index = 9;
        ASSERT_EQ(xpReadCurrentVersionIndex(destination, index), XP_OK);
        EXPECT_EQ(index, 0u);
        EXPECT_EQ(io.SetCurrentVersion(destination, count), XP_E_INVALID_ARG);
    }
}

// The written file is written again and again, as a user saves it: every
// time its settings and versions open again, its samples stay as they were
// and it does not grow. A .VZK as the camera writes it has no link to a
// versions block in its private IFD; the first save puts a copy of that IFD
// with the link behind the samples, which every later rewrite must carry.
// A .QM2 shorter than the fixed layout's header area is written as well.
TEST(RawWriteBack, FilesAreWrittenAgainAndAgainAndKeepTheirSamples)
{
    for (const Source& s : kSources) {
        SCOPED_TRACE(s.name);
        xpfixtures::XpTempDir temp;
        xpfixtures::RawFileOptions o;
        o.format = s.format;
        o.modelCode = s.model;
        o.width = 256;
        o.height = 192;
        showAtOwnSize(o);
        // A large preview too small for the new one, and samples longer
        // than the 64 KB it takes: the first save moves it behind the
        // versions block, and every later one again.
        o.previewWidth = 32;
        o.previewHeight = 24;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
        ASSERT_TRUE(raw.error.empty()) << raw.error;
        const XpString source = temp.WriteBytes(s.name, raw.bytes);
        const XpString destination = temp.Path("saved.VZK");

        XpImageIoQMT_RAW io;
        std::vector<uint8_t> samples;
        int64_t size = 0;
        int64_t growth = 0;
        for (int32_t save = 0; save < 4; ++save) {
            SCOPED_TRACE(save);
            const XpString from = save == 0 ? source : destination;
            RawImageFile document;
            ASSERT_EQ(document.open(from, true), kEngineOk);
            RawVersionList* list = document.versions();
            ASSERT_NE(list, nullptr);
            UserAdjuster settings = list->current()->getAdjuster();
            settings.userExposure = int16_t(20 * save - 30);
            ASSERT_EQ(list->addCopy(settings, nullptr, nullptr, false), kEngineOk);
            ASSERT_EQ(list->setCurrentIndex(list->count() - 1), kEngineOk);
            const int32_t count = list->count();
            ASSERT_EQ(io.WriteVersions(from, destination, *list, 0, nullptr, nullptr), XP_OK);
            document.close();

            RawImageFile reopened;
            ASSERT_EQ(reopened.open(destination, true), kEngineOk);
            EXPECT_EQ(reopened.adjuster()->userExposure, 20 * save - 30);
            ASSERT_NE(reopened.versions(), nullptr);
            EXPECT_EQ(reopened.versions()->count(), count);
            EXPECT_EQ(reopened.versions()->currentIndex(), count - 1);
            reopened.close();

            // The samples where the written file's SubIFD names them.
            const XpSharedPtr<XpTiffTagManager> tags = io.ReadTagManager(destination);
            const XpTiffTagIFD* sub = tags ? tags->SubIfd() : nullptr;
            ASSERT_NE(sub, nullptr);
            uint32_t at = 0;
            uint32_t length = 0;
            ASSERT_EQ(xpGetShortOrLongTag(sub, 273, at, false), XP_OK);
            ASSERT_EQ(xpGetShortOrLongTag(sub, 279, length, false), XP_OK);
            const std::string text = temp.Read("saved.VZK");
            const std::vector<uint8_t> written(text.begin(), text.end());
            ASSERT_LE(uint64_t(at) + length, written.size());
            // Both previews lie inside the file and are JPEG images.
            for (const XpTiffTagIFD* ifd : {tags->IfdAt(0), tags->IfdAt(1)}) {
                uint32_t jpeg = 0;
                uint32_t bytes = 0;
                ASSERT_NE(ifd, nullptr);
                ASSERT_EQ(xpGetShortOrLongTag(ifd, 513, jpeg, false), XP_OK);
                ASSERT_EQ(xpGetShortOrLongTag(ifd, 514, bytes, false), XP_OK);
                ASSERT_LE(uint64_t(jpeg) + bytes, written.size());
                EXPECT_TRUE(bytes > 2 && written[jpeg] == 0xFF && written[jpeg + 1] == 0xD8);
            }
            const std::vector<uint8_t> now(written.begin() + at, written.begin() + at + length);
            if (save == 0) {
                samples = now;
                // A .VZK and a .QM2 keep the bytes of their own samples.
                if (s.format != xpfixtures::RawFormat::Qmt) {
                    const auto begin = raw.bytes.begin() + raw.layout.strip;
                    EXPECT_TRUE(std::equal(begin, begin + raw.layout.stripBytes, now.begin(), now.end()));
                }
            } else {
                EXPECT_EQ(now, samples);
            }
            // One more version each time: the file grows by about the same
            // (a preview and settings), never by a copy of what it held.
            const int64_t grown = int64_t(written.size()) - size;
            if (save >= 2) {
                EXPECT_LT(grown, growth + growth / 2 + 4096);
            }
            growth = grown;
            size = int64_t(written.size());
        }
    }
}

TEST(RawWriteBack, AsShotSettingsOfAFileGoToTheClipboard)
{
    xpfixtures::XpTempDir temp;
    const XpString source = writeSource(temp, kSources[0]);
    RawImageFile file;
    ASSERT_EQ(file.open(source, false), kEngineOk);
    const int32_t format = XpDevelopmentParameters::ClipboardFormat();
    XpImageIoQMT_RAW io;
    ASSERT_EQ(io.CopyDevelopmentParametersToClipboard(source, format), XP_OK);
    XpDevelopmentParameters pasted;
    ASSERT_EQ(pasted.LoadFromClipboard(format), XP_OK);
    EXPECT_EQ(pasted.GetAdjuster()->userColorTemp, file.parser()->asShotAdjuster()->userColorTemp);
    EXPECT_EQ(pasted.GetColorMode(), file.parser()->asShotAdjuster()->userSelectColorMode);

    EXPECT_EQ(io.CopyDevelopmentParametersToClipboard(temp.Path("gone.vzk"), format), XP_E_FILE_DATA);
}

} // namespace raw_write_back_test
