#pragma once
// ColorLut3DSet: every colour table the colour stage reads for one
// development processor.
//
// The set holds the exposure gain (64 = 1.0), the white-balance gains
// (1024 = 1.0), the camera matrix, the luma weights (8192 = 1.0), the
// 65536-entry gamma and tone tables (read at input + 32768) with their
// inverses, the highlight weights, and two 33 x 33 x 33 colour look-up
// tables: the beginning table, which carries the camera's colour rendering,
// and the main table, which adds the user's colour adjustments and is the
// one the colour stage applies. It reads the camera record, the colour
// balance and the KLV settings through its processor.
//
// The processor drives it in three steps: build once in its setup, update
// with every new adjustment and rebuild after the other table objects.
// update compares the adjustment with the values the tables were built
// from and marks the tables the change invalidates; rebuild recomputes the
// marked ones in a fixed order (exposure, white balance, camera matrix,
// gamma, luma weights, tone, YcComp choice, contrast, beginning table,
// hue-and-saturation plane, main table). The first update after build marks
// everything. The camera matrix, luma weights, YcComp choice and
// hue-and-saturation plane are marked once and cleared by the rebuild that
// serves them; the other marks stay until the next update, so a second
// rebuild repeats their steps with the same result. The effect mode,
// sharpening and noise-reduction settings mark nothing here.
//
// The set has no lock of its own: update and rebuild run while the
// processor's tables are held exclusively; the stages only read.

#include <cstdint>
#include <memory>

#include "engine/core/DevelopmentProcessor.h"

namespace vize_moriva {

class ColorAdjustmentBuilder;
class ColorRenderingBuilder;
class HueSaturationTable;
class Lut3D;
class NewerCameraHueSatBuilder;
class OlderCameraHueSatBuilder;
class ToneTableBuilder;
class YcComp3DLut;

class ColorLut3DSet {
public:
    static constexpr int32_t kTableLength = 65536;
    static constexpr int32_t kInverseToneLength = 16384;
    static constexpr int32_t kContrastCurveLength = 512;

    // Rebuild marks: -1 never set, 0 clean, 1 to be rebuilt.
    struct Marks {
        int32_t exposure = -1;
        int32_t balance = -1;
        int32_t cameraMatrix = -1;
        int32_t lumaWeight = -1;
        int32_t ycComp = -1;
        int32_t hueSat = -1;
        int32_t gamma = -1;
        int32_t tone = -1;
        int32_t contrast = -1;
        int32_t beginningLut = -1;
        int32_t mainLut = -1;
    };

    // How many times rebuild has made each of the larger tables since build.
    struct Builds {
        int32_t gamma = 0;
        int32_t tone = 0;
        int32_t beginningLut = 0;
        int32_t hueSat = 0;
        int32_t mainLut = 0;
    };

    // No tables; every mark -1.
    ColorLut3DSet();
    virtual ~ColorLut3DSet();

    ColorLut3DSet(const ColorLut3DSet&) = delete;
    ColorLut3DSet& operator=(const ColorLut3DSet&) = delete;

    // Remembers the processor (not owned), builds the contrast curves and
    // creates the builders and tables. 0, or an engine code (3 out of
    // memory), after which the set holds no table.
    int build(DevelopmentProcessor* processor);
    // Marks the tables the adjustment invalidates, then remembers its
    // values. 0.
    int update(const UserAdjuster& adjuster);
    // Recomputes the marked tables. Without a processor or a camera record
    // nothing changes. 0.
    int rebuild();

    // The owning processor (not owned); null before the set is built.
    DevelopmentProcessor* processor() const { return m_processor; }
    const Marks& marks() const { return m_marks; }
    const Builds& builds() const { return m_builds; }

