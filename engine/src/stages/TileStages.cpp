/*
 * Puts the engine's concrete stages behind the abstract stage interfaces and hands them out as one
 * set. Each wrapper owns its stage, passes setup on, binds it to a document through attach, and
 * then forwards one tile's rectangle and planes per call. On the way, plane pointers become
 * references after a null check, except in the old engine's wrapper, and the noise reduction, KLV
 * and colour wrappers turn a failure code into a thrown error. Demosaicing reads its camera data
 * through a source object that follows the attached document; the others are given the document's
 * processor.
 */
#include "engine/stages/TileStages.h"

#include "engine/core/DevelopmentProcessor.h"
#include "engine/core/EngineResult.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/core/RawTileDocument.h"
#include "engine/stages/DemosaicSource.h"
#include "engine/stages/ColorStage.h"
#include "engine/stages/DemosaicStage.h"
#include "engine/stages/KlvStage.h"
#include "engine/stages/NoiseReductionStage.h"
#include "engine/stages/OldEngineStage.h"
#include "engine/tables/ColorBalanceSettings.h"

namespace vize_moriva {

namespace {

// The demosaic stage's view of a document: the current record, adjustment
// and colour balance of its development processor, asked afresh per tile.
class DocumentDemosaicSource : public DemosaicSource {
public:
    // The document is borrowed, not owned: it has to stay alive until another document or null is
    // set here.
    void setDocument(const RawTileDocument* document) { m_document = document; }

    const CameraProcessingValues* cameraRecord() const override
    {
        const DevelopmentProcessor* p = processor();
        return p ? p->cameraRecord() : nullptr;
    }
    const UserAdjuster* userAdjuster() const override
    {
        const DevelopmentProcessor* p = processor();
        return p ? p->adjuster() : nullptr;
    }
    // Without a document, a processor or settings, the caller gets the balance just as default
    // construction leaves it, and no error is raised.
    DemosaicColorBalance colorBalance() const override
    {
        DemosaicColorBalance balance;
        const DevelopmentProcessor* p = processor();
        if (const ColorBalanceSettings* settings = p ? p->colorBalance() : nullptr) {
            balance.patternB = settings->patternB() ? 1 : 0;
            balance.whiteBalanceRed = settings->whiteBalanceRed();
            balance.whiteBalanceBlue = settings->whiteBalanceBlue();
        }
        return balance;
    }

private:
    // The three queries above pass through here, so a missing document and a document without a
    // processor look the same to them.
    const DevelopmentProcessor* processor() const { return m_document ? m_document->processor() : nullptr; }

