#pragma once
// Opening a RAW file that the fixture writer generates: the synthetic scene
// in one of the three containers, written to a temporary folder and opened
// the way the programs open a file from disk.

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/UserAdjuster.h"
#include "engine/core/EngineResult.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawTileDocument.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"

namespace vize_moriva::testing {

// The three containers the engine reads, each with a camera model of its
// kind, and the name a test file of it takes.
struct RawContainer {
    const char* name;
    xpfixtures::RawFormat format;
    int32_t model;
    const char* fileName;
};

inline constexpr RawContainer kRawContainers[] = {
    {"VZK model 258", xpfixtures::RawFormat::Vzk, 258, "generated.VZK"},
    {"QM2 model 1", xpfixtures::RawFormat::Qm2, 1, "generated.qm2"},
    {"QMT model 2", xpfixtures::RawFormat::Qmt, 2, "generated.qmt"},
};

// The as-shot settings with every stage of the development at work.
inline UserAdjuster everyStageAtWork(const UserAdjuster& asShot)
{
    UserAdjuster a(asShot);
    a.userEnableNR = 1;
    a.userNRAmout = 60;
    a.userNREdge = 30;
    a.userNRChroma = 50;
    a.userEnableKLV = 1;
    a.userKLVShadow = 40;
    a.userKLVHilite = 30;
    a.userSaturation = 12;
    a.userContrast = 10;
    a.userApComGain = 40;
    return a;
}

// Writes the file the options describe as `fileName` in `temp` and opens
// it into `file`; false (with a test failure) when either step fails or the
// file has no development settings.
inline bool openGeneratedFile(xpfixtures::XpTempDir& temp, const xpfixtures::RawFileOptions& options,
                              const char* fileName, RawImageFile& file)
{
    const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
    EXPECT_TRUE(raw.error.empty()) << raw.error;
    if (!raw.error.empty())
        return false;
    file.setAbortMarkerPath(temp.Path("abort"));
    const int code = file.open(temp.WriteBytes(fileName, raw.bytes), false);
    EXPECT_EQ(code, kEngineOk);
    return code == kEngineOk && file.adjuster();
}

// The same for the scene of width x height in one container.
inline bool openGeneratedFile(xpfixtures::XpTempDir& temp, xpfixtures::RawFormat format, int32_t model,
                              const char* fileName, uint32_t width, uint32_t height, RawImageFile& file)
{
    xpfixtures::RawFileOptions o;
    o.format = format;
    o.modelCode = model;
    o.width = width;
    o.height = height;
    o.keepDecoded = false;
    return openGeneratedFile(temp, o, fileName, file);
}

// Develops every tile of a level of the file anew with `developer`, whose
// pipelines are kept from its earlier develops as a renderer keeps its own,
// expecting every tile developed.
inline void developLevelAnew(RawImageFile& file, const UserAdjuster& settings, int32_t level, bool vector,
                             ParallelDeveloper& developer)
{
    file.resetTiles();
    EXPECT_EQ(developer.develop(file, settings, level, vector), kEngineOk);
    EXPECT_EQ(developer.failedTiles(), 0);
    for (int32_t t = 0; t < file.tileDocument()->tileCount(level); ++t)
        EXPECT_EQ(file.tileDocument()->tileState(t, level), 10000) << "tile " << t;
}

// The same on `threads` threads of a developer made for this develop alone.
inline void developLevelAnew(RawImageFile& file, const UserAdjuster& settings, int32_t level, bool vector,
                             int32_t threads)
{
    ParallelDeveloper developer(threads);
    developLevelAnew(file, settings, level, vector, developer);
}

} // namespace vize_moriva::testing
