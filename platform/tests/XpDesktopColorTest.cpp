/*
 * Checks how the colour profile folders, the display profile query and the cache folder follow
 * from the environment. The tests put variables in place through ScopedEnv objects, whose
 * destructors bring back the previous state in reverse order, so an inner block can try one
 * setting and leave the next block a fresh start. The query test also changes process-wide state,
 * the installed query, and takes it back before it ends.
 */
#include "platform/XpDesktopColor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

namespace xp_desktop_color_test {

namespace {

// Sets an environment variable for one scope (unset when value is null).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may not
        // outlive a change to the variable.
        if (const char* old = ::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    // Empty when the variable did not exist, which the destructor must tell apart from a variable
    // set to an empty string.
    std::optional<std::string> m_old;
};

TEST(DesktopColorTest, ProfileFoldersFollowTheDataDirectories)
{
    ScopedEnv home("HOME", "/home/u");
    {
        ScopedEnv dataHome("XDG_DATA_HOME", "/data/home/");
        // Four entries give two folders: the relative one is dropped, /usr/share/ loses its slash
        // and the second /opt/share is not repeated.
        ScopedEnv dataDirs("XDG_DATA_DIRS", "/opt/share:relative:/usr/share/:/opt/share");
        EXPECT_EQ(xpColorProfileFolders(),
                  (std::vector<std::string>{"/data/home/icc", "/home/u/.color/icc", "/opt/share/color/icc",
                                            "/usr/share/color/icc", "/var/lib/color/icc", "/var/lib/colord/icc"}));
    }
    {
        ScopedEnv dataHome("XDG_DATA_HOME", "relative");
        ScopedEnv dataDirs("XDG_DATA_DIRS", nullptr);
        EXPECT_EQ(xpColorProfileFolders(),
                  (std::vector<std::string>{"/home/u/.local/share/icc", "/home/u/.color/icc",
                                            "/usr/local/share/color/icc", "/usr/share/color/icc",
                                            "/var/lib/color/icc", "/var/lib/colord/icc"}));
    }
}

TEST(DesktopColorTest, DisplayProfileQueryIsInstallable)
{
    ScopedEnv display("DISPLAY", nullptr); // the built-in query then knows no display
    EXPECT_EQ(xpDisplayProfilePath(), "");
    xpSetDisplayProfileQuery([](uint64_t window) { return "/profiles/display-" + std::to_string(window) + ".icc"; });
    EXPECT_EQ(xpDisplayProfilePath(), "/profiles/display-0.icc");
    EXPECT_EQ(xpDisplayProfilePath(42), "/profiles/display-42.icc");
    xpSetDisplayProfileQuery(nullptr);
    EXPECT_EQ(xpDisplayProfilePath(), "");
}

TEST(DesktopColorTest, CacheFolderFollowsTheCacheHome)
{
    ScopedEnv home("HOME", "/home/u");
    {
        ScopedEnv cache("XDG_CACHE_HOME", "/var/cache/u");
        EXPECT_EQ(xpDisplayProfileCacheFolder(), "/var/cache/u/vize/display-profiles");
    }
    ScopedEnv cache("XDG_CACHE_HOME", "relative");
    EXPECT_EQ(xpDisplayProfileCacheFolder(), "/home/u/.cache/vize/display-profiles");
}

} // namespace

} // namespace xp_desktop_color_test
