#pragma once
// What pellora's tests start from: the shipped string tables in a resource
// folder of the test's own (for the browser application or the framework),
// records made in memory, and a contents style of a chosen type.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/XpRegistry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "browser/BbContents.h"
#include "fixtures/XpTempDir.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/common/PlFramework.h"
#include "pellora/browser/PlUIStyleContents.h"
#include "XpTestPaths.h"

namespace pellora_test {

// pellora's table and the shared one as shipped, and the lens table when
// asked, copied into the folder.
inline void copyShippedTables(const xpfixtures::XpTempDir& folder, bool withLensTable = false)
{
    auto copy = [&folder](const char* name, const char* from) {
        std::filesystem::copy_file(std::filesystem::path(from) / name, folder.Dir() / name);
    };
    copy("Strings_PL.xml", PELLORA_TEST_RESOURCES);
    copy("Strings.xml", PELLORA_TEST_FRAMEWORK_RESOURCES);
    if (withLensTable)
        copy("LensTable.xml", PELLORA_TEST_FRAMEWORK_RESOURCES);
}

// pellora's browser application on the shipped tables copied into the
// folder; destroyPlApplication ends it.
inline pellora::PlApplication* createPlApplicationWithShippedTables(const xpfixtures::XpTempDir& resources)
{
    copyShippedTables(resources);
    return pellora::createPlApplication(resources.Root());
}

// pellora's framework started on its shipped tables, the registry in a
// folder of the test's own.
class PlFrameworkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        XpRegistry::SetStoreFolder(temp.Path("registry"));
        copyShippedTables(temp, true);
        ASSERT_NE(pellora::startFramework(temp.Root()), nullptr);
    }
    void TearDown() override
    {
        pellora::stopFramework();
        XpRegistry::SetStoreFolder(XpString());
    }

    xpfixtures::XpTempDir temp;
};

// A record of one version with the rating, made in memory.
inline XpSharedPtr<browser::BbContents> record(const std::string& path, int32_t rating = browser::kBbRatingUnread)
{
    const XpString p = XpString::FromUtf8(path);
    XpSharedPtr<browser::BbContents> contents(new browser::BbContents(p, XpSharedPtr<browser::BbContents>(), p));
    contents->setVersionCount(1);
    contents->setCurrentVersion(0);
    contents->setRating(rating);
    return contents;
}

// The preview strip's style (type 1) or the thumbnail grid's (type 2),
// ignoring notifications.
class TestStyle final : public pellora::PlUIStyleContents {
public:
    TestStyle(int32_t type, int32_t mode, browser::BbFilterManagerForContents* filter = nullptr)
        : PlUIStyleContents(filter, mode), m_type(type)
    {
    }
    int32_t getStyleType() const override { return m_type; }
    bool handleNotification(int32_t, const XpSharedPtr<browser::XfPointer>&,
                            const XpSharedPtr<browser::XfObject>&) override
    {
        return false;
    }

private:
    const int32_t m_type;
};

} // namespace pellora_test
