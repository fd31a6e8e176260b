#pragma once
// Options of the small RAW fixture files the seed programs of the RAW
// fuzz targets write: a scene of width x height with previews half and a
// quarter of its size, and no decoded samples kept.

#include <cstdint>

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

inline xpfixtures::FixtureColourMode SeedColourMode(const char* name)
{
    xpfixtures::FixtureColourMode m;
    m.name = name;
    return m;
}

} // namespace xpfuzz
