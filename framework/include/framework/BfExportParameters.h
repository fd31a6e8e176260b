#pragma once
// The settings of one output: what kind of file is written, in which colour
// space and bit depth, at which JPEG quality and of which image area, with a
// display name and a program path. The save dialog remembers one, the batch
// keeps one per job, and each external application the user registered
// keeps one in the configuration.
//
// Stored form: a dictionary "ExportParameters" inside the dictionary the
// record is saved to, holding in this order
//   "Name" string, "Path" string, "Type", "ColorSpace", "BitCount",
//   "Quality", "StoreImageArea" integers.
// Loading is all or nothing: a missing or mistyped key or a value out of its
// range answers 0x8000 and leaves the record exactly as it was. A bit count
// other than 8 or 16 is not refused but read as 8: files written before the
// bound existed still load, and no other depth ever reaches a TIFF writer.
//
// No lock: a record is used by one thread at a time (a worker takes its own
// copy).

#include <cstdint>

#include "base/XpResult.h"
#include "base/XpSerialize.h"
#include "base/XpString.h"

class BfExportParameters : public XpSerialize {
public:
    // Output types.
    static constexpr int32_t kTypeRaw = 1;   // RAW file with the development parameters
    static constexpr int32_t kTypeJpeg = 2;
    static constexpr int32_t kTypeTiff = 3;
    // Colour spaces.
    static constexpr int32_t kColorSpaceSRGB = 1;
    static constexpr int32_t kColorSpaceAdobeRGB = 2;
    static constexpr int32_t kColorSpaceWideGamutRGB = 3;
    // JPEG quality steps.
    static constexpr int32_t kQualityLow = 0;
    static constexpr int32_t kQualityMiddle = 1;
    static constexpr int32_t kQualityHigh = 2;
    static constexpr int32_t kQualityMax = 3;
    // The text keys of the quality steps, by step: what the quality lists show.
    static constexpr const char16_t* kQualityNameKeys[] = {
        u"Strings/Quality/LowName",
        u"Strings/Quality/MiddleName",
        u"Strings/Quality/HighName",
        u"Strings/Quality/MaxName",
    };
    // Image areas (2 and 3 load but are not offered).
    static constexpr int32_t kAreaWholeSize = 0;
    static constexpr int32_t kAreaTrimmed = 1;
    static constexpr int32_t kAreaAspect16_9 = 4;

    // Name and path empty, TIFF, sRGB, 8 bits, high quality, trimmed area.
    BfExportParameters();
    BfExportParameters(const BfExportParameters& other);
    BfExportParameters& operator=(const BfExportParameters& other);
    ~BfExportParameters() override;

    // Reads the "ExportParameters" dictionary of dict; 0 or 0x8000.
    XpResult Load(XpIniDict& dict) override;
    // Adds (or reuses) "ExportParameters" in dict and writes the seven keys,
    // stopping at the first that cannot be written; 0 or 0x8000.
    XpResult Save(XpIniDict& dict) override;

    // The record from, or into, a property-list file whose root holds the
    // "ExportParameters" dictionary: 0, the file's or the record's code, or
    // 0x8401 when no dictionary can be made.
    XpResult readFile(const XpString& path);
    XpResult writeFile(const XpString& path);

    XpString& name() { return m_name; }
    const XpString& name() const { return m_name; }
    XpString& path() { return m_path; }
    const XpString& path() const { return m_path; }
    void getName(XpString& out) const { out = m_name; }
    void getPath(XpString& out) const { out = m_path; }

    int32_t type() const { return m_type; }
    void setType(int32_t type) { m_type = type; }
    int32_t colorSpace() const { return m_colorSpace; }
    void setColorSpace(int32_t colorSpace) { m_colorSpace = colorSpace; }
    // Bits per channel of TIFF output: 8 or 16; any other count is taken
    // as 8.
    int32_t bitCount() const { return m_bitCount; }
    void setBitCount(int32_t bitCount) { m_bitCount = supportedBitCount(bitCount); }
    static int32_t supportedBitCount(int32_t bitCount) { return bitCount == 16 ? 16 : 8; }
    int32_t quality() const { return m_quality; }
    void setQuality(int32_t quality) { m_quality = quality; }
    int32_t storeImageArea() const { return m_storeImageArea; }
    void setStoreImageArea(int32_t area) { m_storeImageArea = area; }

    bool operator==(const BfExportParameters& other) const;

private:
    XpString m_name;
    XpString m_path;
    int32_t m_type = kTypeTiff;
    int32_t m_colorSpace = kColorSpaceSRGB;
    int32_t m_bitCount = 8;
    int32_t m_quality = kQualityHigh;
    int32_t m_storeImageArea = kAreaTrimmed;
};
