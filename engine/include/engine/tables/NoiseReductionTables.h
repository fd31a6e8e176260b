#pragma once
// NoiseReductionTables: what the noise-reduction stage reads, made from the
// three noise-reduction sliders of the settings and the camera's noise
// parameters.
//
// Per colour channel (0 red, 1 green, 2 blue) the tables hold a noise
// strength, a detail gain and limit, a chroma threshold, a sigma table (the
// noise-dependent range of the sigma filter per smooth value) and a blend
// table (how much of a site's own value the filter's reference keeps, per
// local mean). The development processor owns one instance: it attaches
// itself, hands over every new adjustment with setFromAdjuster and calls
// build on every rebuild, before the other table objects. Every build
// recomputes every value from the last adjustment and the processor's
// camera record.
//
// Scales: blend weights 1024 = 1.0; detail gains 256 = 1.0; noise strengths
// in units of 1/32.
//
// Threads: setFromAdjuster and build run under the RAW file's lock while no
// tile is developed; the stages then only read, from several threads at
// once. The sigma tables are made here, once per build, so that no tile
// ever writes what another tile reads.

#include <cstdint>
#include <memory>

namespace vize_moriva {

class DevelopmentProcessor;
class UserAdjuster;

class NoiseReductionTables {
public:
    static constexpr int32_t kChannelCount = 3;
    static constexpr int32_t kTableLength = 32768; // one entry per 15-bit value
    static constexpr int32_t kUnitWeight = 1024;
    static constexpr int32_t kUnitDetailGain = 256;
    static constexpr int32_t kSigmaLimit = 16383;

    // Disabled, detail gains 1.0; the tables hold zeros until the first
    // build.
    NoiseReductionTables();
    virtual ~NoiseReductionTables();

    NoiseReductionTables(const NoiseReductionTables&) = delete;
    NoiseReductionTables& operator=(const NoiseReductionTables&) = delete;

    // Remembers the processor (not owned), whose camera record build reads.
    // 0.
    int attach(DevelopmentProcessor* processor);
    // Takes the switch and the three sliders of the adjustment. 0.
    int setFromAdjuster(const UserAdjuster& adjuster);
    // Recomputes every value below. Without a processor or a record nothing
    // changes. 0; 3 when memory runs out (the sigma and blend tables are
    // then those of the last build).
    int build();

    bool enabled() const { return m_enabled != 0; }
    // Channel c (0..2).
    int32_t noiseStrength(int32_t c) const { return m_noiseStrength[c]; }
    int32_t detailGain(int32_t c) const { return m_detailGain[c]; }
    int32_t detailLimit(int32_t c) const { return m_detailLimit[c]; }
    int32_t chromaThreshold(int32_t c) const { return m_chromaThreshold[c]; }
    // kTableLength entries of channel c: the filter's range (0..16383) at a
    // smooth value, and the blend weight (0..1024) at a local mean.
    const int32_t* sigmaTable(int32_t c) const { return m_sigmaTables.get() + c * kTableLength; }
    const int32_t* blendWeights(int32_t c) const { return m_blendWeights.get() + c * kTableLength; }

    int32_t nrAmount() const { return m_nrAmount; }
    int32_t nrChroma() const { return m_nrChroma; }
    int32_t nrEdge() const { return m_nrEdge; }

private:
    // Three channels' tables one after the other, read-only once made and
    // shared with every other instance whose tables have the same inputs
    // (a few sets are kept process-wide), so that opening a file does not
    // compute them again.
    using Tables = std::shared_ptr<const int32_t[]>;

    Tables m_sigmaTables;
    Tables m_blendWeights;
    uint8_t m_enabled = 0;
    int32_t m_detailGain[kChannelCount] = {kUnitDetailGain, kUnitDetailGain, kUnitDetailGain};
    int32_t m_detailLimit[kChannelCount] = {};
    int32_t m_noiseStrength[kChannelCount] = {};
    int32_t m_chromaThreshold[kChannelCount] = {};
    DevelopmentProcessor* m_processor = nullptr;
    int32_t m_nrAmount = 0;
    int32_t m_nrChroma = 0;
    int32_t m_nrEdge = 0;
};

} // namespace vize_moriva
