/*
 * Writes and reads single typed values in a property-list dictionary, with a bool for the outcome.
 * The Put methods add a fresh node and then fill it, so they do not replace a value already under
 * the key; the Get methods accept a node only of the one type they ask for. A point is a nested
 * dictionary whose X and Y pass through the same double methods.
 */
#include "base/XpSerialize.h"

XpSerialize::~XpSerialize() = default;

namespace {

// Adds an empty node of the type under the key and hands it to `set`;
// false when the key cannot be added (it exists, a step is missing).
template <class Set>
bool put(XpIniDict& dict, const XpString& key, int32_t type, Set&& set)
{
    if (dict.Add(key, type, 0) != XP_OK)
        return false;
    // Add reports only a status, so the new node is looked up again. When set fails the node stays
    // in the dictionary, and a second put under that key is refused.
    XpIniElement* node = dict.Find(key);
    return node && set(*node) == XP_OK;
}

// The node under the key when it is of exactly the type; null otherwise.
const XpIniElement* find(const XpIniDict& dict, const XpString& key, int32_t type)
{
    const XpIniElement* node = dict.Find(key);
    // Number types are not converted: a 5 stored by PutLong is an integer node, so GetDouble
    // returns false for it.
    return node && node->GetType() == type ? node : nullptr;
}

} // namespace

bool XpSerialize::PutDouble(XpIniDict& dict, const XpString& key, double value)
{
    return put(dict, key, XP_INI_REAL, [&](XpIniElement& node) { return node.SetReal(value); });
}

bool XpSerialize::PutLong(XpIniDict& dict, const XpString& key, int32_t value)
{
    return put(dict, key, XP_INI_INT, [&](XpIniElement& node) { return node.SetInt64(value); });
}

bool XpSerialize::PutString(XpIniDict& dict, const XpString& key, const XpString& value)
{
    // The cast holds because put has just added a node of the string type.
    return put(dict, key, XP_INI_STRING,
               [&](XpIniElement& node) { return static_cast<XpIniString&>(node).SetString(value); });
}

bool XpSerialize::PutDate(XpIniDict& dict, const XpString& key, const XpDateTime& value)
{
    return put(dict, key, XP_INI_DATE, [&](XpIniElement& node) { return static_cast<XpIniDate&>(node).SetDate(value); });
}

bool XpSerialize::PutPoint(XpIniDict& dict, const XpString& key, const Point& value)
{
    if (dict.Add(key, XP_INI_DICT) != XP_OK)
        return false;
    XpIniElement* node = dict.Find(key);
    if (!node || node->GetType() != XP_INI_DICT)
        return false;
    auto& point = static_cast<XpIniDict&>(*node);
    return PutDouble(point, u"X", value.x) && PutDouble(point, u"Y", value.y);
}

bool XpSerialize::GetDouble(const XpIniDict& dict, const XpString& key, double* value)
{
    const XpIniElement* node = find(dict, key, XP_INI_REAL);
    return node && value && node->GetReal(*value) == XP_OK;
}

bool XpSerialize::GetFloat(const XpIniDict& dict, const XpString& key, float* value)
{
    // Goes through a local double, so *value keeps its old content on failure.
    double real = 0.0;
    if (!value || !GetDouble(dict, key, &real))
        return false;
    *value = static_cast<float>(real);
    return true;
}

bool XpSerialize::GetLong(const XpIniDict& dict, const XpString& key, int32_t* value)
{
    const XpIniElement* node = find(dict, key, XP_INI_INT);
    return node && value && node->GetInt(*value) == XP_OK;
}

bool XpSerialize::GetString(const XpIniDict& dict, const XpString& key, XpString* value)
{
    const XpIniElement* node = find(dict, key, XP_INI_STRING);
    return node && value && node->GetString(*value) == XP_OK;
}

bool XpSerialize::GetDate(const XpIniDict& dict, const XpString& key, XpDateTime* value)
{
    const XpIniElement* node = find(dict, key, XP_INI_DATE);
    return node && value && node->GetDate(*value) == XP_OK;
}

bool XpSerialize::GetPoint(const XpIniDict& dict, const XpString& key, Point* value)
{
    const XpIniElement* node = find(dict, key, XP_INI_DICT);
    if (!node || !value)
        return false;
    const auto& point = static_cast<const XpIniDict&>(*node);
    // x is written before Y is looked up, so a false result can come with x already changed.
    return GetDouble(point, u"X", &value->x) && GetDouble(point, u"Y", &value->y);
}