    const RawTileDocument* m_document = nullptr;
};

// The stage is given the address of m_source, a member of this object, so the wrapper must stay in
// place while a document is attached. Being declared first, m_source is also destroyed after the
// stage.
class DemosaicTile : public DemosaicTileStage {
public:
    int setup(RenderPipeline* pipeline, int32_t tileSize) override { return m_stage.setup(pipeline, tileSize); }
    void attach(RawTileDocument* document) override
    {
        // The source is switched before the stage is told, so a query made during attach already
        // meets the new document. For a null document the stage gets no source at all, rather than
        // one that answers null.
        m_source.setDocument(document);
        m_stage.attach(document ? &m_source : nullptr);
    }
    void run(const RenderSettings& settings, const char* stop, const InclusiveRect& tile, PlaneBuffer* input,
             PlaneBuffer* red, PlaneBuffer* green, PlaneBuffer* blue, PlaneBuffer* detail) override
    {
        // The stage takes references, which may not be formed from null pointers, so one missing
        // plane refuses the tile before the stage starts.
        if (!input || !red || !green || !blue || !detail)
            throw error{kEngineNotAvailable};
        // The byte is sampled once and any nonzero value becomes 1, so a cancel that arrives after
        // this line is not seen by this run.
        const uint8_t stopFlag = *stop != 0;
        m_stage.run(settings, stopFlag, tile.x0, tile.y0, tile.x1, tile.y1, *input, *red, *green, *blue, *detail);
    }
    void sharpen(const RenderSettings& settings, const char* stop, const InclusiveRect& tile, PlaneBuffer* detail,
                 PlaneBuffer* luma) override
    {
        if (!detail || !luma)
            throw error{kEngineNotAvailable};
        const uint8_t stopFlag = *stop != 0;
        m_stage.sharpen(settings, stopFlag, tile.x0, tile.y0, tile.x1, tile.y1, *detail, *luma);
    }

private:
    DocumentDemosaicSource m_source;
    DemosaicStage m_stage;
};

// Hands its planes on as pointers, so a null plane reaches the stage as it is instead of raising
// an error here.
class OldEngineTile : public OldEngineTileStage {
public:
    int setup(RenderPipeline* pipeline, int32_t tileSize) override { return m_stage.setup(pipeline, tileSize); }
    void attach(RawTileDocument* document) override { m_stage.attach(document ? document->processor() : nullptr); }
    // Asks the stage class rather than the object, so the answer depends on neither setup nor
    // attach.
    bool supportsLevelWidth(int32_t width) const override { return OldEngineStage::supportsLevelWidth(width); }
    void run(const char* stop, const InclusiveRect& tile, PlaneBuffer* raw, PlaneBuffer* planeCr, PlaneBuffer* planeY,
             PlaneBuffer* planeCb) override
    {
        m_stage.run(*stop != 0, tile.x0, tile.y0, tile.x1, tile.y1, raw, planeCr, planeY, planeCb);
    }

private:
    OldEngineStage m_stage;
};

// A stage's answer other than 0 is raised, so that the tile keeps its
// state.
void raiseFailure(int code)
{
    // The stage's own code travels in the error, so whoever catches it can still tell one failure
    // from another.
    if (code != kEngineOk)
        throw error{code};
}

// The stop pointer itself goes to the stage, unlike in the demosaic wrapper, so the byte can be
// read again while the tile is in work.
class NoiseReductionTile : public NoiseReductionTileStage {
public:
    int setup(RenderPipeline* pipeline, int32_t tileSize) override { return m_stage.setup(pipeline, tileSize); }
    void attach(RawTileDocument* document) override { m_stage.attach(document ? document->processor() : nullptr); }
    int process(const RenderSettings& settings, const char* stop, const InclusiveRect& tile, PlaneBuffer* raw,
                PlaneBuffer* work) override
    {
        if (!raw || !work)
            throw error{kEngineNotAvailable};
        // A failure leaves by exception here, so a normal return from this method carries no code
        // but kEngineOk.
        raiseFailure(m_stage.process(settings, stop, tile, *raw, *work));
        return kEngineOk;
    }

private:
    NoiseReductionStage m_stage;
};

class KlvTile : public KlvTileStage {
public:
    int setup(RenderPipeline* pipeline, int32_t tileSize) override { return m_stage.setup(pipeline, tileSize); }
    void attach(RawTileDocument* document) override { m_stage.attach(document ? document->processor() : nullptr); }
    int run(const RenderSettings& settings, const char* stop, const InclusiveRect& tile, PlaneBuffer* red,
            PlaneBuffer* green, PlaneBuffer* blue) override
    {
        if (!red || !green || !blue)
            throw error{kEngineNotAvailable};
        raiseFailure(m_stage.run(settings, stop, tile, *red, *green, *blue));
        return kEngineOk;
    }

private:
    KlvStage m_stage;
};

// Serves two conversions with one stage object: run takes separate input and output planes, while
// toRgb is given a single set of three.
class ColorTile : public ColorTileStage {
public:
    int setup(RenderPipeline* pipeline, int32_t tileSize) override { return m_stage.setup(pipeline, tileSize); }
    void attach(RawTileDocument* document) override
    {
        // The cast makes the argument a pointer to const, so the stage receives the processor for
        // reading only.
        m_stage.attach(static_cast<const DevelopmentProcessor*>(document ? document->processor() : nullptr));
    }
    int run(const RenderSettings& settings, const char* stop, const InclusiveRect& tile, PlaneBuffer* inR,
            PlaneBuffer* inG, PlaneBuffer* inB, PlaneBuffer* outCr, PlaneBuffer* outY, PlaneBuffer* outCb) override
    {
        if (!inR || !inG || !inB || !outCr || !outY || !outCb)
            throw error{kEngineNotAvailable};
        raiseFailure(m_stage.run(settings, stop, tile, *inR, *inG, *inB, *outCr, *outY, *outCb));
        return kEngineOk;
    }
    int toRgb(const RenderSettings& settings, const char* stop, const InclusiveRect& tile, PlaneBuffer* planeCr,
              PlaneBuffer* planeY, PlaneBuffer* planeCb) override
    {
        if (!planeCr || !planeY || !planeCb)
            throw error{kEngineNotAvailable};
        raiseFailure(m_stage.toRgb(settings, stop, tile, *planeCr, *planeY, *planeCb));
        return kEngineOk;
    }

private:
    ColorStage m_stage;
};

} // namespace

// Each call makes new wrappers with stages of their own, so two sets share no wrapper. Nothing is
// set up or attached yet; the caller does both before the first tile.
TileStageSet makeTileStages()
{
    // Each stage class of the engine is made here as it joins the engine.
    TileStageSet stages;
    stages.demosaic = std::make_unique<DemosaicTile>();
    stages.oldEngine = std::make_unique<OldEngineTile>();
    stages.noiseReduction = std::make_unique<NoiseReductionTile>();
    stages.klv = std::make_unique<KlvTile>();
    stages.color = std::make_unique<ColorTile>();
    return stages;
}

} // namespace vize_moriva
