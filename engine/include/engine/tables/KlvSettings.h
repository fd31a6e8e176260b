#pragma once
// KlvSettings: what the KLV stage (the dynamic-range adjustment) needs from
// the camera and from the user's two KLV sliders.
//
// The camera records a ten-point tone curve in the KLV code domain (codes
// 0..0xEFFF, 4096 per doubling), whose shadow points (3 and 4) and
// highlight point (5) the shadow and highlight sliders move; rebuild turns
// it into the two 256-entry curves the stage looks codes up in, and the
// curve's slope between points 4 and 6. The camera also records an 8 x 6
// table of per-block target codes (resampled here from whatever grid the
// file carries), gain limits for colour and luma, an overall KLV gain, the
// mix weights for raised and lowered values and the luma weights.
//
// Scales: curveSlope, chromaGain and lumaGain 4096 = 1.0; klvGain 256 =
// 1.0; raiseMix and lowerMix 256 = the new value alone; the luma weights
// sum to 256.
//
// The development processor owns one instance: it attaches itself, calls
// setCameraRecord whenever it takes a camera record, and setFromAdjuster
// and rebuild for every adjustment; the curve is rebuilt only when a KLV
// value changed. All of this runs under the RAW file's lock; the stages
// only read.

#include <cstdint>

#include "engine/tables/KlvCurveTools.h"

namespace vize_moriva {

class DevelopmentProcessor;
class UserAdjuster;
struct CameraProcessingValues;

class KlvSettings {
public:
    static constexpr int32_t kPointCount = 10;
    static constexpr int32_t kCurveLength = 256;
    static constexpr int32_t kBlockColumns = 8;
    static constexpr int32_t kBlockRows = 6;
    static constexpr int32_t kBlockCount = kBlockColumns * kBlockRows;
    // The target of every block when the file carries no usable table.
    static constexpr uint16_t kDefaultBlockTarget = 0xB86A;
    // changeFlags bits.
    static constexpr int32_t kHighlightChanged = 1 << 0;
    static constexpr int32_t kShadowChanged = 1 << 1;
    static constexpr int32_t kEnableChanged = 1 << 3;

    // Cached slider values -1, so that the first adjustment always
    // rebuilds the curve; unit gains, mixes and slope; luma weights 54, 183,
    // 19; curves and block targets 0.
    KlvSettings();
    virtual ~KlvSettings();

    // Every value but the processor equal; nothing in the engine compares
    // settings.
    virtual bool equals(const KlvSettings& other) const;
    virtual bool operator==(const KlvSettings& other) const { return equals(other); }
    virtual bool operator!=(const KlvSettings& other) const { return !equals(other); }

    // Remembers the processor (not owned), whose camera record is read. 0.
    virtual int attach(DevelopmentProcessor* processor);
    // Rebuilds the curve from the record and the cached sliders when a KLV
    // value changed since the last adjustment; otherwise nothing changes.
    // Answers 0.
    virtual int rebuild();
    // Notes which of the KLV switch and sliders differ from the cached
    // values, then caches them.
    virtual void setFromAdjuster(const UserAdjuster& adjuster);
    // Reads the block targets, the KLV gain, the mixes and the luma weights
    // from the processor's camera record. Without a record nothing changes.
    virtual void setCameraRecord();
    // The KLV gain while KLV is switched on, else 256 (1.0).
    virtual uint16_t klvGain() const;

    int32_t cachedKlvHilite() const { return m_cachedKlvHilite; }
    int32_t cachedKlvShadow() const { return m_cachedKlvShadow; }
    int32_t cachedKlvEnable() const { return m_cachedKlvEnable; }
    int32_t changeFlags() const { return m_changeFlags; }
    // The control points (kPointCount each), as moved by the sliders.
    const uint16_t* curveX() const { return m_curveX; }
    const uint16_t* curveY() const { return m_curveY; }
    // The curve's x at kCurveLength even steps up to the last control
    // point, and its value there.
    const uint16_t* curve0() const { return m_curve0; }
    const uint16_t* curve1() const { return m_curve1; }
    uint16_t curveSlope() const { return m_curveSlope; }
    uint16_t chromaGain() const { return m_chromaGain; }
    uint16_t lumaGain() const { return m_lumaGain; }
    // kBlockCount target codes, kBlockColumns per row.
    const uint16_t* blockTargets() const { return m_blockTargets; }
    uint16_t raiseMix() const { return m_raiseMix; }
    uint16_t lowerMix() const { return m_lowerMix; }
    // Red, green, blue.
    uint16_t klvLumaWeight(int32_t c) const { return m_klvLumaWeights[c]; }

private:
    void readBlockTargets(const CameraProcessingValues& record);

    DevelopmentProcessor* m_processor = nullptr;
    int32_t m_cachedKlvHilite = -1;
    int32_t m_cachedKlvShadow = -1;
    int32_t m_cachedKlvEnable = -1;
    int32_t m_changeFlags = 0;
    uint16_t m_curveX[kPointCount] = {};
    uint16_t m_curveY[kPointCount] = {};
    uint16_t m_curve0[kCurveLength] = {};
    uint16_t m_curve1[kCurveLength] = {};
    uint16_t m_curveSlope = 4096;
    uint16_t m_chromaGain = 4096;
    uint16_t m_lumaGain = 4096;
    uint16_t m_blockTargets[kBlockCount] = {};
    uint16_t m_klvGain = 256;
    uint16_t m_raiseMix = 256;
    uint16_t m_lowerMix = 256;
    uint16_t m_klvLumaWeights[3] = {54, 183, 19};
};

} // namespace vize_moriva
