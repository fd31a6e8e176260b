#pragma once
// The browser's application with pellora's two shipped string tables, as the
// program loads them.

#include <vector>

#include "base/XpString.h"
#include "browser/XfApplication.h"
#include "XpTestPaths.h"

namespace browsertest {

inline std::vector<XpString> shippedTables()
{
    return {XpString::FromUtf8(std::string(BROWSER_TEST_PELLORA_RESOURCES) + "/Strings_PL.xml"),
            XpString::FromUtf8(std::string(BROWSER_TEST_FRAMEWORK_RESOURCES) + "/Strings.xml")};
}

class ShippedStringsApplication : public browser::XfApplication {
public:
    ShippedStringsApplication() { loaded = loadStrings(shippedTables()); }
    XpResult loaded;
};

} // namespace browsertest
