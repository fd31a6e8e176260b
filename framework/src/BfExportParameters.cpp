/*
 * Holds a set of export settings and moves it to and from a named group in an ini dictionary.
 * readFile() and writeFile() wrap Load() and Save() with a temporary dictionary that is loaded
 * from or saved to a path. Loading is all or nothing: values are collected and checked before any
 * member changes. A new setting has to be added to assignment, comparison, Load() and Save()
 * alike.
 */
#include "framework/BfExportParameters.h"

#include "base/XpIniElement.h"

namespace {

constexpr const char16_t* kGroupKey = u"ExportParameters";

XpIniDict* asDict(XpIniElement* node)
{
    // The type check makes the static cast valid; a missing node and a node of another type both
    // give null.
    return node && node->GetType() == XP_INI_DICT ? static_cast<XpIniDict*>(node) : nullptr;
}

// The bounds are those of unsigned numbers, so negative values fail them.
bool atMost(int32_t value, uint32_t limit)
{
    // For example, -1 converts to 4294967295 and exceeds the limit.
    return static_cast<uint32_t>(value) <= limit;
}

} // namespace

BfExportParameters::BfExportParameters() = default;

BfExportParameters::BfExportParameters(const BfExportParameters& other) = default;

BfExportParameters& BfExportParameters::operator=(const BfExportParameters& other)
{
    if (&other != this) {
        m_name = other.m_name;
        m_path = other.m_path;
        m_type = other.m_type;
        m_colorSpace = other.m_colorSpace;
        m_bitCount = other.m_bitCount;
        m_quality = other.m_quality;
        m_storeImageArea = other.m_storeImageArea;
    }
    return *this;
}

BfExportParameters::~BfExportParameters() = default;

bool BfExportParameters::operator==(const BfExportParameters& other) const
{
    return m_name == other.m_name && m_path == other.m_path && m_type == other.m_type &&
           m_colorSpace == other.m_colorSpace && m_bitCount == other.m_bitCount && m_quality == other.m_quality &&
           m_storeImageArea == other.m_storeImageArea;
}

XpResult BfExportParameters::Load(XpIniDict& dict)
{
    const XpIniDict* group = asDict(dict.Find(kGroupKey));
    if (!group)
        return XP_E_FAIL;
    // Read into locals first, so a missing key or a value out of range leaves the object as it
    // was.
    XpString name;
    XpString path;
    int32_t type = 0;
    int32_t colorSpace = 0;
    int32_t bitCount = 0;
    int32_t quality = 0;
    int32_t area = 0;
    if (!GetString(*group, u"Name", &name) || !GetString(*group, u"Path", &path) ||
        !GetLong(*group, u"Type", &type) || !GetLong(*group, u"ColorSpace", &colorSpace) ||
        !GetLong(*group, u"BitCount", &bitCount) || !GetLong(*group, u"Quality", &quality) ||
        !GetLong(*group, u"StoreImageArea", &area))
        return XP_E_FAIL;
    // Colour space is checked against both ends of its range. The bit count is not checked here;
    // it goes through supportedBitCount() when stored.
    if (!atMost(type, kTypeTiff) || colorSpace < kColorSpaceSRGB || colorSpace > kColorSpaceWideGamutRGB ||
        !atMost(quality, kQualityMax) || !atMost(area, kAreaAspect16_9))
        return XP_E_FAIL;

    m_name = name;
    m_path = path;
    m_type = type;
    m_colorSpace = colorSpace;
    m_bitCount = supportedBitCount(bitCount);
    m_quality = quality;
    m_storeImageArea = area;
    return XP_OK;
}

XpResult BfExportParameters::Save(XpIniDict& dict)
{
    // An existing group of that name is written into.
    dict.Add(kGroupKey, XP_INI_DICT);
    XpIniDict* group = asDict(dict.Find(kGroupKey));
    if (!group)
        return XP_E_FAIL;
    // The chain stops at the first failure, so the group may then hold only some of the keys.
    const bool written = PutString(*group, u"Name", m_name) && PutString(*group, u"Path", m_path) &&
                         PutLong(*group, u"Type", m_type) && PutLong(*group, u"ColorSpace", m_colorSpace) &&
                         PutLong(*group, u"BitCount", m_bitCount) && PutLong(*group, u"Quality", m_quality) &&
                         PutLong(*group, u"StoreImageArea", m_storeImageArea);
    return written ? XP_OK : XP_E_FAIL;
}

XpResult BfExportParameters::readFile(const XpString& path)
{
    XpIniDict* dict = XpIniDict::Create();
    if (!dict)
        return XP_E_OUT_OF_MEMORY;
    XpResult result = dict->Load(path.GetString());
    if (result == XP_OK)
        result = Load(*dict);
    // Reached whether loading succeeded or not, so the dictionary is released on both paths.
    XpIniDict::Release(dict);
    return result;
}

XpResult BfExportParameters::writeFile(const XpString& path)
{
    XpIniDict* dict = XpIniDict::Create();
    if (!dict)
        return XP_E_OUT_OF_MEMORY;
    XpResult result = Save(*dict);
    // The file is written only if every value got into the dictionary.
    if (result == XP_OK)
        result = dict->Save(path.GetString());
    XpIniDict::Release(dict);
    return result;
}
