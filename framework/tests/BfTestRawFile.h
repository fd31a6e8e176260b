#pragma once
// A stand-in for the engine's opened RAW file: tests set what it tells
// (sizes, area, colour code, orientation, colour modes, versions) and hand
// it to a RAW document with BfDocument::setRawFile.

#include <memory>
#include <vector>

#include "base/XpString.h"
#include "engine/core/RawImageFile.h"

class BfTestRawFile final : public vize_moriva::RawImageFile {
public:
    // A version whose adjuster carries the colour mode and, in its exposure,
    // the key, so that tests can tell versions apart by their parameters.
    vize_moriva::RawVersion& addVersion(int32_t key, int32_t colorMode = 1)
    {
        auto version = std::make_unique<vize_moriva::RawVersion>();
        version->setKey(key);
        vize_moriva::UserAdjuster adjuster;
        adjuster.userSelectColorMode = colorMode;
        adjuster.userExposure = 100 + key;
        version->setAdjuster(adjuster);
        version->setDates(u"2024:01:02 03:04:05", u"2024:06:07 08:09:10");
        version->setFile(this);
        vize_moriva::RawVersion& added = *version;
        list.add(std::move(version));
        hasVersions = true;
        return added;
    }

    vize_moriva::RawVersionList* versions() override { return hasVersions ? &list : nullptr; }
    int32_t width() const override { return fullWidth; }
    int32_t height() const override { return fullHeight; }
    int32_t previewWidth() const override { return fullWidth / 5 & ~1; }
    int32_t previewHeight() const override { return fullHeight / 5 & ~1; }
    int32_t smallWidth() const override { return fullWidth / 15 & ~1; }
    int32_t smallHeight() const override { return fullHeight / 15 & ~1; }
    XpRect areaRect() const override { return area; }
    int32_t colorSpaceCode() const override { return colorCode; }
    int32_t rotation() const override { return turns; }
    std::vector<int32_t> colorModes() const override { return modes; }

    vize_moriva::RawVersionList list;
    bool hasVersions = false;
    int32_t fullWidth = 3000;
    int32_t fullHeight = 2000;
    XpRect area{0, 0, 3000, 2000};
    int32_t colorCode = 0;
    int32_t turns = 0;
    std::vector<int32_t> modes{1, 2, 3};
};
