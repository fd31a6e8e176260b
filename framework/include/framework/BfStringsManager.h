#pragma once
// The program's texts by key.
//
// Every text the user sees (captions, messages, tool tips, error messages,
// lens names) lives in a property-list file shipped beside the program
// ("Strings.xml", and "LensTable.xml" for the lens names). A manager holds
// one such file and answers texts for slash-separated key paths such as
// "Strings/ApplicationName" or "Errors/File/5".
//
// Table structure: nested dictionaries; a key path names a string, or a
// dictionary whose text is its "Name" entry. A dictionary used as a group
// may hold an "Other" entry, the text of keys it lacks. A text may refer to
// another key instead of holding its own words:
//   "::/Strings/Ok"   the text of the absolute key Strings/Ok;
//   "::Ok"            the text of Ok in the same group (the key path's
//                     parent), falling back to that group's "Other".
// References may chain up to kMaxReferenceDepth steps; a longer chain (a
// cycle in the table) answers the empty text.
//
// Texts used as formats come from a file, not from the code, so they are
// never trusted: formatting checks every conversion against the type of its
// argument (XpString::FormatV) and a format that does not fit its arguments
// answers the empty text instead of reading the wrong thing.
//
// Nothing here reports failures other than by an empty text. Lookups may run
// on any thread at any time, also while a table is being (re)loaded.

#include <cstdint>
#include <shared_mutex>
#include <span>
#include <string_view>

#include "base/XpResult.h"
#include "base/XpString.h"

class XpIniDict;
class XpIniElement;

class BfStringsManager {
public:
    // Longest chain of references followed.
    static constexpr int32_t kMaxReferenceDepth = 16;
    // Formatted texts are cut to this many UTF-16 units.
    static constexpr int32_t kMaxFormattedLength = 1023;

    // Empty: every lookup answers the empty text until load succeeds.
    BfStringsManager();
    virtual ~BfStringsManager();
    BfStringsManager(const BfStringsManager&) = delete;
    BfStringsManager& operator=(const BfStringsManager&) = delete;

    // Reads the property-list file, replacing the table; 0 or the reader's
    // code (file 0x81xx, property list 0x85xx). After a failure the manager
    // is empty.
    XpResult load(const XpString& path);

    // True when the key path names an entry of any type.
    bool contains(const XpString& keyPath) const;

    // The text of a key path, references resolved; empty when there is none.
    // A top-level key (without '/') whose text begins with "::" but not "::/"
    // has no group, and its text is answered as it stands.
    XpString getString(const XpString& keyPath) const;

    // The text of key (a path relative to the group) inside the group, or
    // the group's "Other" text when the key names no string; empty when the
    // group is not a dictionary.
    XpString getGroupString(const XpString& groupKeyPath, const XpString& key) const;

    // The text of the key used as a printf-style format (see
    // XpString::FormatV) with the arguments, cut to kMaxFormattedLength
    // units. Empty when the key has no text or the format does not fit the
    // arguments.
    template <class... A>
    XpString formatString(const XpString& keyPath, const A&... args) const
    {
        const XpFormatArg list[sizeof...(A) + 1] = {XpFormatArg(args)...};
        return formatStringV(keyPath, std::span<const XpFormatArg>(list, sizeof...(A)));
    }
    XpString formatStringV(const XpString& keyPath, std::span<const XpFormatArg> args) const;

    // The message for a result code: "Errors/<category>/<code AND 0x3F>",
    // formatted with the arguments, the category taken from bits 8 to 14 of
    // the code (see errorCategory). A missing entry gives the category's
    // "Other" text; a code of no category gives "Errors/Generic" "Other"
    // unformatted.
    template <class... A>
    XpString getErrorString(XpResult code, const A&... args) const
    {
        const XpFormatArg list[sizeof...(A) + 1] = {XpFormatArg(args)...};
        return getErrorStringV(code, std::span<const XpFormatArg>(list, sizeof...(A)));
    }
    XpString getErrorStringV(XpResult code, std::span<const XpFormatArg> args) const;

    // The error category of a code: bits 8 to 14 select "Generic" (0),
    // "File" (1), "Thread" (2), "Memory" (4), "Ini" (5) or "DocumentRead"
    // (6 and 64); null for every other value.
    static const char16_t* errorCategory(XpResult code);

private:
    // With the lock held.
    XpString stringAt(std::u16string_view keyPath, int32_t depth) const;
    XpString groupStringAt(std::u16string_view groupKeyPath, std::u16string_view key, int32_t depth) const;
    XpString format(std::u16string_view keyPath, std::span<const XpFormatArg> args) const;

    mutable std::shared_mutex m_lock;
    XpIniDict* m_table;  // owned; null only when it could not be made
};
