#pragma once
// DevelopmentProcessor: the per-image owner of everything the pixel stages
// read besides the planes.
//
// It keeps its own copy of the camera processing record of the current
// colour mode, the current user adjustment, and the four table objects
// built from them: NoiseReductionTables, ColorBalanceSettings, KlvSettings
// and ColorLut3DSet. Each raw tile document owns one; the table objects
// remember it and read the record and the adjustment through it.
//
// This header holds the processor's state, its accessors and the grey-point
// measurement of white-balance mode 3. The operations that install the
// members (setup), hand over a new adjustment or record and rebuild the
// tables are added as further virtual operations in front of the
// accessors; until then the members are installed by a derived class.
//
// The record, the adjustment and the table objects are written only under
// the RAW file's lock; the stages read them from several tile threads at
// once afterwards, without a lock and without writing them.

#include <cstdint>
#include <memory>

#include "engine/UserAdjuster.h"
#include "engine/core/CameraProcessingRecord.h"

namespace vize_moriva {

class ColorBalanceSettings;
class ColorLut3DSet;
class KlvSettings;
class NoiseReductionTables;
class PlaneBuffer;
class RawTileDocument;

class DevelopmentProcessor {
public:
    // No members: no record, adjustment or table object; colour mode 0,
    // colour-mode parameter -1, model code -1, model class 0.
    DevelopmentProcessor();
    virtual ~DevelopmentProcessor();

    DevelopmentProcessor(const DevelopmentProcessor&) = delete;
    DevelopmentProcessor& operator=(const DevelopmentProcessor&) = delete;

    RawTileDocument* document() const { return m_document; }
    // The full-size raw plane, which the grey point is measured on.
    PlaneBuffer* rawPlane() const { return m_rawPlane; }
    // The processor's copy of the record of the current colour mode.
    const CameraProcessingRecord* cameraRecord() const { return m_cameraRecord.get(); }
    // The adjustment the tables are (or are being) built for.
    const UserAdjuster* adjuster() const { return m_adjuster.get(); }
    NoiseReductionTables* noiseReductionTables() const { return m_noiseReductionTables.get(); }
    ColorBalanceSettings* colorBalance() const { return m_colorBalance.get(); }
    KlvSettings* klvSettings() const { return m_klvSettings.get(); }
    ColorLut3DSet* colorLutSet() const { return m_colorLutSet.get(); }

    // Copied from the record.
    bool asShot() const { return m_asShot != 0; }
    int32_t colorMode() const { return m_colorMode; }
    int32_t colorModeParameter() const { return m_colorModeParameter; }
    // The pipeline takes the old development path only up to 257.
    int32_t modelCode() const { return m_modelCode; }
    // 1: a rebuild drives the record's camera parameter set.
    int32_t modelClass() const { return m_modelClass; }

    // The grey-point white balance: red and blue gains (1.0 = neutral, each
    // 0.2..5) that make the mean of the raw rectangle (x0, y0)-(x1, y1),
    // inclusive, neutral, blended with the camera's own multipliers where
    // the area is too dark or too bright to trust. A rectangle less than
    // three samples wide or high is widened so that every site of the
    // colour-filter cell is measured. Without a record or a raw plane both
    // gains are 1.0; a rectangle wholly outside the plane gives the camera's
    // multipliers. Single-precision arithmetic throughout.
    void grayPointGains(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float& red, float& blue) const;

protected:
    RawTileDocument* m_document = nullptr;
    PlaneBuffer* m_rawPlane = nullptr;
    std::unique_ptr<CameraProcessingRecord> m_cameraRecord;
    std::unique_ptr<UserAdjuster> m_adjuster;
    std::unique_ptr<NoiseReductionTables> m_noiseReductionTables;
    std::unique_ptr<ColorBalanceSettings> m_colorBalance;
    std::unique_ptr<KlvSettings> m_klvSettings;
    std::unique_ptr<ColorLut3DSet> m_colorLutSet;
    uint8_t m_asShot = 0;
    int32_t m_colorMode = 0;
    int32_t m_colorModeParameter = -1;
    int32_t m_modelCode = -1;
    int32_t m_modelClass = 0;
};

} // namespace vize_moriva
