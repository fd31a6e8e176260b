#include "engine/formats/FormatHandlerQM2.h"

#include <algorithm>
#include <cstring>

#include "RawFileDirectories.h"
#include "engine/core/EngineResult.h"
#include "engine/formats/CameraRecordFill.h"
#include "engine/formats/ColorMode.h"
#include "engine/formats/Qm2CameraTags.h"
#include "engine/formats/Qm2FixedLayout.h"
#include "engine/formats/RawFormat.h"
#include "engine/formats/RawSampleDecoder.h"
#include "engine/formats/VersionSettings.h"
#include "records/FloatToInt.h"

namespace vize_moriva {

namespace {

// Tags of the file's directories.
constexpr int32_t kTagModel = 272;
constexpr int32_t kTagWidth = 256;
constexpr int32_t kTagHeight = 257;
constexpr int32_t kTagStripOffsets = 273;
constexpr int32_t kTagOrientation = 274;
constexpr int32_t kTagStripByteCounts = 279;
constexpr int32_t kTagSampleByteOrder = 0x7001;
constexpr int32_t kTagCfaPattern = 0x828E;
constexpr int32_t kTagFormatBytes = 0xB000;
constexpr int32_t kTagModelCode = 0xB001;
constexpr int32_t kTagColorModeName = 0xB020;
constexpr int32_t kTagFlagB = 0xA403;
constexpr int32_t kTagBlockOffset = 0x7200;
constexpr int32_t kTagBlockLength = 0x7201;
constexpr int32_t kTagScrambled = 0x7220;
constexpr int32_t kTagSeed = 0x7221;
constexpr int32_t kTagModeIfds = 0x74C0;
constexpr int32_t kTagModeParameter = 0x7771;

// What Parser::rewrite puts in front of the samples of a .QM2 file.
constexpr int64_t kRewrittenHeaderBytes = kQm2HeaderBytes;

constexpr int32_t kGain = CameraParameterValues::kUnitGain;

// Model 256: every entry fixed.
constexpr int32_t kModel256Gains[16][3] = {
    {467, kGain, 384}, {440, kGain, 434}, {275, kGain, 935}, {546, kGain, 330}, {467, kGain, 384}, {475, kGain, 408},
    {440, kGain, 434}, {406, kGain, 520}, {313, kGain, 772}, {244, kGain, 1128}, {469, kGain, 411},
    {521, kGain, 379}, {436, kGain, 728}, {485, kGain, 546}, {564, kGain, 459}, {295, kGain, 844}};

// Models 0 to 2: the entries not taken from the camera IFD, red and blue
// (green is 1.0), for entries 3, 5, 7, 8, 9, 13, 14, 15.
constexpr int32_t kPresetEntries[8] = {3, 5, 7, 8, 9, 13, 14, 15};
constexpr int32_t kPresetGains[3][8][2] = {
    {{1089, 242}, {679, 484}, {466, 773}, {296, 1085}, {204, 1253}, {400, 703}, {455, 595}, {286, 1015}},
    {{922, 206}, {677, 353}, {521, 499}, {384, 650}, {309, 731}, {556, 455}, {632, 385}, {397, 657}},
    {{683, 194}, {520, 331}, {411, 465}, {313, 605}, {259, 679}, {476, 442}, {576, 367}, {307, 703}}};

// Model 2 records its colour-filter layout in none of its files.
constexpr int32_t kModel2Cfa[4] = {1, 0, 2, 1};

} // namespace

// The directories the parse walks, alive for one parse.
struct FormatHandlerQM2::Directories : RawFileDirectories {
    TiffStream block;
    TiffIfd cameraIfd;
    int32_t cfaPattern[4] = {};
    int32_t whiteBalance[CameraParameterValues::kWhiteBalanceGainCount][3] = {};
};

FormatHandlerQM2::FormatHandlerQM2() = default;

FormatHandlerQM2::~FormatHandlerQM2() = default;

int32_t FormatHandlerQM2::parse(const uint8_t* image, int32_t size, int32_t flag)
{
    return runParse([&] { return parseInOrder(image, size, flag); });
}

int32_t FormatHandlerQM2::parseInOrder(const uint8_t* image, int32_t size, int32_t flag)
{
    Directories d;
    if (!d.read(image, size))
        return kEngineBadFormat;
    const TiffIfd& ifd0 = *d.header.ifd0();

    const int32_t format = d.makerNote.readInlineByte(kTagFormatBytes, 0);
    if (format != 1 && format != 2)
        return kEngineBadFormat;
    m_formatType = kFormatQm2;
    m_modelCode = d.makerNote.number(kTagModelCode);
    m_modelName = ifd0.readString(kTagModel, ValuePlace::Auto);
    if (!supportsModel(m_modelCode))
        return kEngineModelNotSupported;

    if (const int32_t result = readGeometry(d, image, size))
        return result;
    if (const int32_t result = readPrivateBlock(d, image, size))
        return result;
    whiteBalanceGains(m_modelCode, d.cameraIfd, d.whiteBalance);
    m_colorMode = colorModeFromName(d.makerNote.readString(kTagColorModeName, ValuePlace::Auto).get());
    if (m_colorMode == kColorModeUnknown)
        return kEngineBadFormat;
    if (const int32_t result = readColorModeRecords(d))
        return result;
    if (const int32_t result = makeLatestPair(d))
        return result;
    setValidArea();
    if (const int32_t result = readAsShotSettings(d.versionIfd, VersionSettingsForm::Older))
        return result;

    m_parseFlag = flag;
    m_asShotAdjuster->userFlagHueTurnBlock = 0;
    m_asShotAdjuster->userEnableKLV = 0;
    m_asShotAdjuster->userEnableNR = 0;

    if (makeRawPlane(m_width, m_height) != kEngineOk)
        return kEngineOutOfMemory;
    // The strip was checked against the image above: the samples are
    // there, and the plane takes them all (only a source can fail now).
    return decodeRawData(m_rawPlane.get());
}

int32_t FormatHandlerQM2::readGeometry(Directories& d, const uint8_t* image, int32_t size)
{
    m_modelClass = 1;
    m_width = d.subIfd.number(kTagWidth);
    m_height = d.subIfd.number(kTagHeight);
    if (m_width <= 0 || m_height <= 0)
        return kEngineBadFormat;
    // The strip must lie inside the image and hold every sample of the
    // picture, so that neither the decoder nor a rewrite reads past it.
    const int64_t stripOffset = d.subIfd.value(kTagStripOffsets);
    const int64_t stripBytes = d.subIfd.value(kTagStripByteCounts);
    const int64_t sampleBytes = int64_t{m_width} * m_height * 2;
    if (!d.subIfd.find(kTagStripOffsets) || !d.subIfd.find(kTagStripByteCounts) || stripOffset < 0 ||
        stripBytes < sampleBytes || stripBytes > int64_t{size} - stripOffset ||
        stripBytes + kRewrittenHeaderBytes > INT32_MAX)
        return kEngineBadFormat;
    m_outputSize = int32_t(stripBytes + kRewrittenHeaderBytes);
    m_rawDataOffset = int32_t(stripOffset);
    m_rawData = image + stripOffset;
    m_rawDataSize = int32_t(sampleBytes);
    m_bigEndianSamples = d.subIfd.find(kTagSampleByteOrder) && d.subIfd.number(kTagSampleByteOrder) == 0;
    setOrientation(d.subIfd.number(kTagOrientation));

    for (int32_t i = 0; i < 4; ++i) {
        d.cfaPattern[i] = m_modelCode == 2 ? kModel2Cfa[i] : d.subIfd.readInlineByte(kTagCfaPattern, i);
        if (d.cfaPattern[i] == -1)
            return kEngineBadFormat;
    }
    return kEngineOk;
}

int32_t FormatHandlerQM2::readPrivateBlock(Directories& d, const uint8_t* image, int32_t size)
{
    if (d.privateIfd.number(kTagScrambled) != 1)
        return kEngineBadFormat;
    m_scrambleSeed = d.privateIfd.value(kTagSeed);
    m_privateBlockOffset = d.privateIfd.value(kTagBlockOffset);
    // The block is copied out of the image: it must lie inside it, which
    // also bounds what a damaged length can make the parse allocate.
    const int64_t length = int64_t{d.privateIfd.value(kTagBlockLength)} + 4;
    if (!d.privateIfd.find(kTagBlockOffset) || !d.privateIfd.find(kTagBlockLength) || m_privateBlockOffset < 0 ||
        length < 0 || length > int64_t{size} - m_privateBlockOffset)
        return kEngineBadFormat;
    m_privateBlockSize = int32_t(length);
    m_privateBlock.reset();
    // Whole words; the bytes of a last, partial word take the start of its
    // key word and nothing past the copy is touched.
    m_privateBlock = copyUnscrambledBlock(image, size, m_privateBlockOffset, length, length - 1,
                                          uint32_t(m_scrambleSeed));
    if (!m_privateBlock)
        return kEngineBadFormat;

    if (!d.block.setMemory(m_privateBlock.get(), m_privateBlockSize, m_privateBlockOffset, d.file.byteOrder()) ||
        !d.cameraIfd.read(&d.block, 0))
        return kEngineBadFormat;
    return kEngineOk;
}

void FormatHandlerQM2::whiteBalanceGains(int32_t modelCode, const TiffIfd& cameraIfd,
                                         int32_t gains[CameraParameterValues::kWhiteBalanceGainCount][3])
{
    if (modelCode == 256) {
        std::memcpy(gains, kModel256Gains, sizeof kModel256Gains);
        return;
    }
    // The camera's triples t0 to t3 (0x7480 to 0x7483) and t6 (0x7486).
    auto triple = [&](int32_t entry, int32_t tag) {
        for (int32_t c = 0; c < 3; ++c)
            gains[entry][c] = cameraIfd.readElement(tag, c, ValuePlace::Auto);
    };
    triple(0, 0x7481);
    triple(1, 0x7480);
    triple(2, 0x7482);
    triple(4, 0x7481);
    triple(6, 0x7480);
    triple(10, 0x7483);
    triple(12, 0x7486);
    // Entry 11 lies halfway and a quarter between t0 and t1.
    for (int32_t c : {0, 2}) {
        const double t0 = gains[1][c];
        const double t1 = gains[0][c];
        gains[11][c] = truncToInt32(t0 + (t1 - t0) * 0.001 * 1500);
    }
    gains[11][1] = kGain;
    const int32_t model = std::clamp(modelCode, 0, 2);
    for (int32_t k = 0; k < 8; ++k) {
        int32_t* entry = gains[kPresetEntries[k]];
        entry[0] = kPresetGains[model][k][0];
        entry[1] = kGain;
        entry[2] = kPresetGains[model][k][1];
    }
}

int32_t FormatHandlerQM2::readColorModeRecords(Directories& d)
{
    const int32_t n = d.cameraIfd.count(kTagModeIfds);
    if (n < 0 || n >= kMaxColorModeRecords)
        return kEngineBadFormat;
    m_colorModeRecordCount = n;
    const bool model2 = m_modelCode == 2;
    const uint8_t flagB = m_modelCode != 256 && d.makerNote.number(kTagFlagB) == 0 ? 1 : 0;
    for (int32_t i = 0; i < n; ++i) {
        TiffIfd modeIfd;
        const int32_t mode = readModeIfd(d.cameraIfd, i, &d.block, &modeIfd);
        if (mode == kColorModeUnknown)
            return kEngineBadFormat;
        const bool isFileMode = mode == m_colorMode;
        const int32_t parameter = modeIfd.number(kTagModeParameter);
        if (isFileMode)
            m_colorModeParameter = parameter;

        auto record = std::make_unique<CameraProcessingRecord>("File Mode");
        auto set = std::make_unique<CameraParameterSet>();
        record->parameterSet = set.get();
        record->asShot = 0;
        record->colorMode = mode;
        record->colorModeParameter = parameter;
        record->modelCode = m_modelCode;
        record->modelClass = m_modelClass;

        set->modelCode = m_modelCode;
        set->colorMode = mode;
        set->colorModeParameter = parameter;
        // The camera's gains and registers: the set's own pair as the mode
        // has them, the base pair as for a mode the picture was not taken in.
        readQm2FormParameterSet(set.get(), &d.cameraIfd, &modeIfd, isFileMode, m_modelCode);
        set->effectMode = 0;
        set->whiteBalanceMode = 1;
        set->flagA = model2 ? 0 : 1;
        set->flagB = flagB;
        record->effectMode = qm2EffectCode(&d.cameraIfd, set->parameterBlock.get());

        std::memcpy(set->whiteBalanceGains, d.whiteBalance, sizeof d.whiteBalance);
        std::copy(d.cfaPattern, d.cfaPattern + 4, record->cfaPattern);
        applyCameraData(*record);
        setDefaultKlvValues(*record);

        m_colorModeRecords[size_t(i)] = std::move(record);
        m_parameterSets[size_t(i)] = std::move(set);
    }
    return kEngineOk;
}

int32_t FormatHandlerQM2::makeLatestPair(Directories& d)
{
    // A picture colour mode that no mode IFD carries leaves nothing to
    // develop the file with.
    const CameraProcessingRecord* fileMode = findColorModeRecord(m_colorMode);
    if (!fileMode || !fileMode->parameterSet)
        return kEngineBadFormat;
    m_latestModeRecord = std::make_unique<CameraProcessingRecord>("File As Short");
    m_latestModeParameterSet = std::make_unique<CameraParameterSet>();
    m_latestModeRecord->copy(*fileMode);
    *m_latestModeParameterSet = *fileMode->parameterSet;
    m_latestModeRecord->parameterSet = m_latestModeParameterSet.get();
    m_latestModeRecord->asShot = 1;

    // The camera's latest tone points and the three registers that go with
    // them.
    readLatestToneData(m_latestModeParameterSet.get(), &d.cameraIfd);
    applyCameraData(*m_latestModeRecord);
    setDefaultKlvValues(*m_latestModeRecord);
    m_effectMode = m_latestModeRecord->effectMode;
    return kEngineOk;
}

void FormatHandlerQM2::setValidArea()
{
    fixedValidArea(m_modelCode, m_validArea);
}

bool FormatHandlerQM2::supportsColorMode(int32_t mode) const
{
    return mode != kColorModeAsShot && carriesColorMode(mode);
}

int32_t FormatHandlerQM2::decodeRawData(PlaneBuffer* plane)
{
    RawSampleDecoder decoder;
    decoder.rawData = m_rawData;
    decoder.rawDataSize = m_rawData ? m_rawDataSize : 0;
    decoder.bigEndianSamples = m_bigEndianSamples;
    decoder.compressionKind = kRawCodingPlain16;
    readDeferredSamples(&decoder);
    return decoder.decodeRawData(plane);
}

} // namespace vize_moriva
