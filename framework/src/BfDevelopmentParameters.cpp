/*
 * Adds copying, display names and file output to the base development record, which holds the
 * values. The name methods build a string key from a stored mode and look up its text; writeFile
 * passes the record through a temporary dictionary.
 */
#include "framework/BfDevelopmentParameters.h"

#include <new>

#include "base/XpIniElement.h"
#include "framework/BfApplicationServices.h"

BfDevelopmentParameters::BfDevelopmentParameters() = default;

BfDevelopmentParameters::BfDevelopmentParameters(const BfDevelopmentParameters& other)
    : XpDevelopmentParameters(other)
{
}

BfDevelopmentParameters::BfDevelopmentParameters(const XpDevelopmentParameters& other)
    : XpDevelopmentParameters(other)
{
}

BfDevelopmentParameters::~BfDevelopmentParameters() = default;

BfDevelopmentParameters& BfDevelopmentParameters::operator=(const BfDevelopmentParameters& other)
{
    // Assign copies a snapshot of other into this record under this
    // record's lock, and does nothing for itself.
    Assign(other);
    return *this;
}

BfDevelopmentParameters& BfDevelopmentParameters::operator=(const XpDevelopmentParameters& other)
{
    Assign(other);
    return *this;
}

// Returns null when memory runs out; any other exception reaches the caller.
std::unique_ptr<BfDevelopmentParameters> BfDevelopmentParameters::clone() const
{
    try {
        return std::make_unique<BfDevelopmentParameters>(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The modes are the keys of the extra values; what is stored under each key is ignored.
std::vector<int32_t> BfDevelopmentParameters::allowedColorModes() const
{
    std::vector<int32_t> modes;
    for (const auto& [key, value] : GetExtraValues())
        modes.push_back(key);
    return modes;
}

XpString BfDevelopmentParameters::whiteBalancePresetName() const
{
    // Mode and temperature from one consistent copy of the record.
    const BfDevelopmentParameters copy(*this);
    // The unlocked accessor is enough here, since the copy is local and no other thread can reach
    // it.
    const UserAdjuster& record = *copy.GetAdjusterUnlocked();
    XpString key;
    key.Format(u"WBPreset/%d", record.userWhiteBalanceMode);
    XpString name = bfGetString(key);
    // Only this mode shows its number: a userColorTemp of 5200 appends " 5200K" to the name.
    if (record.userWhiteBalanceMode == kWhiteBalanceColorTemperature)
        name.AppendFormat(u" %dK", record.userColorTemp);
    return name;
}

XpString BfDevelopmentParameters::specialEffectName() const
{
    XpString key;
    key.Format(u"SpecialEffect/%d", GetAdjuster()->userEffectMode);
    return bfGetString(key);
}

XpResult BfDevelopmentParameters::writeFile(const XpString& path)
{
    XpIniDict* dict = XpIniDict::Create();
    if (!dict)
        return XP_E_OUT_OF_MEMORY;
    XpResult result = Save(*dict);
    // The file is written only if the record reached the dictionary; the first failure is what the
    // caller gets, and the dictionary is released either way.
    if (result == XP_OK)
        result = dict->Save(path.GetString());
    XpIniDict::Release(dict);
    return result;
}
