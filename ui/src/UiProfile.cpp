/*
 * Keeps a program's settings in the current user's part of XpRegistry, under one base path per
 * profile. Reads and writes build the section's path from m_keyPath, open that key just for the
 * call and close it on return, so no handle outlives a call. Removals hand the path straight to
 * XpRegistry. When the profile isn't valid or the key doesn't open, reads give the caller's
 * default and writes give XP_E_FAIL.
 */
#include "ui/UiProfile.h"

#include <memory>

#include "base/XpRegistry.h"

namespace {

struct KeyCloser {
    // unique_ptr skips its deleter for null, so Close runs only for a key that opened.
    void operator()(XpRegistry* key) const { XpRegistry::Close(key); }
};
using Key = std::unique_ptr<XpRegistry, KeyCloser>;

Key openKey(const XpString& path, int32_t access)
{
    return Key(XpRegistry::Open(path, XP_REGISTRY_CURRENT_USER, access));
}

} // namespace

XpString UiProfile::keyPathOf(const XpString& registryKey, const XpString& profileName)
{
    // u"App" and u"Main" give u"Software/App/Main"; sectionPath puts the section behind that.
    return u"Software/" + registryKey + u"/" + profileName;
}

XpString UiProfile::sectionPath(const XpString& section) const
{
    return m_keyPath + u"/" + section;
}

int32_t UiProfile::getInt(const XpString& section, const XpString& entry, int32_t defaultValue) const
{
    if (!isValid())
        return defaultValue;
    const Key key = openKey(sectionPath(section), XP_REGISTRY_READ);
    return key ? key->GetInt(entry, defaultValue) : defaultValue;
}

XpString UiProfile::getString(const XpString& section, const XpString& entry, const XpString& defaultValue) const
{
    if (!isValid())
        return defaultValue;
    const Key key = openKey(sectionPath(section), XP_REGISTRY_READ);
    return key ? key->GetString(entry, defaultValue) : defaultValue;
}

bool UiProfile::hasValue(const XpString& section, const XpString& entry) const
{
    if (!isValid())
        return false;
    const Key key = openKey(sectionPath(section), XP_REGISTRY_READ);
    // Lets a caller tell a stored value from a default, which the getters' results don't show.
    return key && key->HasValue(entry);
}

XpResult UiProfile::writeInt(const XpString& section, const XpString& entry, int32_t value)
{
    if (!isValid())
        return XP_E_FAIL;
    const Key key = openKey(sectionPath(section), XP_REGISTRY_READ_WRITE);
    return key ? key->SetInt(entry, value) : XP_E_FAIL;
}

XpResult UiProfile::writeString(const XpString& section, const XpString& entry, const XpString& text)
{
    if (!isValid())
        return XP_E_FAIL;
    const Key key = openKey(sectionPath(section), XP_REGISTRY_READ_WRITE);
    return key ? key->SetString(entry, text) : XP_E_FAIL;
}

XpResult UiProfile::removeValue(const XpString& section, const XpString& entry)
{
    if (!isValid())
        return XP_E_FAIL;
    // The value is named by its whole path, section and entry together, so no key is opened here.
    return XpRegistry::DeleteValue(sectionPath(section) + u"/" + entry, XP_REGISTRY_CURRENT_USER);
}

XpResult UiProfile::removeSection(const XpString& section)
{
    if (!isValid())
        return XP_E_FAIL;
    return XpRegistry::DeleteKey(sectionPath(section), XP_REGISTRY_CURRENT_USER);
}

XpString UiProfile::paletteSection(uint32_t controlId)
{
    XpString section;
    // Pads to four hex digits, while longer ids keep all of theirs: 0x1f gives PaletteWindow_001f,
    // 0x12345 gives PaletteWindow_12345.
    section.Format(u"PaletteWindow_%04x", controlId);
    return section;
}

XpString UiProfile::controlStateEntry(uint32_t owner, uint32_t control)
{
    XpString entry;
    entry.Format(u"%04x-%04x", owner, control);
    return entry;
}
