// A generated .QM2 file from parse to developed tiles: the parser, the raw
// tile document with the engine's development processor, and the render
// pipeline with the engine's own stages.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "SpyTileStages.h"
#include "engine/core/EngineResult.h"
#include "engine/core/RawTileDocument.h"
#include "engine/core/Renderer.h"
#include "engine/formats/Parser.h"
#include "engine/formats/RawFormat.h"
#include "fixtures/raw/RawFileWriter.h"

namespace raw_development_test {

using namespace vize_moriva;
using vize_moriva::testing::DocumentSource;
using vize_moriva::testing::engineStagesWithSpies;
using vize_moriva::testing::StageCalls;

// Renders one document twice, first with useOldEngine and then without, and looks at the tiles,
// the result plane and the spy's count after each pass.
TEST(RawDevelopment, AQm2FileIsDevelopedTileByTileOnBothPaths)
{
    for (int32_t model : {1, 256}) {
        SCOPED_TRACE(::testing::Message() << "model " << model);
        xpfixtures::RawFileOptions o;
        o.format = xpfixtures::RawFormat::Qm2;
        o.modelCode = model;
        o.width = 512;
        o.height = 384;
        const xpfixtures::RawFile file = xpfixtures::WriteRawFile(o);
        ASSERT_TRUE(file.error.empty()) << file.error;
        Parser parser;
        ASSERT_EQ(parser.open(file.bytes.data(), int32_t(file.bytes.size()), kFormatQm2, 1), kEngineOk);

        RawTileDocument document;
        // The document is given a pointer to the parser. It is declared after the parser and
        // therefore destroyed before it.
        ASSERT_EQ(document.attachParser(&parser), kEngineOk);
        for (int32_t level = 0; level < 3; ++level) {
            int32_t w = 0, h = 0;
            // Each level's size is derived from the parsed image size, so the parser must have
            // opened the file first.
            RawTileDocument::levelSize(level, parser.width(), parser.height(), w, h);
            ASSERT_EQ(document.createLevel(w, h, 0, true, level), kEngineOk);
        }
        document.invalidateAll();
        EXPECT_EQ(document.processor()->modelCode(), model);

        for (bool oldEngine : {true, false}) {
            SCOPED_TRACE(oldEngine ? "UseOldEngine" : "normal path");
            // A new counter for each pass, shared between the test and the stages handed to the
            // renderer, so the first pass cannot hide a call in the second.
            auto calls = std::make_shared<StageCalls>();
            DocumentSource source(&document);
            UserAdjuster adjuster(*parser.asShotAdjuster());
            // Each pass starts from the as-shot value and adds a different amount, so the second
            // does not ask for the settings that the first has just developed.
            adjuster.userSaturation += oldEngine ? 1 : 2;
            RenderRequest request;
            request.adjuster = &adjuster;
            request.file = &source;
            // The corner is inclusive: 512 x 384 samples end at column 511 and row 383.
            request.right = 511;
            request.bottom = 383;
            request.useOldEngine = oldEngine;
            vize_moriva_utility::Renderer renderer(engineStagesWithSpies(calls));
            EXPECT_EQ(renderer.render(request), kEngineOk);
            EXPECT_EQ(renderer.failedTiles(), 0);
            for (int32_t t = 0; t < document.tileCount(0); ++t)
                EXPECT_EQ(document.tileState(t, 0), 10000) << t;
            // Compares pointers: the result is the document's own level 0 plane, not a copy. It is
            // an ASSERT because the loop below dereferences it.
            ASSERT_EQ(request.resultGreen, document.plane(2, 0));
            // Developed samples lie in the engine's range.
            for (int32_t y = 0; y < 384; y += 37)
                for (int32_t x = 0; x < 512; x += 41) {
                    // 0x3FFF is 16383, the largest 14-bit value. The steps of 37 and 41 visit 11
                    // rows and 13 columns, 143 samples in all, at both even and odd coordinates.
                    EXPECT_GE(*request.resultGreen->pixel(x, y), 0);
                    EXPECT_LE(*request.resultGreen->pixel(x, y), 0x3FFF);
                }
            EXPECT_EQ(calls->color, 0) << "no spy stands in for an engine stage";
        }
    }
}

} // namespace raw_development_test
