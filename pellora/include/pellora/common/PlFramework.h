#pragma once
// pellora's development-side framework (the Bf application: previews,
// development, printing) and the program-wide lookup of texts.
//
// pellora keeps two string tables, searched in order: its own
// ("Strings_PL.xml"), then the one it shares with the converter
// ("Strings.xml"); a text of pellora's table replaces a shared text of the
// same key. Lens names come from "LensTable.xml". The browser side runs a
// framework instance of its own (browser/XfApplication.h), made before this
// one; the two share no object.
//
// The functions are thin names over the framework's: usable from any thread
// between startFramework and stopFramework; without the application they
// answer empty texts and null.

#include <cstdint>
#include <span>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "framework/BfApplication.h"

class BfCommand;
class BfDocumentController;
class BfDocumentManager;
class BfNotification;
class BfNotificationManager;
class XpRegistry;

namespace pellora {

// pellora's string tables, in lookup order.
inline constexpr const char16_t* kOwnStringTable = u"Strings_PL.xml";
inline constexpr const char16_t* kSharedStringTable = u"Strings.xml";
// The last element of pellora's registry key.
inline constexpr const char16_t* kRegistryVersion = u"1.0";

// Starts the development-side framework: the application with pellora's two
// string tables (a table that cannot be read is named by an error prompt;
// the other still serves), the lens table, the registry key
// "Software/Vize Corporation/<application name>/1.0" and the engine's colour
// tables. The tables are looked for in the folder, or beside the program
// when it is empty. The window's handlers in `start` receive what start-up
// reports.
BfApplication* startFramework(const XpString& resourceFolder = XpString(),
                              const BfApplicationStart& start = BfApplicationStart());
// Ends it; nothing without one.
void stopFramework();

BfApplication* getBfApplication();
BfNotificationManager* getBfNotificationManager();
BfDocumentController* getBfDocumentController();
BfDocumentManager* getBfDocumentManager();
void postBfNotification(const XpSharedPtr<BfNotification>& notification);
void executeBfCommand(const XpSharedPtr<BfCommand>& command);
// Sub keys of the application's registry key; null without a key. Close
// them with XpRegistry::Close.
XpRegistry* openBfRegistryKeyWritable(const XpString& subKey);
XpRegistry* openBfRegistryKeyReadOnly(const XpString& subKey);

// The first non-empty text of the tables in order.
XpString getLocalizedString(const XpString& key);
bool hasLocalizedString(const XpString& key);
XpString getLocalizedStringInGroup(const XpString& group, const XpString& key);
template <class... A>
XpString formatLocalizedString(const XpString& key, const A&... args)
{
    return bfFormatString(key, args...);
}
template <class... A>
XpString getLocalizedErrorString(XpResult code, const A&... args)
{
    return bfGetErrorString(code, args...);
}
// The error text searched from the shared table back to pellora's own.
template <class... A>
XpString getLocalizedErrorStringFromLast(XpResult code, const A&... args)
{
    const XpFormatArg list[sizeof...(A) + 1] = {XpFormatArg(args)...};
    return bfGetErrorStringFromLastV(code, std::span<const XpFormatArg>(list, sizeof...(A)));
}
// The lens table's name of a lens id (ids beyond 255 carry a tenth digit).
XpString getLensName(int32_t lensId);
// 1 sRGB, 2 Adobe RGB, 3 and 4 the wide gamuts; empty for other values.
XpString getColorSpaceName(int32_t colorSpace);

} // namespace pellora
