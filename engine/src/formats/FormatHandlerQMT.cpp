#include "engine/formats/FormatHandlerQMT.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include <memory>

#include "engine/core/EngineResult.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/formats/CameraRecordFill.h"
#include "engine/formats/ColorMode.h"
#include "engine/formats/KeyStream.h"
#include "engine/formats/Qm2CameraTags.h"
#include "engine/formats/QmtCameraData.h"
#include "engine/formats/RawFormat.h"
#include "engine/formats/TiffHeader.h"
#include "engine/formats/TiffIfd.h"
#include "engine/formats/TiffStream.h"
#include "engine/formats/VersionSettings.h"
#include "engine/formats/VzkCameraTags.h"
#include "records/FloatToInt.h"
#include "QmtTemplates.h"
#include "../core/RunOnThreads.h"

namespace vize_moriva {

namespace {

constexpr int32_t kTagExif = 0x8769;
constexpr int32_t kTagMakerNote = 0x927C;
constexpr int32_t kTagMake = 0x10F;
constexpr int32_t kTagModel = 0x110;
constexpr int32_t kTagWidth = 256;
constexpr int32_t kTagHeight = 257;
constexpr int32_t kTagOrientation = 274;
constexpr int32_t kTagQmtFormat = 3;        // maker note: byte 2 model, byte 3 format version
constexpr int32_t kTagSecondSeed = 0;       // first private IFD
constexpr int32_t kTagRawSeed = 1;
constexpr int32_t kTagColorByte = 0xFE;     // second private IFD: byte 1 0 Standard, 1 Real

// Tags of the written file.
constexpr int32_t kTagSubIfd = 0x14A;
constexpr int32_t kTagPrivateIfd = 0xC634;
constexpr int32_t kTagStripOffsets = 0x111;
constexpr int32_t kTagRowsPerStrip = 0x116;
constexpr int32_t kTagStripBytes = 0x117;
constexpr int32_t kTagModelCode = 0xB001;   // maker note
constexpr int32_t kTagRating = 0x2002;      // maker note: the picture's rating
constexpr int32_t kTagModeName = 0xB020;
constexpr int32_t kTagBlocks = 0x7200;      // private IFD: the block and the QM2-form camera IFD
constexpr int32_t kTagBlockLength = 0x7201;
constexpr int32_t kTagScrambled = 0x7220;
constexpr int32_t kTagSeed = 0x7221;
constexpr int32_t kTagVersionIfd = 0x7240;
constexpr int32_t kTagModeIfds = 0x74C0;    // camera IFD: its mode IFDs
constexpr int32_t kTagCameraModeName = 0x7770;

// Second private IFD: tags of the EXIF values of a written file.
constexpr int32_t kTagSaturation = 0x50;
constexpr int32_t kTagContrast = 0x51;
constexpr int32_t kTagSharpness = 0x52;

constexpr int32_t kKeyTableEntryBytes = 4;

// The white-balance presets that are fixed per model: red and blue of
// entries 3, 5, 7, 8, 9, 13, 14 and 15 (green 256). Models 0 to 2.
struct ModelPresets {
    int32_t c3[2], c5[2], c7[2], c8[2], c9[2], c13[2], c14[2], c15[2];
};
constexpr ModelPresets kNeutralPresets = {{256, 256}, {256, 256}, {256, 256}, {256, 256},
                                          {256, 256}, {256, 256}, {256, 256}, {256, 256}};
constexpr ModelPresets kModelPresets[3] = {
    {{1089, 242}, {679, 484}, {466, 773}, {296, 1085}, {204, 1253}, {400, 703}, {455, 595}, {286, 1015}},
    {{922, 206}, {677, 353}, {521, 499}, {384, 650}, {309, 731}, {556, 455}, {632, 385}, {397, 657}},
    {{683, 194}, {520, 331}, {411, 465}, {313, 605}, {259, 679}, {476, 442}, {576, 367}, {307, 703}},
};

struct Triple {
    int32_t v[3];
};

// Sector coefficients of every QMT camera (the low byte of each, signed).
constexpr int32_t kSectorCoefficients[5][8] = {
    {214, 212, 233, 200, 69, 66, 63, 76},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {13, 7, 8, 1, 1, 250, 12, 249},
    {26, 242, 5, 252, 250, 15, 251, 9},
    {16, 9, 5, 1, 250, 4, 21, 244},
};

// Adds 0.5 and truncates toward zero, one lower when the sum is negative.
int32_t roundHalfUp(double x)
{
    const double sum = x + 0.5;
    return truncToInt32(sum < 0 ? sum - 1.0 : sum);
}

// A stored setting (128 neutral, 0 and 255 the ends) as a signed number of
// the range −3000 to 3000.
int32_t settingUnits(int32_t stored)
{
    const float f = float(double(stored) - 128) / 128.0f;
    return roundHalfUp(double(f) * 3000.0);
}

int32_t whiteBalanceModeFrom(int32_t v96, int32_t v97)
{
    switch (v96) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 0:
        switch (v97) {
        case 0:
            return 1;
        case 1:
            return 4;
        case 2:
            return 5;
        case 3:
            return 7;
        case 4:
            return 11;
        case 5:
            return 12;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// The shot's EXIF values of the source into the output's EXIF IFD: a
// rational where both have it, a short where the source has it, the bytes
// of a text where both have one of the same length. false when a value cannot be
// written.
bool copyExifValues(const TiffIfd& source, TiffIfd& output)
{
    bool ok = true;
    TiffStream* out = output.stream();
    for (int32_t tag : {0x829A, 0x829D, 0x9204, 0x9205, 0x920A}) {
        const TiffEntry* from = source.find(tag);
        const TiffEntry* to = output.find(tag);
        if (!from || !to)
            continue;
        const TiffStream* in = from->stream;
        const int64_t at = int64_t(from->value) - in->base();
        if (!in->contains(at, 8))
            continue;
        const int64_t target = int64_t(to->value) - out->base();
        ok = out->contains(target, 8) && out->writeLong(target, in->readLong(at)) &&
             out->writeLong(target + 4, in->readLong(at + 4)) && ok;
    }
    for (int32_t tag : {0x8822, 0x8827, 0x9207, 0x9208, 0x9209, 0xA401, 0xA402, 0xA403}) {
        if (source.find(tag) && output.find(tag))
            ok = output.writeElement(source.number(tag), tag, 0) && ok;
    }
    for (int32_t tag : {0x9003, 0x9004}) {
        const TiffEntry* from = source.find(tag);
        const TiffEntry* to = output.find(tag);
        if (!from || !to || from->count != to->count || from->count <= 0)
            continue;
        for (int32_t i = 0; i < from->count; ++i) {
            const int32_t byte = source.readElement(tag, i, ValuePlace::Auto, 1);
            if (byte >= 0)
                ok = output.writeElement(byte, tag, i, ValuePlace::Auto, 1) && ok;
        }
    }
    return ok;
}

int32_t exifValue(const TiffIfd& ifd, int32_t tag)
{
    if (!ifd.find(tag))
        return 0;
    const int32_t v = ifd.value(tag);
    return v == 1 || v == -1 ? 2 : v;
}

} // namespace

// The directories every .QMT read walks: the header with IFD0 and IFD1,
// the EXIF IFD and the maker note.
struct FormatHandlerQMT::Directories {
    TiffStream stream;
    TiffHeader header;
    TiffIfd exif, makerNote;

    bool read()
    {
        if (!header.open(&stream))
            return false;
        const TiffIfd* ifd0 = header.ifd0();
        return exif.read(&stream, ifd0->value(kTagExif)) && makerNote.read(&stream, exif.value(kTagMakerNote));
    }
};

FormatHandlerQMT::FormatHandlerQMT() = default;

FormatHandlerQMT::~FormatHandlerQMT() = default;

int32_t FormatHandlerQMT::parse(const uint8_t* image, int32_t size, int32_t flag)
{
    if (!image || size <= 0)
        return kEngineBadFormat;
    return runParse([&] {
        // Unscrambling works on a copy: the caller's image stays as it is.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[size_t(size)]);
        std::memcpy(copy.get(), image, size_t(size));
        return parseCopy(copy.get(), size, flag);
    });
}

int32_t FormatHandlerQMT::parseCopy(uint8_t* image, int32_t size, int32_t flag)
{
    Directories d;
    if (!d.stream.attachMemory(image, size) || !d.read())
        return kEngineBadFormat;
    const TiffIfd& ifd0 = *d.header.ifd0();

    if (d.makerNote.readInlineByte(kTagQmtFormat, 3) != 1)
        return kEngineBadFormat;
    m_formatType = kFormatQmt;
    m_modelCode = d.makerNote.readInlineByte(kTagQmtFormat, 2);
    m_modelName = ifd0.readString(kTagModel);
    m_modelClass = 1;

    m_width = ifd0.number(kTagWidth);
    m_height = ifd0.number(kTagHeight);
    if (m_width <= 0 || m_height <= 0)
        return kEngineBadFormat;
    const int64_t rawBytes = int64_t(m_width) * m_height * 2;
    if (rawBytes > size)
        return kEngineBadFormat;
    m_rawDataSize = int32_t(rawBytes);
    const int64_t rawStart = size - rawBytes;

    const int32_t orientation = ifd0.number(kTagOrientation);
    if (orientation == -1)
        return kEngineBadFormat;
    setOrientation(orientation);

    // The first area, unscrambled with the seed the key table behind it
    // names. Area, table and entry must lie inside the image, before the
    // samples.
    const int64_t privateStart = d.makerNote.nextOffset();
    const int64_t keyTable = privateStart + kFirstAreaBytes;
    if (privateStart <= 0 || keyTable >= rawStart)
        return kEngineBadFormat;
    const int64_t keyEntry = keyTable + int64_t(image[keyTable]) * kKeyTableEntryBytes;
    if (keyEntry + kKeyTableEntryBytes > size)
        return kEngineBadFormat;
    const uint32_t firstSeed = uint32_t(image[keyEntry]) << 24 | uint32_t(image[keyEntry + 1]) << 16 |
                               uint32_t(image[keyEntry + 2]) << 8 | uint32_t(image[keyEntry + 3]);
    KeyStream().seed(firstSeed).apply(image + privateStart, image + keyTable);

    TiffIfd first;
    if (!first.read(&d.stream, int32_t(privateStart)))
        return kEngineBadFormat;
    const uint32_t secondSeed = uint32_t(first.value(kTagSecondSeed));
    m_rawSeed = first.value(kTagRawSeed);

    // The second area up to the samples, in whole groups only, so that a
    // length the groups do not divide leaves the samples alone; then the
    // samples, whose last group ends with the image.
    const int64_t secondArea = first.nextOffset();
    if (secondArea <= 0 || secondArea >= rawStart)
        return kEngineBadFormat;
    const int64_t secondLength = (rawStart - secondArea) / 4 * 4;
    KeyStream().seed(secondSeed).apply(image + secondArea, image + secondArea + secondLength);
    KeyStream().seed(uint32_t(m_rawSeed)).apply(image + rawStart, image + size, image + size);
    m_rawData = image + rawStart;
    m_rawDataOffset = int32_t(rawStart);
    const int64_t outputSize = rawBytes + kHeaderAreaBytes;
    if (outputSize > std::numeric_limits<int32_t>::max())
        return kEngineBadFormat;
    m_outputSize = int32_t(outputSize);

    TiffIfd second, third;
    if (!second.read(&d.stream, int32_t(secondArea)))
        return kEngineBadFormat;
    m_exifContrast = exifValue(second, kTagContrast);
    m_exifSaturation = exifValue(second, kTagSaturation);
    m_exifSharpness = exifValue(second, kTagSharpness);
    if (!third.read(&d.stream, second.nextOffset()))
        return kEngineBadFormat;

    switch (second.readInlineByte(kTagColorByte, 1)) {
    case 0:
        m_colorMode = kColorModeStandard;
        m_colorModeParameter = 0;
        break;
    case 1:
        m_colorMode = kColorModeReal;
        m_colorModeParameter = 1;
        break;
    default:
        return kEngineBadFormat;
    }

    int32_t result = readColorModeRecord(second);
    if (result == kEngineOk)
        result = readLatestModeRecord(third);
    if (result != kEngineOk)
        return result;
    readAsShotAdjuster(third);

    m_parseFlag = flag;
    // The models 0 and 1 have their fixed areas; no other is known here.
    if (m_modelCode != 0 && m_modelCode != 1)
        std::fill(m_validArea, m_validArea + 4, 0);
    else
        fixedValidArea(m_modelCode, m_validArea);

    for (int32_t i = 0; i < kToneCurveCount; ++i)
        makeToneCurve(i);
    m_toneCurveCount = kToneCurveCount;

    if (makeRawPlane(m_width, m_height) != kEngineOk)
        return kEngineOutOfMemory;
    decodeRawData(m_rawPlane.get());
    return kEngineOk;
}

int32_t FormatHandlerQMT::readColorModeRecord(const TiffIfd& second)
{
    auto record = std::make_unique<CameraProcessingRecord>("as Shot Mode(KADJ:ColorMode)");
    auto set = std::make_unique<CameraParameterSet>();
    record->parameterSet = set.get();
    record->asShot = 1;
    record->colorMode = m_colorMode;
    record->colorModeParameter = m_colorModeParameter;
    record->modelCode = m_modelCode;
    record->modelClass = m_modelClass;
    const int32_t cfa[4] = {m_modelCode == 0 ? 11 : 1, 0, 2, 1};
    std::copy(cfa, cfa + 4, record->cfaPattern);

    set->flagA = 1;
    set->flagB = 0;
    set->colorMode = m_colorMode;
    set->colorModeParameter = m_colorModeParameter;
    set->modelCode = m_modelCode;
    fillAsicGamFromQmt(set->asicGam.get(), &second);
    fillAsicGamFromQmt(set->baseAsicGam.get(), &second);
    readCameraBlockFromQmt(set->parameterBlock.get(), &second);
    readCameraBlockFromQmt(set->baseParameterBlock.get(), &second);
    set->whiteBalanceMode = 1;
    set->effectMode = 0;

    int32_t* P = set->parameterBlock->P;
    if (m_modelCode == 0) {
        set->colorGains[0] = P[56];
        set->colorGains[1] = P[58];
        set->colorGains[2] = P[60];
    } else {
        for (int32_t k = 0; k < 4; ++k)
            set->cfaGains[k] = P[48 + 2 * k];
    }
    const int32_t mixA[4] = {0, 8192, 0, 0};
    const int32_t mixB[4] = {0, 0, 16384, 0};
    std::copy(mixA, mixA + 4, set->mixA);
    std::copy(mixB, mixB + 4, set->mixB);
    for (int32_t row = 0; row < 5; ++row)
        for (int32_t k = 0; k < 8; ++k)
            set->sectorCoefficients[row][k] = int8_t(uint8_t(kSectorCoefficients[row][k]));

    // White balance: the camera's measured triples and the model's presets.
    auto T = [&second](int32_t tag) { return second.value(tag); };
    const bool known = m_modelCode >= 0 && m_modelCode <= 2;
    const ModelPresets& c = known ? kModelPresets[m_modelCode] : kNeutralPresets;
    auto preset = [](const int32_t (&rb)[2]) { return Triple{rb[0], 256, rb[1]}; };
    auto measured = [&T](int32_t red) { return Triple{T(red), T(red + 1), T(red + 2)}; };
    // Between the two measured daylight triples, at 1500 of 1000 steps.
    const int32_t xr = truncToInt32((double(T(195)) - T(192)) * 0.001 * 1500 + T(192));
    const int32_t xb = truncToInt32((double(T(197)) - T(194)) * 0.001 * 1500 + T(194));
    const Triple gains[16] = {
        measured(195),
        measured(192),
        measured(201),
        preset(c.c3),
        measured(195),
        preset(c.c5),
        measured(192),
        known ? preset(c.c7) : measured(208),
        known ? preset(c.c8) : measured(201),
        preset(c.c9),
        measured(204),
        Triple{xr, 256, xb},
        measured(198),
        preset(c.c13),
        preset(c.c14),
        preset(c.c15),
    };
    for (int32_t i = 0; i < 16; ++i)
        std::copy(gains[i].v, gains[i].v + 3, set->whiteBalanceGains[i]);

    // The effect the camera recorded, from the block as read.
    int32_t effect;
    if (P[70] == 0 && P[72] == 0 && P[74] == 0 && P[76] == 0) {
        P[70] = 111;
        P[72] = 48;
        P[74] = 67;
        P[76] = 65;
        effect = P[248] != 0 || P[250] != 0 ? 3 : 4;
    } else {
        effect = P[194] == 1 ? 5 : P[196] == 1 ? 6 : 2;
    }
    applyCameraData(*record);
    setDefaultKlvValues(*record);
    record->effectMode = effect;
    set->effectMode = effect;
    m_effectMode = effect;

    m_colorModeRecords[0] = std::move(record);
    m_parameterSets[0] = std::move(set);
    m_colorModeRecordCount = 1;
    return kEngineOk;
}

int32_t FormatHandlerQMT::readLatestModeRecord(const TiffIfd& third)
{
    const CameraProcessingRecord& colorModeRecord = *m_colorModeRecords[0];
    auto record = std::make_unique<CameraProcessingRecord>("Latest Mode(KADJ:AsShot)");
    auto set = std::make_unique<CameraParameterSet>();
    record->copy(colorModeRecord);
    *set = *m_parameterSets[0];
    record->parameterSet = set.get();
    record->asShot = 1;
    record->colorMode = m_colorMode;
    record->colorModeParameter = m_colorMode == kColorModeReal ? 1 : 0;
    record->modelCode = m_modelCode;
    record->modelClass = m_modelClass;
    set->flagA = 1;
    set->flagB = 0;
    if (!set->asicGam || !set->baseAsicGam || !set->parameterBlock || !set->baseParameterBlock)
        return kEngineOutOfMemory;
    fillAsicGamFromQmt(set->asicGam.get(), &third);
    fillAsicGamFromQmt(set->baseAsicGam.get(), &third);
    readCameraBlockFromQmt(set->parameterBlock.get(), &third);
    readCameraBlockFromQmt(set->baseParameterBlock.get(), &third);
    applyCameraData(*record);
    setDefaultKlvValues(*record);
    m_latestModeRecord = std::move(record);
    m_latestModeParameterSet = std::move(set);
    return kEngineOk;
}

void FormatHandlerQMT::readAsShotAdjuster(const TiffIfd& third)
{
    auto V = [&third](int32_t tag) { return third.value(tag); };
    UserAdjuster& a = *m_asShotAdjuster;
    a.userSelectColorMode = m_colorMode;
    a.userEffectMode = 1;
    a.userWhiteBalanceMode = whiteBalanceModeFrom(V(96), V(97));

    const float temperature = float(double(V(99)) - 6000) / 3000.0f;
    a.userColorTemp = int32_t(int64_t(roundHalfUp(double(temperature) * 3000.0)) + 6000);
    a.userSaturation = settingUnits(V(146)) / 30;
    a.userContrast = settingUnits(V(148)) / 30;
    a.userExposure = settingUnits(V(144)) / 5;
    a.userHue = settingUnits(V(150)) / 30;
    a.userApComGain = settingUnits(V(160)) / 30;
    a.userTempAdjust = settingUnits(V(211)) / 6;
    a.userColorRendering = colorRenderingFromTag(settingUnits(V(212)));
    a.userOvershoot = settingUnits(V(213)) / 30;
    a.userUndershoot = settingUnits(V(214)) / 30;
    a.userThreshold = settingUnits(V(215)) / 30;
    a.userNRAmout = truncToInt32(double(settingUnits(V(216)) / 30 + 3000) * double(0.0016666667f) - 100);

    a.userEffectMode = V(221);
    a.userFlagHueTurnBlock = 0;
    a.userEnableKLV = 0;
    a.userEnableNR = 0;
    // Without the camera's picture-style switch its style values do not
    // apply.
    if (V(224) == 0) {
        a.userEffectMode = 1;
        a.userTempAdjust = 0;
        a.userColorRendering = 0;
        a.userOvershoot = 0;
        a.userUndershoot = 0;
        a.userThreshold = 0;
        a.userNRAmout = 0;
    }
}

bool FormatHandlerQMT::supportsColorMode(int32_t mode) const
{
    return mode != kColorModeAsShot && carriesColorMode(mode);
}

int32_t FormatHandlerQMT::decodeRawData(PlaneBuffer* plane)
{
    if (!plane || !m_rawData || m_width <= 0 || plane->width() < m_width || plane->height() < m_height)
        return kEngineBadFormat;
    // Bands of at least 64 rows, decoded on every processor at once.
    const size_t rowBytes = size_t(m_width) * 2;
    auto rows = [&](int32_t first, int32_t end) {
        const uint8_t* p = m_rawData + size_t(first) * rowBytes;
        for (int32_t y = first; y < end; ++y) {
            int16_t* row = plane->row(y);
            for (int32_t x = 0; x < m_width; ++x, p += 2)
                row[x] = int16_t(uint16_t(p[0] << 8 | p[1]));
        }
    };
    runInBands(m_height, std::clamp(m_height / 64, 1, ParallelDeveloper::processorCount()), rows);
    return kEngineOk;
}

int32_t FormatHandlerQMT::write(const UserAdjuster* settings, uint8_t* image, int32_t size, uint8_t* output)
{
    if (!image || !output || size <= 0 || m_formatType != kFormatQmt)
        return kEngineBadFormat;
    // Only the models with a template: any other would get the geometry
    // and the model code of a camera it does not come from.
    if (m_modelCode < 0 || m_modelCode > 2)
        return kEngineModelNotSupported;
    return writeOutput(settings, image, size, output);
}

int32_t FormatHandlerQMT::writeOutput(const UserAdjuster* settings, const uint8_t* source, int32_t size,
                                      uint8_t* output)
{
    Directories in;
    if (!in.stream.attachMemory(source, size) || !in.read())
        return kEngineBadFormat;
    // The samples must be where the parse found them.
    if (int64_t(m_rawDataOffset) + m_rawDataSize != size)
        return kEngineBadFormat;

    // The template of the model, in an otherwise empty header area, with
    // the camera's own Make and Model texts: the template's are those of
    // one camera of the model's family.
    const QmtTemplate& model = qmtTemplate(m_modelCode);
    const TiffText make = in.header.ifd0()->readString(kTagMake);
    const TiffText modelName = in.header.ifd0()->readString(kTagModel);
    const std::vector<uint8_t> header = qmtHeaderPart(m_modelCode, make.get(), modelName.get());
    if (header.size() > size_t(QmtTemplate::kSmallPreviewAt))
        return kEngineBadFormat;
    std::memset(output, 0, size_t(kHeaderAreaBytes));
    std::memcpy(output, header.data(), header.size());
    std::memcpy(output + QmtTemplate::kBlockPartAt, model.block.data(), model.block.size());

    Directories out;
    TiffIfd subIfd, privateIfd;
    if (!out.stream.attachMemory(output, kHeaderAreaBytes) || !out.read())
        return kEngineNotAvailable;
    TiffIfd& ifd0 = *out.header.ifd0();
    TiffIfd& ifd1 = *out.header.ifd1();
    if (!subIfd.read(&out.stream, ifd0.readElement(kTagSubIfd, 0)) ||
        !privateIfd.read(&out.stream, ifd0.value(kTagPrivateIfd)))
        return kEngineNotAvailable;
    const int32_t versionIfdOffset = privateIfd.value(kTagVersionIfd);

    if (!copyExifValues(in.exif, out.exif) || !out.exif.writeElement(m_exifContrast, 0xA408, 0) ||
        !out.exif.writeElement(m_exifSaturation, 0xA409, 0) || !out.exif.writeElement(m_exifSharpness, 0xA40A, 0))
        return kEngineWriteFailed;
    if (!subIfd.find(kTagStripOffsets))
        return kEngineNotAvailable;

    // The private block, unscrambled with the template's seed, to be
    // scrambled again with a seed of this file's own.
    if (privateIfd.value(kTagScrambled) != 1)
        return kEngineBadFormat;
    const uint32_t templateSeed = uint32_t(privateIfd.value(kTagSeed));
    const int64_t blockAt = privateIfd.readElement(kTagBlocks, 0);
    const int64_t blockLength = privateIfd.value(kTagBlockLength);
    if (blockAt < 0 || blockLength < 0 || !out.stream.contains(blockAt, blockLength))
        return kEngineBadFormat;
    uint8_t* block = output + blockAt;
    KeyStream().seed(templateSeed).apply(block, block + blockLength, block + blockLength);
    const uint32_t seed = KeyStream::freshSeed();
    if (!privateIfd.setNumber(1, kTagScrambled) || !privateIfd.setValue(int32_t(seed), kTagSeed) ||
        !privateIfd.write())
        return kEngineWriteFailed;

    TiffIfd cameraIfd;
    if (!cameraIfd.read(&out.stream, privateIfd.readElement(kTagBlocks, 1)))
        return kEngineBadFormat;

    // Rotation and the geometry of the source: the template's are those of
    // one camera of the model's family.
    const int32_t orientation = storedOrientation();
    bool written = true;
    for (TiffIfd* ifd : {&ifd0, &ifd1, &subIfd})
        written = ifd->setNumber(orientation, kTagOrientation) && written;
    written = subIfd.setNumber(m_width, kTagWidth) && subIfd.setNumber(m_height, kTagHeight) &&
              subIfd.setNumber(m_height, kTagRowsPerStrip) && subIfd.setNumber(m_rawDataSize, kTagStripBytes) &&
              written;
    if (!written || !ifd0.write() || !ifd1.write() || !subIfd.write())
        return kEngineWriteFailed;

    TiffIfd versionIfd;
    versionIfd.create(&out.stream, versionIfdOffset);
    if (!writeVersionSettings(&versionIfd, settings, toneCurves(), toneCurveFlag()) || !versionIfd.write())
        return kEngineWriteFailed;

    // The samples, unscrambled in the output: the source stays as stored.
    uint8_t* samples = output + kHeaderAreaBytes;
    std::memcpy(samples, source + m_rawDataOffset, size_t(m_rawDataSize));
    KeyStream().seed(uint32_t(m_rawSeed)).apply(samples, samples + m_rawDataSize, samples + m_rawDataSize);

    const CameraProcessingRecord* latest = m_latestModeRecord.get();
    const char* modeName = latest && latest->colorMode == kColorModeReal ? "Real" : "Standard";
    TiffEntry* modelEntry = out.makerNote.setNumber(m_modelCode, kTagModelCode);
    if (!modelEntry || !out.makerNote.writeString(modeName, kTagModeName))
        return kEngineWriteFailed;
    // The picture's rating goes with it into the new file.
    if (in.makerNote.find(kTagRating) && !out.makerNote.setNumber(in.makerNote.number(kTagRating), kTagRating))
        return kEngineWriteFailed;
    if (!out.makerNote.write())
        return kEngineWriteFailed;

    TiffIfd modeIfd;
    if (!modeIfd.read(&out.stream, cameraIfd.readElement(kTagModeIfds, 0)))
        return kEngineBadFormat;
    if (!modeIfd.writeString(modeName, kTagCameraModeName, ValuePlace::Offset))
        return kEngineWriteFailed;

    const CameraParameterSet* set = latest ? latest->parameterSet : nullptr;
    if (!set || !set->baseAsicGam || !set->baseParameterBlock)
        return kEngineNotAvailable;
    if (!writeCameraBlockToCameraIfd(set->baseParameterBlock.get(), &cameraIfd) ||
        !writeCameraBlockToModeIfd(&modeIfd, set->baseParameterBlock.get()) ||
        !writeAsicGamToModeIfd(set->baseAsicGam.get(), &modeIfd) || !cameraIfd.write() || !modeIfd.write())
        return kEngineWriteFailed;

    // The camera data of the VZK form at the block's start: the latest
    // settings' record for the file, the picture's colour-mode record for
    // its mode.
    const CameraProcessingRecord* shot = m_colorModeRecords[0].get();
    if (!shot)
        return kEngineNotAvailable;
    TiffIfd vzkCameraIfd, vzkModeIfd;
    vzkCameraIfd.create(&out.stream, int32_t(blockAt));
    if (!writeVzkCameraData(&vzkCameraIfd, &cameraIfd, latest) || !vzkCameraIfd.write())
        return kEngineWriteFailed;
    if (vzkCameraIfd.entryCount() != kVzkCameraIfdEntries)
        return kEngineBadFormat;
    vzkModeIfd.create(&out.stream, vzkCameraIfd.readElement(kTagModeIfds, 0));
    if (!writeVzkModeData(&vzkModeIfd, &modeIfd, shot) || !vzkModeIfd.write() || !modeIfd.write())
        return kEngineWriteFailed;

    KeyStream().seed(seed).apply(block, block + blockLength, block + blockLength);
    return kEngineOk;
}

} // namespace vize_moriva
