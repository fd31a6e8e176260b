#pragma once
// pellora's services started as the program starts them, for dialog and
// palette tests: the shipped tables, the settings folder, the registry and
// pellora's settings in the test's own folders, and a message-box host that
// records what it would show.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "PelloraTestFixtures.h"
#include "XpTestPrompts.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/XpTempDir.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/PelloraWinApp.h"
#include "pellora/common/PlMessageBoxHost.h"

namespace pellora_test {

class RecordingBoxes final : public pellora::PlMessageBoxHost {
public:
    int32_t show(int32_t type, const XpString& text) override
    {
        shown.emplace_back(type, text);
        return 1;
    }
    std::vector<std::pair<int32_t, XpString>> shown;
};

// The framework's prompts (the batch view's checks among them).
using xptest::PromptLog;

class PlDialogTestApp : public xpfixtures::XpTempDirTest {
protected:
    PlDialogTestApp()
    {
        Write("config/user-dirs.dirs", "XDG_PICTURES_DIR=\"" + Native("pictures") + "\"\n");
        copyShippedTables(m_resources, true);
        EXPECT_TRUE(m_app.startServices(XpString::FromUtf8(m_resources.Dir().string())));
        configuration.resetDefaults();
        m_previousHost = pellora::setPlMessageBoxHost(&boxes);
    }
    ~PlDialogTestApp() override
    {
        pellora::setPlMessageBoxHost(m_previousHost);
        m_app.stopServices();
    }

    UiProfile* profile() { return &m_app.profile(); }

    xpfixtures::ScopedEnv m_config{"XDG_CONFIG_HOME", Native("config")};
    xpfixtures::ScopedEnv m_registry{"XP_REGISTRY_DIR", Native("registry")};
    xpfixtures::XpTempDir m_resources{"PelloraDialogResources"};
    pellora::PelloraWinApp m_app;
    pellora::LfConfiguration configuration{Path("config.xml")};
    RecordingBoxes boxes;

private:
    pellora::PlMessageBoxHost* m_previousHost = nullptr;
};

} // namespace pellora_test
