/*
 * Holds what raw file handlers share: geometry, orientation, colour-mode records, tone curves,
 * as-shot settings and the sample plane. A derived handler passes its parse steps to runParse;
 * those steps fill the members through the helpers here and decode into the plane, after which
 * runParse removes a mirror and drops the image pointer. Later calls answer from the stored
 * members. The base versions of parse, write and decodeRawData report kEngineNotAvailable.
 */
#include "engine/formats/FormatHandler.h"

#include <algorithm>

#include "base/XpThread.h"
#include "engine/core/EngineResult.h"
#include "engine/core/LevelPlanes.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/formats/ColorMode.h"
#include "engine/formats/TiffIfd.h"
#include "imaging/XpImageIo.h"

namespace vize_moriva {

// The as-shot adjuster exists from the start, so a parse can write to it without creating it.
FormatHandler::FormatHandler() : m_asShotAdjuster(std::make_unique<UserAdjuster>()) {}

FormatHandler::~FormatHandler() = default;

int32_t FormatHandler::parse(const uint8_t*, int32_t, int32_t)
{
    return kEngineNotAvailable;
}

int32_t FormatHandler::write(const UserAdjuster*, uint8_t*, int32_t, uint8_t*)
{
    return kEngineNotAvailable;
}

void FormatHandler::getRotation(int32_t* out) const
{
    if (out)
        *out = m_rotation;
}

void FormatHandler::setRotation(int32_t rotation)
{
    m_rotation = rotation;
}

void FormatHandler::getValidArea(int32_t out[4]) const
{
    if (!out)
        return;
    for (int32_t i = 0; i < 4; ++i)
        out[i] = m_validArea[i];
}

bool FormatHandler::supportsColorMode(int32_t) const
{
    return false;
}

int32_t FormatHandler::runParse(const std::function<int32_t()>& steps)
{
    XpFpuRoundingGuard nearest;
    const int32_t result = guardEngineCall(steps);
    // The mirror is taken out once the steps have succeeded, because it moves samples that must
    // already be in the plane.
    if (result == kEngineOk && m_mirrored)
        takeOutMirror();
    // The image is the caller's and may go once the parse has returned.
    m_rawData = nullptr;
    return result;
}

bool FormatHandler::carriesColorMode(int32_t mode) const
{
    // Slots may be empty, and the count is held to the array size as well.
    for (int32_t i = 0; i < m_colorModeRecordCount && i < kMaxColorModeRecords; ++i) {
        if (m_colorModeRecords[size_t(i)] && m_colorModeRecords[size_t(i)]->colorMode == mode)
            return true;
    }
    return false;
}

UserAdjuster* FormatHandler::defaultAdjuster(UserAdjuster* out) const
{
    if (!out)
        return out;
    const bool asShotMode = hasAsShotMode(m_modelCode);
    // Zeroing first means that the three switches below stay off unless the camera's values
    // replace them.
    for (int32_t i = 0; i < UserAdjuster::kFieldCount; ++i)
        out->setValue(i, 0);
    out->userSelectColorMode = asShotMode ? kColorModeAsShot : m_colorMode;
    out->userEffectMode = m_effectMode;
    out->userWhiteBalanceMode = 1;
    out->userColorTemp = UserAdjuster::kDefaultColorTemp;
    // The camera's own switches, when the caller asked for them and the
    // file records them.
    const CameraProcessingRecord* latest = m_latestModeRecord.get();
    if (asShotMode && m_parseFlag == 1 && latest) {
        out->userFlagHueTurnBlock = latest->hueTurnBlock;
        out->userEnableKLV = latest->klvEnable;
        // The record has two noise reduction flags and the adjuster one: either flag turns it on.
        out->userEnableNR = latest->noiseReductionEnable[0] != 0 || latest->noiseReductionEnable[1] != 0 ? 1 : 0;
    }
    return out;
}

int32_t FormatHandler::makeRawPlane(int32_t width, int32_t height)
{
    auto plane = std::make_unique<PlaneBuffer>();
    // The new plane replaces the old one after its allocation succeeds, so a failure leaves the
    // old one in place.
    if (plane->allocateZeroed(width, height, LevelPlanes::kRawMargin) != kEngineOk)
        return kEngineOutOfMemory;
    m_rawPlane = std::move(plane);
    return kEngineOk;
}

void FormatHandler::readDeferredSamples(RawSampleDecoder* decoder) const
{
    // Lets a decode run after runParse has cleared m_rawData: the decoder then reads from the
    // source at the same offset and size. If the source does not cover that range, the decoder is
    // left unchanged.
    if (!m_deferredBytes.holds(m_rawDataOffset, m_rawDataSize))
        return;
    decoder->source = m_deferredBytes.source;
    decoder->sourceOffset = m_rawDataOffset;
    decoder->rawDataSize = m_rawDataSize;
}

int32_t FormatHandler::decodeRawData(PlaneBuffer*)
{
    return kEngineNotAvailable;
}

int32_t FormatHandler::setToneCurves(const ToneCurveRecord* source)
{
    if (!source)
        return 0;
    int32_t copied = 0;
    // Copies up to the smaller of the recorded count and the storage size, and points each curve
    // at the handler's own copy. The count comes from the parse, so before one has set it there
    // may be nothing to copy.
    for (; copied < m_toneCurveCount && copied < kToneCurveCount; ++copied) {
        m_toneCurveRecords[size_t(copied)] = source[copied];
        m_toneCurves[size_t(copied)] = &m_toneCurveRecords[size_t(copied)];
    }
    return copied;
}

void FormatHandler::setToneCurveFlag(int32_t flag)
{
    m_toneCurveFlag = flag;
}

ToneCurveRecord* FormatHandler::makeToneCurve(int32_t i)
{
    if (i < 0 || i >= kToneCurveCount)
        return nullptr;
    // Resets the slot before handing it out; the handler keeps ownership of the returned record.
    m_toneCurveRecords[size_t(i)] = ToneCurveRecord();
    return m_toneCurves[size_t(i)] = &m_toneCurveRecords[size_t(i)];
}

// Model code, colour mode and the camera's records must be set before this call, since the
// fallback without version entries is built from them.
int32_t FormatHandler::readAsShotSettings(const TiffIfd& versionIfd, VersionSettingsForm form)
{
    ToneCurveRecord* curves[kToneCurveCount];
    for (int32_t i = 0; i < kToneCurveCount; ++i)
        curves[i] = makeToneCurve(i);
    m_toneCurveCount = kToneCurveCount;
    UserAdjuster* settings = m_asShotAdjuster.get();
    const bool older = form == VersionSettingsForm::Older;

    if (versionIfd.entryCount() > 0) {
        const int32_t result = readVersionSettings(versionIfd, form, settings, curves, &m_toneCurveFlag);
        if (result != kEngineOk)
            return result;
    } else {
        // With no stored settings the curves change nothing, and the adjuster starts from the
        // camera's choices.
        for (ToneCurveRecord* curve : curves)
            setIdentityToneCurve(curve);
        if (settings) {
            // The older form and models 0 to 2 start from the file's own colour mode; others start
            // from as-shot.
            const bool fileMode = older || (m_modelCode >= 0 && m_modelCode <= 2);
            settings->userSelectColorMode = fileMode ? m_colorMode : kColorModeAsShot;
            settings->userEffectMode = 1;
            settings->userWhiteBalanceMode = 1;
            if (!older) {
                UserAdjuster defaults;
                defaultAdjuster(&defaults);
                const bool cameraSwitches = m_parseFlag == 1;
                settings->userFlagHueTurnBlock = cameraSwitches ? defaults.userFlagHueTurnBlock : 0;
                settings->userEnableKLV = cameraSwitches ? defaults.userEnableKLV : 0;
                settings->userEnableNR = cameraSwitches ? defaults.userEnableNR : 0;
            }
        }
    }
    // Applies to both branches above, so switches read from the version directory are cleared too.
    if (older && settings) {
        settings->userFlagHueTurnBlock = 0;
        settings->userEnableKLV = 0;
        settings->userEnableNR = 0;
    }
    return kEngineOk;
}

CameraProcessingRecord* FormatHandler::findColorModeRecord(int32_t mode)
{
    // As-shot is answered from the latest record, and just for models that have that mode; it is
    // not looked up among the mode records.
    if (mode == kColorModeAsShot)
        return hasAsShotMode(m_modelCode) ? m_latestModeRecord.get() : nullptr;
    for (int32_t i = 0; i < m_colorModeRecordCount && i < kMaxColorModeRecords; ++i) {
        CameraProcessingRecord* record = m_colorModeRecords[size_t(i)].get();
        if (record && record->colorMode == mode) {
            // Record and set share an index, and the link is renewed at each lookup so that the
            // caller gets the matching pair. The handler still owns both.
            record->parameterSet = m_parameterSets[size_t(i)].get();
            return record;
        }
    }
    return nullptr;
}

void FormatHandler::setOrientation(int32_t orientation)
{
    // A negative value is no orientation: it turns nothing.
    const uint32_t value = orientation < 0 ? 0 : uint32_t(orientation);
    // The orientation is split in two: the flip is removed from the samples after the parse, while
    // the turn is kept for getRotation.
    m_mirrored = xpIsMirroredOrientation(value);
    m_rotation = xpRotationAfterFlip(value);
}

int32_t FormatHandler::storedOrientation() const
{
    // takeOutMirror leaves m_mirrored set, so the flip is still part of the result although the
    // samples no longer carry it.
    return xpOrientationFromTurnAndFlip(m_rotation, m_mirrored);
}

void FormatHandler::takeOutMirror()
{
    PlaneBuffer* plane = m_rawPlane.get();
    // Three columns are the least that the repeat from column 2 can work with.
    if (!plane || !plane->origin() || m_width < 3)
        return;
    // Sample x goes to (width rounded down to even) − x: about the middle
    // of the cells, so that the colour filter pattern stays where it was.
    // With an even width column 0 then has no source and repeats column 2,
    // its neighbour of the same colour.
    const bool even = m_width % 2 == 0;
    for (int32_t y = 0; y < m_height; ++y) {
        int16_t* row = plane->row(y);
        // Width 6 turns 0 1 2 3 4 5 into 5 4 3 2 1 0; the shift by one gives 5 5 4 3 2 1 and the
        // repeat 4 5 4 3 2 1, so even samples stay in even columns. An odd width keeps that parity
        // by reversal alone.
        std::reverse(row, row + m_width);
        if (even) {
            // Source and target overlap towards the end, so the copy must run from the back.
            std::copy_backward(row, row + m_width - 1, row + m_width);
            row[0] = row[2];
        }
    }
    // The valid area (right exclusive) follows its samples: its columns
    // left to right − 1 go to flipAbout − (right − 1) to flipAbout − left,
    // the last one cut at the width. An area that is none (the whole image
    // is used then) stays as it is.
    const int32_t flipAbout = even ? m_width : m_width - 1;
    const int32_t left = m_validArea[0];
    const int32_t right = m_validArea[2];
    if (left >= 0 && left < right && right <= m_width) {
        // At width 6 an area from 1 to 5 becomes 2 to 6: columns 1 to 4 land on 5 down to 2.
        // Starting at 0, the right edge would be 7 and is cut to 6.
        m_validArea[0] = flipAbout - right + 1;
        m_validArea[2] = std::min(flipAbout - left + 1, m_width);
    }
}

bool FormatHandler::fixedValidArea(int32_t modelCode, int32_t out[4])
{
    struct ValidArea {
        int32_t model;
        int32_t area[4];
    };
    static constexpr ValidArea kValidAreas[] = {
        {0, {16, 6, 3279, 2453}}, {1, {64, 6, 3136, 2318}}, {2, {16, 8, 3904, 2600}}, {256, {8, 8, 3880, 2600}}};
    // A model without an entry returns false and leaves out untouched.
    for (const ValidArea& v : kValidAreas) {
        if (v.model == modelCode) {
            std::copy(v.area, v.area + 4, out);
            return true;
        }
    }
    return false;
}

} // namespace vize_moriva
