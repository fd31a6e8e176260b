#pragma once
// DemosaicStage: turns one tile of the RAW mosaic into full red, green and
// blue planes and a detail plane, and later adds that detail to luma
// (sharpening).
//
// The pipeline that develops a tile hands run() its work buffer: the tile's
// mosaic samples (one colour per site, black level not yet removed) with 8
// further samples on every side, the tile's top-left sample at the buffer's
// origin. The stage demosaics in its own work planes and stores the tile's
// w x h interior into four level planes (red, green, blue in Q14, and the
// signed detail), in level coordinates. Two chains exist, chosen by the
// colour balance: the Bayer chain for three-colour patterns, which decides
// per sample between row- and column-completed green, and the four-colour
// chain for the layout 11, 0, 2, 1 (site 0 a fourth colour, 1 red, 2 blue,
// 3 green). After the colour stage has made luma, sharpen() adds the
// cored, weighted detail to it; the pipeline calls it at full size only
// (RenderSettings::kFullSize).
//
// Every step is a kernel of DemosaicKernels in the form the settings select
// (RenderSettings::kVectorKernels), so a tile comes out the same sample for
// sample on every machine for one setting of that switch.
//
// Life: setup() allocates the work planes once (no allocation per tile),
// attach() names the source of the camera record, the user's settings and
// the colour balance. Work planes keep their contents from tile to tile;
// only the outermost margin samples of a tile's work depend on them, never
// what is stored. A stage is used by one thread at a time; several stages
// may read one source at once.
//
// The chains and sharpen() answer nothing and throw nothing. They write
// nothing when the stop flag is set on entry (sharpen() does not read it),
// when the stage is not set up or attached, when the source has no record
// or adjuster, or when the rectangle and planes do not fit: a tile is 1..256
// samples each way and no larger than the work planes, the input is laid
// out for it with a margin of at least 8, and every output plane holds the
// rectangle.

#include <cstdint>
#include <memory>

#include "engine/core/PlaneBuffer.h"
#include "engine/core/RenderSettings.h"
#include "engine/stages/DemosaicSource.h"

namespace vize_moriva {

class RenderPipeline;

class DemosaicStage {
public:
    // The work planes by role. Planes a chain does not use keep what they
    // held.
    enum Role : int32_t {
        kMosaic,           // the input tile, then black-corrected
        kRedSamples,       // the mosaic's samples of one colour, 0 at other sites
        kGreenSamples,
        kBlueSamples,
        kFourthSamples,    // four-colour chain only
        kGreenRows,        // green completed along rows
        kGreenColumns,     // green completed along columns
        kGreenAverage,     // green completed by the two-dimensional average
        kCurvatureColumns, // curvature of kGreenRows across rows
        kCurvatureRows,    // curvature of kGreenColumns across columns
        kEdge,             // edge energy
        kWeight,           // weight of the column direction, 4096 = 1.0 (Bayer)
        kRed,              // colour differences, then the finished colour planes
        kGreen,
        kBlue,
        kFourthDifference, // four-colour chain: fourth colour minus kGreenAverage, then full
        kDetail,
        kBoost,            // edge boost
        kScratchA,
        kScratchB,
        kScratchC,
        kScratchD,
        kScratchE,
        kScratchF,
        kRoleCount
    };

    // The weight of the column direction that stands for 1.0.
    static constexpr int32_t kDirectionOne = 4096;

    // What sharpen() hands the sharpening kernel: overshoot and undershoot
    // weights (64 = 1.0), gain (256 = 1.0) and coring threshold.
    struct Sharpening {
        int32_t overshootWeight = 0;
        int32_t undershootWeight = 0;
        int32_t gain = 0;
        int32_t threshold = 0;
    };

    DemosaicStage();
    virtual ~DemosaicStage();

    DemosaicStage(const DemosaicStage&) = delete;
    DemosaicStage& operator=(const DemosaicStage&) = delete;

    // Remembers the pipeline (not owned, not read) and allocates the work
    // planes as size x size samples with a margin of 8, cleared; the
    // pipeline passes 256. 0; 2 for a size outside 1..256; 3 when memory
    // runs out. On failure the stage keeps the planes it had.
    virtual int setup(RenderPipeline* pipeline, int32_t size);
    // Remembers where the camera record, user settings and colour balance
    // come from (not owned; null detaches).
    virtual void attach(const DemosaicSource* source);

