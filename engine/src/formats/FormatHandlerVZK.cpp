#include "engine/formats/FormatHandlerVZK.h"

#include <algorithm>
#include <cstring>

#include "RawFileDirectories.h"
#include "engine/core/EngineResult.h"
#include "engine/formats/ColorMode.h"
#include "engine/formats/FormatHandlerQM2.h"
#include "engine/formats/Qm2CameraTags.h"
#include "engine/formats/RawFormat.h"
#include "engine/formats/VzkCameraTags.h"

namespace vize_moriva {

namespace {

constexpr int32_t kTagModel = 272;
constexpr int32_t kTagSubIfd = 0x014A;
constexpr int32_t kTagPrivateIfd = 0xC634;
constexpr int32_t kTagWidth = 256;
constexpr int32_t kTagHeight = 257;
constexpr int32_t kTagCompression = 259;
constexpr int32_t kTagStripOffsets = 273;
constexpr int32_t kTagOrientation = 274;
constexpr int32_t kTagStripByteCounts = 279;
constexpr int32_t kTagCodingKind = 0x7000;
constexpr int32_t kTagSampleByteOrder = 0x7001;
constexpr int32_t kTagCurveBreakpoints = 0x7010;
constexpr int32_t kTagCurveOffsets = 0x7011;
constexpr int32_t kTagCfaPattern = 0x828E;
constexpr int32_t kTagFormatBytes = 0xB000;
constexpr int32_t kTagModelCode = 0xB001;
constexpr int32_t kTagColorModeName = 0xB020;
constexpr int32_t kTagBlockOffsets = 0x7200;
constexpr int32_t kTagBlockLength = 0x7201;
constexpr int32_t kTagScrambled = 0x7220;
constexpr int32_t kTagSeed = 0x7221;
constexpr int32_t kTagVersionIfd = 0x7240;
constexpr int32_t kTagVersionsIfd = 0x7241;
constexpr int32_t kTagModeIfds = 0x74C0;
constexpr int32_t kTagEffect = 0x74C4;
constexpr int32_t kTagModeParameter = 0x7771;

constexpr int32_t kCompressionPlain = 1;
constexpr int32_t kCompressionCoded = 32767;

constexpr int32_t kGain = CameraParameterValues::kUnitGain;

// The most a version IFD written by writeVersionSettings takes: four
// curves of ten points.
int32_t largestVersionIfd()
{
    ToneCurveRecord full;
    full.pointCount = ToneCurveRecord::kMaxPoints;
    const ToneCurveRecord* curves[4] = {&full, &full, &full, &full};
    return versionSettingsBytes(curves);
}

// Where a directory at `offset` ends: its entry table and link, and the
// data of its entries that lies right behind it and ends by `limit`; at
// most `limit`.
int64_t directoryEnd(const TiffIfd& ifd, int64_t offset, int64_t limit)
{
    int64_t end = offset + 2 + 12 * int64_t{ifd.entryCount()} + 4;
    for (int32_t i = 0; i < ifd.entryCount(); ++i) {
        const TiffEntry* entry = ifd.entryAt(i);
        const int64_t bytes = int64_t{TiffEntry::typeSize(entry->type)} * std::max(entry->count, 0);
        const int64_t value = uint32_t(entry->value);
        if (bytes > 4 && value >= offset && value <= limit && bytes <= limit - value)
            end = std::max(end, value + bytes);
    }
    return std::min(end, limit);
}

// The modes that a VZK file carries but the engine cannot develop.
bool hasNoRecord(int32_t mode)
{
    return mode == kColorModeSunset || mode == kColorModeBw || mode == kColorModeSepia;
}

// The white-balance table of the sets of a file with two offsets: the
// QM2 table of the model, except that the entries of the presets 3, 5 and
// 9 are neutral, 7 and 8 come from the camera's triples t4 and t2, and a
// model without reference constants has neutral entries 13 to 15.
void whiteBalanceGains(int32_t modelCode, const TiffIfd& cameraIfd,
                       int32_t gains[CameraParameterValues::kWhiteBalanceGainCount][3])
{
    FormatHandlerQM2::whiteBalanceGains(modelCode, cameraIfd, gains);
    if (modelCode == 256)
        return;
    auto set = [&](int32_t entry, int32_t red, int32_t green, int32_t blue) {
        gains[entry][0] = red;
        gains[entry][1] = green;
        gains[entry][2] = blue;
    };
    auto triple = [&](int32_t entry, int32_t tag) {
        for (int32_t c = 0; c < 3; ++c)
            gains[entry][c] = cameraIfd.readElement(tag, c, ValuePlace::Auto);
    };
    for (int32_t entry : {3, 5, 9})
        set(entry, kGain, kGain, kGain);
    triple(7, 0x7484);
    triple(8, 0x7482);
    if (modelCode < 0 || modelCode > 2) {
        for (int32_t entry : {13, 14, 15})
            set(entry, kGain, kGain, kGain);
    }
}

} // namespace

// The directories the parse walks, alive for one parse.
struct FormatHandlerVZK::Directories : RawFileDirectories {
    TiffStream block;
    TiffIfd cameraIfd;
    bool twoOffsets = false;
};

FormatHandlerVZK::FormatHandlerVZK() = default;

FormatHandlerVZK::~FormatHandlerVZK() = default;

int32_t FormatHandlerVZK::parse(const uint8_t* image, int32_t size, int32_t flag)
{
    return runParse([&] { return parseInOrder(image, size, flag); });
}

int32_t FormatHandlerVZK::parseInOrder(const uint8_t* image, int32_t size, int32_t flag)
{
    Directories d;
    if (!d.read(image, size))
        return kEngineBadFormat;
    m_versionIfdOffset = d.privateIfd.value(kTagVersionIfd);

    if (d.makerNote.readInlineByte(kTagFormatBytes, 0) != kFormatVzk)
        return kEngineBadFormat;
    m_formatType = kFormatVzk;
    m_modelCode = d.makerNote.number(kTagModelCode);
    m_modelName = d.header.ifd0()->readString(kTagModel, ValuePlace::Auto);
    m_modelClass = supportsModel(m_modelCode) ? (hasAsShotMode(m_modelCode) ? 4 : 1) : 0;
    if (!supportsModel(m_modelCode))
        return kEngineModelNotSupported;

    if (const int32_t result = readSamples(d, image, size))
        return result;
    if (const int32_t result = readPrivateBlock(d, image, size))
        return result;
    if (const int32_t result = readRecords(d))
        return result;
    if (d.twoOffsets) {
        if (const int32_t result = readParameterSets(d))
            return result;
    }

    // The stored settings; their defaults depend on the caller's option.
    m_parseFlag = flag;
    if (const int32_t result = readAsShotSettings(d.versionIfd, VersionSettingsForm::Current))
        return result;
    measureVersionIfd(d);

    const RawSampleDecoder decoder = sampleDecoder();
    // A size the samples cannot fill costs no memory.
    if (decoder.checkPlaneSize(m_width, m_height) != kEngineOk)
        return kEngineBadFormat;
    if (makeRawPlane(m_width, m_height) != kEngineOk)
        return kEngineOutOfMemory;
    return decoder.decodeRawData(m_rawPlane.get());
}

int32_t FormatHandlerVZK::readSamples(Directories& d, const uint8_t* image, int32_t size)
{
    const TiffIfd& sub = d.subIfd;
    m_width = sub.number(kTagWidth);
    m_height = sub.number(kTagHeight);
    if (m_width <= 0 || m_height <= 0)
        return kEngineBadFormat;
    // The strip must lie inside the image: the decoders and a rewrite read
    // it there.
    const int64_t stripOffset = sub.number(kTagStripOffsets);
    const int64_t stripBytes = sub.number(kTagStripByteCounts);
    if (!sub.find(kTagStripOffsets) || !sub.find(kTagStripByteCounts) || stripOffset < 0 || stripBytes < 0 ||
        stripBytes > int64_t{size} - stripOffset)
        return kEngineBadFormat;
    m_outputSize = int32_t(stripOffset + stripBytes);
    m_rawDataOffset = int32_t(stripOffset);
    m_rawData = image + stripOffset;
    m_rawDataSize = int32_t(stripBytes);

    switch (sub.number(kTagCompression)) {
    case kCompressionCoded:
        m_compressionKind = sub.number(kTagCodingKind);
        if (m_compressionKind == kRawCodingBlocks) {
            for (int32_t j = 0; j < 4; ++j) {
                m_curveBreakpoints[j] = sub.readElement(kTagCurveBreakpoints, j, ValuePlace::Auto);
                m_curveOffsets[j] = sub.readElement(kTagCurveOffsets, j, ValuePlace::Auto);
            }
        }
        break;
    case kCompressionPlain:
        m_compressionKind = kRawCodingPlain16;
        break;
    default:
        return kEngineBadFormat;
    }
    m_bigEndianSamples = sub.find(kTagSampleByteOrder) && sub.number(kTagSampleByteOrder) == 0;
    setOrientation(sub.number(kTagOrientation));
    for (int32_t i = 0; i < 4; ++i) {
        m_cfaPattern[i] = sub.readInlineByte(kTagCfaPattern, i);
        if (m_cfaPattern[i] == -1)
            return kEngineBadFormat;
    }
    return kEngineOk;
}

int32_t FormatHandlerVZK::readPrivateBlock(Directories& d, const uint8_t* image, int32_t size)
{
    const TiffIfd& priv = d.privateIfd;
    if (priv.number(kTagScrambled) != 1)
        return kEngineBadFormat;
    const uint32_t seed = uint32_t(priv.value(kTagSeed));
    int64_t offset0 = 0;
    int64_t offset1 = 0;
    d.twoOffsets = priv.count(kTagBlockOffsets) == 2;
    if (d.twoOffsets) {
        offset0 = priv.readElement(kTagBlockOffsets, 0);
        offset1 = priv.readElement(kTagBlockOffsets, 1);
    } else {
        offset0 = priv.number(kTagBlockOffsets);
    }
    const int64_t length = priv.number(kTagBlockLength);
    // The block is unscrambled in whole words, inside the image: a length
    // that cuts a word, or a block that reaches past the end, is refused.
    if (!priv.find(kTagBlockOffsets) || !priv.find(kTagBlockLength) || offset0 < 0 || length < 0 || length % 4 != 0)
        return kEngineBadFormat;
    if (d.twoOffsets && (offset1 < offset0 || offset1 >= offset0 + length))
        return kEngineBadFormat;
    m_privateBlock = copyUnscrambledBlock(image, size, offset0, length, length, seed);
    if (!m_privateBlock)
        return kEngineBadFormat;
    m_privateBlockOffset = int32_t(offset0);
    m_privateBlockSize = int32_t(length);
    m_embeddedCameraIfdOffset = d.twoOffsets ? int32_t(offset1) : 0;

    if (!d.block.setMemory(m_privateBlock.get(), m_privateBlockSize, m_privateBlockOffset, d.file.byteOrder()) ||
        !d.cameraIfd.read(&d.block, 0))
        return kEngineBadFormat;
    return kEngineOk;
}

int32_t FormatHandlerVZK::readRecords(Directories& d)
{
    const TiffIfd& camera = d.cameraIfd;
    m_colorMode = colorModeFromName(d.makerNote.readString(kTagColorModeName, ValuePlace::Auto).get());
    if (m_colorMode == kColorModeUnknown)
        return kEngineBadFormat;
    m_colorModeParameter = camera.number(kTagModeParameter);

    auto latest = std::make_unique<CameraProcessingRecord>("As Shot Mode");
    latest->asShot = 1;
    latest->colorMode = m_colorMode;
    latest->colorModeParameter = m_colorModeParameter;
    latest->modelCode = m_modelCode;
    latest->modelClass = m_modelClass;
    readVzkCameraData(latest.get(), &camera, m_validArea);
    // The models that do not record their valid area have a fixed one; the
    // others must keep it inside the picture.
    if (!fixedValidArea(m_modelCode, m_validArea) && m_validArea[3] > m_height)
        return kEngineBadFormat;
    m_effectMode = camera.readElement(kTagEffect, 0, ValuePlace::Auto);
    latest->effectMode = m_effectMode;
    std::copy(m_cfaPattern, m_cfaPattern + 4, latest->cfaPattern);
    m_latestModeRecord = std::move(latest);

    const int32_t n = camera.count(kTagModeIfds);
    if (n < 0 || n >= kMaxColorModeRecords)
        return kEngineBadFormat;
    int32_t j = 0;
    for (int32_t i = 0; i < n; ++i) {
        TiffIfd modeIfd;
        const int32_t mode = readModeIfd(camera, i, &d.block, &modeIfd);
        if (mode == kColorModeUnknown)
            return kEngineBadFormat;
        if (hasNoRecord(mode))
            continue;

        auto record = std::make_unique<CameraProcessingRecord>("File Mode");
        record->asShot = m_modelCode == 2 ? (mode == m_colorMode ? 1 : 0) : (hasAsShotMode(m_modelCode) ? 0 : 1);
        record->colorMode = mode;
        record->colorModeParameter = modeIfd.number(kTagModeParameter);
        record->modelCode = m_modelCode;
        record->modelClass = m_modelClass;
        readVzkCameraData(record.get(), &camera, nullptr);
        readVzkModeData(record.get(), &modeIfd);
        std::copy(m_cfaPattern, m_cfaPattern + 4, record->cfaPattern);
        record->effectMode = m_effectMode;
        m_colorModeRecords[size_t(j++)] = std::move(record);
    }
    m_colorModeRecordCount = j;
    return kEngineOk;
}

int32_t FormatHandlerVZK::readParameterSets(Directories& d)
{
    TiffIfd q;
    if (!q.read(&d.block, m_embeddedCameraIfdOffset - m_privateBlockOffset))
        return kEngineBadFormat;
    int32_t gains[CameraParameterValues::kWhiteBalanceGainCount][3] = {};
    whiteBalanceGains(m_modelCode, q, gains);

    const int32_t n = q.count(kTagModeIfds);
    if (n < 0 || n >= kMaxColorModeRecords)
        return kEngineBadFormat;
    for (int32_t i = 0; i < n; ++i) {
        TiffIfd modeIfd;
        const int32_t mode = readModeIfd(q, i, &d.block, &modeIfd);
        if (mode == kColorModeUnknown)
            return kEngineBadFormat;

        auto set = std::make_unique<CameraParameterSet>();
        set->colorModeParameter = modeIfd.number(kTagModeParameter);
        set->modelCode = m_modelCode;
        set->colorMode = mode;
        readQm2FormParameterSet(set.get(), &q, &modeIfd, mode == m_colorMode, m_modelCode);
        set->whiteBalanceMode = 1;
        set->effectMode = m_effectMode;
        std::memcpy(set->whiteBalanceGains, gains, sizeof gains);

        // The set belongs to the record of its colour mode; a mode without
        // a record (Sunset, BW, Sepia) has no use for it.
        for (int32_t r = 0; r < m_colorModeRecordCount; ++r) {
            CameraProcessingRecord* record = m_colorModeRecords[size_t(r)].get();
            if (record && record->colorMode == mode && !m_parameterSets[size_t(r)]) {
                record->parameterSet = set.get();
                m_parameterSets[size_t(r)] = std::move(set);
                break;
            }
        }
    }

    // The camera's latest settings build on the set of the picture's mode,
    // which the file must carry.
    const CameraProcessingRecord* fileMode = findColorModeRecord(m_colorMode);
    if (!fileMode || !fileMode->parameterSet)
        return kEngineBadFormat;
    m_latestModeParameterSet = std::make_unique<CameraParameterSet>();
    *m_latestModeParameterSet = *fileMode->parameterSet;
    readLatestToneData(m_latestModeParameterSet.get(), &q);
    m_latestModeRecord->parameterSet = m_latestModeParameterSet.get();
    return kEngineOk;
}

void FormatHandlerVZK::measureVersionIfd(Directories& d)
{
    const int64_t size = d.file.size();
    const int64_t samplesEnd = m_outputSize;
    const int64_t at = m_versionIfdOffset;
    const int64_t largest = largestVersionIfd();

    // Earlier saves leave behind the samples a version IFD, and, in a file
    // whose private IFD had no link to a versions block, a copy of the
    // private IFD with that link, which IFD0 then leads to; the versions
    // block follows them all. A rewrite carries everything before that
    // block (which the version list writes anew), so that nothing the file
    // refers to is cut off.
    const int64_t privateAt = uint32_t(d.header.ifd0()->value(kTagPrivateIfd));
    const int64_t versionsAt =
        d.privateIfd.find(kTagVersionsIfd) ? int64_t{uint32_t(d.privateIfd.value(kTagVersionsIfd))} : 0;
    int64_t carried = samplesEnd;
    if (privateAt >= samplesEnd)
        carried = std::max(carried, directoryEnd(d.privateIfd, privateAt, size));
    if (versionsAt > samplesEnd && versionsAt <= size)
        carried = std::max(carried, versionsAt);

    int64_t room = 0;
    if (at >= samplesEnd) {
        // Written behind the samples by an earlier save: its room reaches
        // to what follows it there.
        int64_t next = size;
        for (const int64_t following : {privateAt, versionsAt})
            if (following > at)
                next = std::min(next, following);
        room = std::max<int64_t>(next - at, 0);
        carried = std::max(carried, std::min(at + std::min(room, largest), size));
    } else {
        // The old directory owns its entry table and the data of its
        // entries that lies behind it, as far as a written one would reach.
        room = directoryEnd(d.versionIfd, at, at + largest) - at;
    }
    m_outputSize = int32_t(std::min(carried, size));
    m_versionIfdRoom = int32_t(std::min<int64_t>(room, size - at));
    // Otherwise a new one goes behind all that, at an even offset.
    m_appendedRoom = 0;
    if (m_versionIfdRoom < largest && int64_t{m_outputSize} + largest + 1 <= INT32_MAX) {
        m_appendedRoom = int32_t(largest + (m_outputSize & 1));
        m_outputSize += m_appendedRoom;
    }
}

bool FormatHandlerVZK::supportsColorMode(int32_t mode) const
{
    if (mode == kColorModeAsShot)
        return m_modelCode >= 257 && m_modelCode <= 261;
    return carriesColorMode(mode);
}

RawSampleDecoder FormatHandlerVZK::sampleDecoder() const
{
    RawSampleDecoder decoder;
    decoder.rawData = m_rawData;
    decoder.rawDataSize = m_rawData ? m_rawDataSize : 0;
    decoder.bigEndianSamples = m_bigEndianSamples;
    decoder.compressionKind = m_compressionKind;
    std::copy(m_curveBreakpoints, m_curveBreakpoints + 4, decoder.curveBreakpoints);
    std::copy(m_curveOffsets, m_curveOffsets + 4, decoder.curveOffsets);
    decoder.modelCode = m_modelCode;
    readDeferredSamples(&decoder);
    return decoder;
}

int32_t FormatHandlerVZK::decodeRawData(PlaneBuffer* plane)
{
    return sampleDecoder().decodeRawData(plane);
}

int32_t FormatHandlerVZK::write(const UserAdjuster* settings, uint8_t* image, int32_t size, uint8_t*)
{
    return guardEngineCall([&]() -> int32_t {
        const int32_t orientation = storedOrientation();
        TiffStream file;
        TiffHeader header;
        TiffIfd subIfd, privateIfd;
        if (orientation < 0 || !image || size <= 0 || !file.attachMemory(image, size) || !header.open(&file) ||
            !subIfd.read(&file, header.ifd0()->readElement(kTagSubIfd, 0, ValuePlace::Auto)))
            return kEngineBadFormat;

        // Where the new version IFD goes: in place when the old one leaves
        // room for any, else behind the samples, where the parse kept room
        // and which the private IFD then points at.
        const ToneCurveRecord* const* curves = toneCurves();
        const int64_t needed = versionSettingsBytes(curves);
        int64_t at = m_versionIfdOffset;
        const bool appended = m_appendedRoom > 0;
        if (appended) {
            at = int64_t{m_outputSize} - m_appendedRoom;
            at += at & 1;
            if (!privateIfd.read(&file, header.ifd0()->value(kTagPrivateIfd)) || !privateIfd.find(kTagVersionIfd))
                return kEngineWriteFailed;
        }
        if (at + needed > size || (!appended && needed > m_versionIfdRoom))
            return kEngineWriteFailed;

        for (TiffIfd* ifd : {header.ifd0(), header.ifd1(), &subIfd}) {
            if (!ifd->find(kTagOrientation))
                continue;
            ifd->setNumber(orientation, kTagOrientation);
            if (!ifd->write())
                return kEngineWriteFailed;
        }

        TiffIfd version;
        version.create(&file, int32_t(at));
        if (!writeVersionSettings(&version, settings, curves, m_toneCurveFlag) || !version.write())
            return kEngineWriteFailed;
        if (appended) {
            TiffEntry* link = privateIfd.setValue(int32_t(at), kTagVersionIfd);
            if (!link || !link->write())
                return kEngineWriteFailed;
        }
        return kEngineOk;
    });
}

} // namespace vize_moriva
