#pragma once
// Options of the small RAW fixture files the seed programs of the RAW
// fuzz targets write: a scene of width x height with previews half and a
// quarter of its size, and no decoded samples kept.

#include <cstdint>
#include <vector>

#include "fixtures/raw/RawFileWriter.h"

namespace xpfuzz {

inline xpfixtures::RawFileOptions SmallRawOptions(xpfixtures::RawFormat format, bool bigEndian, int32_t model,
                                                  uint32_t width = 32, uint32_t height = 24)
{
    xpfixtures::RawFileOptions o;
    o.format = format;
    o.bigEndian = bigEndian;
    o.modelCode = model;
    o.width = width;
    o.height = height;
    o.previewWidth = width / 2;
    o.previewHeight = height / 2;
    o.thumbnailWidth = width / 4;
    o.thumbnailHeight = height / 4;
    o.keepDecoded = false;
    return o;
}

// The number of extreme variants ExtremeCameraOptions makes of each format.
inline constexpr int kExtremeCameraVariants = 3;

// The options with camera values at the ends of their ranges (variant 0 to
// kExtremeCameraVariants - 1): white-balance triples whose interpolations
// leave 32 bits, gains and levels of 0 and of the largest values, every
// stored value of a .QMT camera IFD at 0 or all ones. Whole files of each
// format, so that the reads of these values are reached.
inline xpfixtures::RawFileOptions ExtremeCameraOptions(xpfixtures::RawFileOptions o, int variant)
{
    constexpr int32_t kMax = INT32_MAX;
    constexpr int32_t kMin = INT32_MIN;
    switch (o.format) {
    case xpfixtures::RawFormat::Qm2:
        for (uint16_t tag = 0x7480; tag <= 0x7486; ++tag) {
            if (variant == 0)
                o.qm2CameraTags[tag] = {4, tag == 0x7480 ? std::vector<int32_t>{0, 0, 0}
                                                         : std::vector<int32_t>{2000000000, 1, 2000000000}};
            else if (variant == 1)
                o.qm2CameraTags[tag] = {4, {-1, -1, -1}};  // 0xFFFFFFFF each
            else
                o.qm2CameraTags[tag] = {9, {kMin, kMax, tag & 1 ? kMin : kMax}};
        }
        break;
    case xpfixtures::RawFormat::Vzk: {
        const int32_t v = variant == 0 ? kMax : variant == 1 ? 0 : kMin;
        o.vzkCamera.rgbGain = {v, 0, kMax};
        o.vzkCamera.referenceRgbGain = {0, v, kMax};
        o.vzkCamera.siteGain = {v, v, 0, kMax};
        o.vzkCamera.referenceSiteGain = {0, v, v, kMax};
        o.vzkCamera.blackLevel = {v, v, v, v};
        o.vzkCamera.levelScale = v;
        for (auto& preset : o.vzkCamera.presetGains)
            preset = {v, 0, kMax};
        break;
    }
    case xpfixtures::RawFormat::Qmt:
        for (xpfixtures::QmtCameraIfd* ifd : {&o.QmtCamera().colourMode, &o.QmtCamera().latest}) {
            for (auto& value : ifd->values)
                value.second = variant == 0 ? 0xFFFFFFFFu : variant == 1 ? 0u : 0x7FFFFFFFu;
            if (variant != 1)
                for (uint8_t& byte : ifd->registers)
                    byte = variant == 0 ? 0xFF : 0x80;
        }
        break;
    }
    return o;
}

inline xpfixtures::FixtureColourMode SeedColourMode(const char* name)
{
    xpfixtures::FixtureColourMode m;
    m.name = name;
    return m;
}

} // namespace xpfuzz
