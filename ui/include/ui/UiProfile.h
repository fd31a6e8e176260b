#pragma once
// UiProfile: the program's own settings in the user's registry store, as
// integer and text values by section and entry name ("Settings" /
// "MDIClientColor", "WindowPlacement" / "ShowCmd", "PaletteWindow_00c8" /
// "Visible", "CheckFlags" / <suppress key>, "ControlState" / "0084-04b6").
//
// The profile is one key of the current user's registry
// ("Software/<registry key>/<profile name>", made by keyPathOf); each section
// is a sub-key and each entry a value in it. Every call opens the key anew,
// so values written by this or another object (or program) are read back at
// once, and every write is on disk when the call returns.
//
// Reads answer the default when the value is missing or of the other type.
// Writes answer 0, or 0x8000 when the store cannot be written (or the
// profile has no key). Any thread may use a profile.

#include <cstdint>

#include "base/XpResult.h"
#include "base/XpString.h"

class UiProfile {
public:
    // No key: reads answer their defaults, writes fail.
    UiProfile() = default;
    explicit UiProfile(const XpString& keyPath) : m_keyPath(keyPath) {}

    // "Software/<registryKey>/<profileName>"; a '\' in the profile name
    // separates keys as '/' does ("tessaro\2.0" is two keys deep).
    static XpString keyPathOf(const XpString& registryKey, const XpString& profileName);

    const XpString& keyPath() const { return m_keyPath; }
    bool isValid() const { return !m_keyPath.IsEmpty(); }

    int32_t getInt(const XpString& section, const XpString& entry, int32_t defaultValue) const;
    XpString getString(const XpString& section, const XpString& entry, const XpString& defaultValue = {}) const;
    bool hasValue(const XpString& section, const XpString& entry) const;

    XpResult writeInt(const XpString& section, const XpString& entry, int32_t value);
    XpResult writeString(const XpString& section, const XpString& entry, const XpString& text);
    // 0x8000 as well when there is nothing to remove (or the entry's name
    // holds a '/' or '\', which removal cannot address).
    XpResult removeValue(const XpString& section, const XpString& entry);
    XpResult removeSection(const XpString& section);

    // Names the windows use: the section of a palette, "PaletteWindow_" and
    // its control id as four lower-case hexadecimal digits; the entry of a
    // dialog control's remembered state, the dialog's and the control's
    // numbers so ("0084-04b6").
    static XpString paletteSection(uint32_t controlId);
    static XpString controlStateEntry(uint32_t owner, uint32_t control);

private:
    XpString sectionPath(const XpString& section) const;

    XpString m_keyPath;
};
