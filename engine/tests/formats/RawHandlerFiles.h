#pragma once
// Files and helpers for the tests of the format handlers: fixture files of
// the default 512 x 384 scene with small previews, parsing them with a
// handler of the test's choice, and reading back what a handler made.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/CameraParameterSet.h"
#include "engine/core/PlaneBuffer.h"
#include "fixtures/raw/RawFileWriter.h"

namespace vize_moriva::testing {

inline xpfixtures::RawFileOptions rawOptions(xpfixtures::RawFormat format, int32_t model, bool bigEndian)
{
    xpfixtures::RawFileOptions o;
    o.format = format;
    o.modelCode = model;
    o.bigEndian = bigEndian;
    o.previewWidth = 64;
    o.previewHeight = 48;
    o.thumbnailWidth = 32;
    o.thumbnailHeight = 24;
    return o;
}

inline xpfixtures::RawFile written(const xpfixtures::RawFileOptions& o)
{
    xpfixtures::RawFile file = xpfixtures::WriteRawFile(o);
    EXPECT_TRUE(file.error.empty()) << file.error;
    return file;
}

template <class Handler>
int32_t parse(Handler& h, const std::vector<uint8_t>& bytes, int32_t flag = 1)
{
    return h.parse(bytes.data(), int32_t(bytes.size()), flag);
}

template <class Handler>
int32_t parseResult(const std::vector<uint8_t>& bytes)
{
    Handler h;
    return parse(h, bytes);
}

inline xpfixtures::FixtureColourMode mode(const char* name, int32_t parameter = 0)
{
    xpfixtures::FixtureColourMode m;
    m.name = name;
    m.parameter = parameter;
    return m;
}

// The plane's samples in row order, as RawFile::decoded holds them.
inline std::vector<uint16_t> planeSamples(const PlaneBuffer& plane)
{
    std::vector<uint16_t> out;
    for (int32_t y = 0; y < plane.height(); ++y)
        for (int32_t x = 0; x < plane.width(); ++x)
            out.push_back(uint16_t(*plane.pixel(x, y)));
    return out;
}

using Gains = std::array<int32_t, 3>;

// Entry `entry` of a set's white-balance table: red, green, blue.
inline Gains gainsOf(const CameraParameterSet& set, int32_t entry)
{
    return {set.whiteBalanceGains[entry][0], set.whiteBalanceGains[entry][1], set.whiteBalanceGains[entry][2]};
}

} // namespace vize_moriva::testing