    uint16_t exposureGain() const { return m_exposureGain; }
    const int16_t* balanceGains() const { return m_balanceGains; }
    // Twelve values: a 3 x 3 matrix (1024 = 1.0), then three more.
    const int16_t* cameraMatrix() const { return m_cameraMatrix; }
    const int16_t* lumaWeights() const { return m_lumaWeights; }
    const int16_t* gammaTable() const { return m_gammaTable.get(); }
    const int16_t* toneTable() const { return m_toneTable.get(); }
    const int16_t* inverseGammaTable() const { return m_inverseGammaTable.get(); }
    const int16_t* inverseToneTable() const { return m_inverseToneTable.get(); }
    const int16_t* highlightWeights() const { return m_highlightWeights.get(); }
    const int16_t* balanceMatrix() const { return m_balanceMatrix; }
    const int16_t* renderingMatrix() const { return m_renderingMatrix; }
    const int16_t* lowContrastCurve() const { return m_lowContrastCurve; }
    const int16_t* highContrastCurve() const { return m_highContrastCurve; }
    const Lut3D* beginningLut() const { return m_beginningLut.get(); }
    const Lut3D* mainLut() const { return m_mainLut.get(); }
    const HueSaturationTable* hueSaturationTable() const { return m_hueSatTable.get(); }
    // The YcComp table the main table compensates with; null before the
    // first rebuild.
    const YcComp3DLut* ycCompLut() const { return m_ycCompLut; }
    const ColorRenderingBuilder* renderingBuilder() const { return m_renderingBuilder.get(); }

    // The adjustment values the tables were built from.
    int32_t effectMode() const { return m_cached.effectMode; }
    int32_t hueTurnBlock() const { return m_cached.hueTurnBlock; }

protected:
    DevelopmentProcessor* m_processor = nullptr;

private:
    struct Cached {
        int32_t colorMode = -1;
        int32_t exposure = -1;
        int32_t whiteBalanceMode = -1;
        int32_t colorTemp = -1;
        int32_t tempAdjust = -1;
        int32_t colorRendering = -1;
        int32_t grayPointX0 = -1;
        int32_t grayPointY0 = -1;
        int32_t grayPointX1 = -1;
        int32_t grayPointY1 = -1;
        int32_t saturation = -1;
        int32_t contrast = -1;
        int32_t hue = -1;
        int32_t effectMode = -1;
        int32_t hueTurnBlock = -1;
        int32_t enableKlv = -1;
        int32_t klvShadow = -1;
        int32_t klvHilite = -1;
    };
    void release();
    void buildContrastCurves();
    void buildExposureGain();
    void buildBalanceGains();
    void buildToneTable(const CameraProcessingRecord& record);
    void buildHighlightWeights(const CameraProcessingRecord& record);
    void buildBeginningLut(const CameraProcessingRecord& record);
    void buildHueSaturationPlane(const CameraProcessingRecord& record);
    void buildMainLut();

    Cached m_cached;
    Marks m_marks;
    Builds m_builds;
    int16_t m_lowContrastCurve[kContrastCurveLength] = {};
    int16_t m_highContrastCurve[kContrastCurveLength] = {};
    std::unique_ptr<int16_t[]> m_toneScratch;
    int16_t m_renderingMatrix[9] = {};
    int16_t m_cameraMatrix[12] = {};
    uint16_t m_exposureGain = 64;
    int16_t m_balanceGains[3] = {1024, 1024, 1024};
    std::unique_ptr<int16_t[]> m_gammaTable;
    int16_t m_lumaWeights[3] = {};
    std::unique_ptr<int16_t[]> m_toneTable;
    std::unique_ptr<int16_t[]> m_highlightWeights;
    const YcComp3DLut* m_ycCompLut = nullptr;
    int16_t m_balanceMatrix[9] = {1024, 0, 0, 0, 1024, 0, 0, 0, 1024};
    std::unique_ptr<int16_t[]> m_inverseGammaTable;
    std::unique_ptr<int16_t[]> m_inverseToneTable;

    // Tables no step of the engine fills or reads, kept with the others.
    std::unique_ptr<Lut3D> m_abstractCreativeLut;
    std::unique_ptr<Lut3D> m_creativeLut;
    std::unique_ptr<Lut3D> m_beginningLut;
    std::unique_ptr<HueSaturationTable> m_hueSatTable;
    std::unique_ptr<Lut3D> m_mainLut;

    std::unique_ptr<ColorRenderingBuilder> m_renderingBuilder;
    std::unique_ptr<OlderCameraHueSatBuilder> m_olderHueSatBuilder;
    std::unique_ptr<NewerCameraHueSatBuilder> m_newerHueSatBuilder;
    std::unique_ptr<ColorAdjustmentBuilder> m_adjustmentBuilder;
    std::unique_ptr<ToneTableBuilder> m_toneBuilder;
};

} // namespace vize_moriva