    // Demosaics the tile left..right x top..bottom (level coordinates,
    // inclusive) from input into out0..out3 (red, green, blue, detail): the
    // four-colour chain when the colour balance's patternB is set, else the
    // Bayer chain.
    virtual void run(RenderSettings settings, const uint8_t& stopFlag, int32_t left, int32_t top, int32_t right,
                     int32_t bottom, const PlaneBuffer& input, PlaneBuffer& out0, PlaneBuffer& out1, PlaneBuffer& out2,
                     PlaneBuffer& out3);
    virtual void runFourColor(RenderSettings settings, const uint8_t& stopFlag, int32_t left, int32_t top,
                              int32_t right, int32_t bottom, const PlaneBuffer& input, PlaneBuffer& out0,
                              PlaneBuffer& out1, PlaneBuffer& out2, PlaneBuffer& out3);
    virtual void runBayer(RenderSettings settings, const uint8_t& stopFlag, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, const PlaneBuffer& input, PlaneBuffer& out0, PlaneBuffer& out1,
                          PlaneBuffer& out2, PlaneBuffer& out3);

    // Adds the detail plane to the luma plane over the rectangle (level
    // coordinates, inclusive) under the user's sharpening settings, most at
    // mid-grey and nothing at black or at full scale. The stop flag is not
    // read.
    void sharpen(RenderSettings settings, const uint8_t& stopFlag, int32_t left, int32_t top, int32_t right,
                 int32_t bottom, const PlaneBuffer& detailPlane, PlaneBuffer& lumaPlane) const;

    // The sharpening the user's settings and the camera's defaults give.
    // The sliders run from -100 to 100 (0: the camera's default gain and
    // threshold, overshoot and undershoot weights 64); values beyond act as
    // the nearest end. A negative exposure (300 per exposure value) lowers
    // the gain: -600 halves it. Computed with rounding to nearest whatever
    // the calling thread's mode.
    static Sharpening sharpeningFor(const UserAdjuster& adjuster, uint16_t defaultGain, uint16_t defaultThreshold);

    // The sites the Bayer chain takes red and blue colour differences on:
    // the last site (0..3) of code 0, else 1, and the last of code 2, else
    // 2.
    struct ColourSites {
        int32_t red = 1;
        int32_t blue = 2;
    };
    static ColourSites colourSites(const int32_t (&cfaPattern)[4]);

    // The share of colour difference that chroma suppression keeps, 256 =
    // all of it: 256 - (edge * strength) >> 10, never below 0 (strong
    // edges lose their colour fringes entirely) nor above 256.
    static int32_t chromaKept(int32_t edge, uint16_t strength);

    // A work plane, for inspection; null before setup.
    const PlaneBuffer* workPlane(Role role) const;

private:
    struct Tile;
    bool prepare(const uint8_t& stopFlag, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 const PlaneBuffer& input, PlaneBuffer& out0, PlaneBuffer& out1, PlaneBuffer& out2, PlaneBuffer& out3,
                 Tile& tile) const;
    PlaneBuffer& plane(Role role) const { return m_planes[role]; }
    // Steps both chains share: green completed from its samples with its
    // curvatures and edge energy; chroma suppression and smoothing of the
    // red and blue differences; the edge boost of the average green into
    // kBoost; negative colours to 0 and the tile stored.
    void completeGreen(const RenderSettings& settings, const Tile& tile, const PlaneBuffer& samples) const;
    void suppressChroma(const Tile& tile, uint16_t strength) const;
    void smoothColourDifferences(const RenderSettings& settings, const Tile& tile) const;
    void boostEdges(const RenderSettings& settings, const Tile& tile) const;
    void finish(const RenderSettings& settings, const Tile& tile, PlaneBuffer& out0, PlaneBuffer& out1,
                PlaneBuffer& out2, PlaneBuffer& out3) const;

    RenderPipeline* m_pipeline = nullptr;
    const DemosaicSource* m_source = nullptr;
    std::unique_ptr<PlaneBuffer[]> m_planes;
    int32_t m_size = 0;
};

} // namespace vize_moriva
