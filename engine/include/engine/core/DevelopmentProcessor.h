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
// Life of a processor: made empty by the raw tile document, setup once
// with the document's full-size raw plane, then setCameraRecord whenever the
// colour mode changes, setAdjuster whenever the adjustment changes and
// rebuild after each such change. Handing over an adjustment only notes
// what must be recomputed; rebuild recomputes it. For cameras of model
// class 1 rebuild also writes the adjustment into the record's camera
// parameter set (applyAdjuster) and lets the set recompute the old path's
// registers. A class-1 record without a parameter set (a camera-made .VZK
// of the older models, whose VZK-form data are the camera's finished
// values) is developed from the record as it stands: nothing is
// recomputed, and the adjustment acts through the tables alone, as for the
// newer models.
//
// Threads: setup, setAdjuster, setCameraRecord and rebuild write the tables
// and hold the processor's table lock exclusively while they do. A thread
// that develops a tile holds readTables() for the whole tile, so that a
// rebuild never changes the tables under a tile half done; it must not
// call any of the four while holding it. generation() counts the hand-overs
// of adjustments and records: a tile developed under an older generation
// than the current one is stale and must be developed again.
//
// Errors: setup answers 0, the first non-zero code of a table object's
// preparation, or 3 (out of memory); the processor is then as it was.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>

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

    // Makes an empty record, a default adjustment and the four table
    // objects, links them to this processor and installs them in place of
    // the previous ones, with colour mode 0, colour-mode parameter -1 and
    // model code -1. On failure nothing changes. rawPlane and document are
    // not owned.
    virtual int setup(PlaneBuffer* rawPlane, RawTileDocument* document);

    // Whether the two processors develop with equal adjustments (both
    // without one count as equal).
    virtual bool adjusterEquals(const DevelopmentProcessor& other) const;
    bool sameAdjusterAs(const DevelopmentProcessor& other) const { return adjusterEquals(other); }
    bool adjusterDiffersFrom(const DevelopmentProcessor& other) const { return !adjusterEquals(other); }

    // Takes the adjustment and lets the table objects note what changed:
    // noise reduction, colour balance, KLV settings, then the look-up table
    // set. Nothing before setup.
    virtual void setAdjuster(const UserAdjuster& adjuster);
    // Recomputes what changed: noise reduction (only after setup, a new
    // record or a change of its switch or sliders; for model class 1
    // always), colour balance, KLV settings, the look-up table set (the
    // tables a changed setting feeds); then, for model class 1, the camera
    // parameter set. Nothing before setup.
    virtual void rebuild();
    // How many times rebuild has made the noise-reduction tables.
    int32_t noiseReductionBuilds() const { return m_noiseReductionBuilds.load(std::memory_order_relaxed); }
    // Writes the adjustment into the camera parameter set linked from the
    // record, in the set's normalised units, and for white-balance mode 3
    // the measured grey-point gains. Nothing without a set. 0.
    virtual int applyAdjuster();
    // Takes the record of a colour mode (its identity values, its copy with
    // the link to its camera parameter set) and the adjustment (null: the
    // current one stays), then lets the KLV settings re-read the record.
    // Nothing before setup.
    virtual void setCameraRecord(const CameraProcessingRecord& record, const UserAdjuster* adjuster);

    // Held by a thread for the whole of a tile's development: the tables do
    // not change meanwhile.
    std::shared_lock<std::shared_mutex> readTables() const { return std::shared_lock(m_tablesLock); }
    // Counts adjustments and records handed over, from 0.
    uint64_t generation() const { return m_generation.load(std::memory_order_acquire); }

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

private:
    mutable std::shared_mutex m_tablesLock;
    std::atomic<uint64_t> m_generation{0};
    bool m_noiseReductionStale = true;
    std::atomic<int32_t> m_noiseReductionBuilds{0};
};

} // namespace vize_moriva
