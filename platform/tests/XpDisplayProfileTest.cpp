#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/XvfbServer.h"
#include "platform/XpDesktopColor.h"

namespace xp_display_profile_test {

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The smallest byte string that passes for an ICC profile: a 128-byte header
// with the "acsp" signature, an empty tag table, and a marker byte.
std::vector<uint8_t> FakeProfile(uint8_t marker)
{
    std::vector<uint8_t> bytes(136, 0);
    bytes[3] = 136;
    bytes[36] = 'a', bytes[37] = 'c', bytes[38] = 's', bytes[39] = 'p';
    bytes[135] = marker;
    return bytes;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "XpDisplayProfileTest-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_dir = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    const fs::path& Dir() const { return m_dir; }

private:
    fs::path m_dir;
};

// Answers what the test put up for each window.
class FakeSource final : public XpDisplayProfileSource {
public:
    std::map<uint64_t, std::vector<uint8_t>> profiles;

    bool ReadProfile(uint64_t window, std::vector<uint8_t>& profile) override
    {
        const auto found = profiles.find(window);
        if (found == profiles.end())
            return false;
        profile = found->second;
        return true;
    }
};

TEST(DisplayProfileTest, ProfileIsKeptInTheCacheFolderOncePerContent)
{
    TempFolder temp;
    auto source = std::make_shared<FakeSource>();
    source->profiles[0] = FakeProfile(1);
    source->profiles[7] = FakeProfile(2);
    source->profiles[8] = FakeProfile(1);
    source->profiles[9] = std::vector<uint8_t>(200, 'x'); // not a profile
    std::vector<uint8_t> cut = FakeProfile(3);
    cut.resize(100);
    source->profiles[10] = cut;
    const std::string folder = (temp.Dir() / "cache/display").string();
    const XpDisplayProfileQuery query = xpMakeDisplayProfileQuery(source, folder);

    const std::string primary = query(0);
    ASSERT_FALSE(primary.empty());
    EXPECT_EQ(fs::path(primary).parent_path(), fs::path(folder));
    EXPECT_TRUE(fs::path(primary).filename().string().starts_with("display-"));
    EXPECT_EQ(fs::path(primary).extension(), ".icc");
    EXPECT_EQ(ReadFile(primary), FakeProfile(1));

    // Another display with another profile gets a file of its own; the same
    // profile on another display, the same file.
    const std::string second = query(7);
    EXPECT_NE(second, primary);
    EXPECT_EQ(ReadFile(second), FakeProfile(2));
    EXPECT_EQ(query(8), primary);
    EXPECT_EQ(query(0), primary);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);

    EXPECT_EQ(query(9), "");  // garbage published as a profile
    EXPECT_EQ(query(10), ""); // cut short
    EXPECT_EQ(query(11), ""); // none published

    // A folder that cannot be made.
    std::ofstream(temp.Dir() / "file") << "x";
    EXPECT_EQ(xpMakeDisplayProfileQuery(source, (temp.Dir() / "file/sub").string())(0), "");
    EXPECT_EQ(xpMakeDisplayProfileQuery(nullptr, folder)(0), "");
}

using xpfixtures::XvfbServer;

// A client of the test's server that publishes profiles and opens windows.
class Client {
public:
    explicit Client(const std::string& display) : m_c(xcb_connect(display.c_str(), nullptr))
    {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    }
    ~Client() { xcb_disconnect(m_c); }

    bool IsOpen() const { return xcb_connection_has_error(m_c) == 0 && m_screen; }

    void Publish(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_screen->root, Atom(name), XCB_ATOM_CARDINAL, 8,
                            static_cast<uint32_t>(bytes.size()), bytes.data());
        Sync();
    }
    void Withdraw(const std::string& name)
    {
        xcb_delete_property(m_c, m_screen->root, Atom(name));
        Sync();
    }

    uint64_t Window(int16_t x, int16_t y)
    {
        const xcb_window_t window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, m_screen->root, x, y, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        xcb_map_window(m_c, window);
        Sync();
        return window;
    }

private:
    // A round trip: the server has carried out every request sent before.
    void Sync() { free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_atom_t Atom(const std::string& name)
    {
        auto reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }

    xcb_connection_t* m_c;
    xcb_screen_t* m_screen = nullptr;
};

TEST(DisplayProfileTest, X11ServerAnswersTheProfileOfTheWindowsMonitor)
{
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "no X server can be started here (Xvfb is installed by scripts/setup.sh)";
    Client client(server.Display());
    ASSERT_TRUE(client.IsOpen());
    const std::shared_ptr<XpDisplayProfileSource> source = xpCreateX11DisplayProfileSource(server.Display());

    std::vector<uint8_t> bytes;
    EXPECT_FALSE(source->ReadProfile(0, bytes)); // nothing published yet
    EXPECT_TRUE(bytes.empty());

    // Larger than one X request's worth of reply, to read it in one piece.
    std::vector<uint8_t> first = FakeProfile(1);
    first.resize(300000, 0x5A);
    client.Publish("_ICC_PROFILE", first);
    client.Publish("_ICC_PROFILE_1", FakeProfile(2));
    ASSERT_TRUE(source->ReadProfile(0, bytes));
    EXPECT_EQ(bytes, first);
    const uint64_t window = client.Window(10, 10);
    ASSERT_TRUE(source->ReadProfile(window, bytes));
    EXPECT_EQ(bytes, first);
    // An id that names no window is placed on the primary display.
    ASSERT_TRUE(source->ReadProfile(0x7FFFFFF, bytes));
    EXPECT_EQ(bytes, first);

    // The built-in query reads the desktop of $DISPLAY into the cache folder.
    TempFolder temp;
    const char* oldDisplay = ::getenv("DISPLAY");
    const std::string savedDisplay = oldDisplay ? oldDisplay : "";
    const char* oldCache = ::getenv("XDG_CACHE_HOME");
    const std::string savedCache = oldCache ? oldCache : "";
    ::setenv("DISPLAY", server.Display().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", temp.Dir().c_str(), 1);
    xpSetDisplayProfileQuery(nullptr);
    const std::string path = xpDisplayProfilePath();
    EXPECT_EQ(fs::path(path).parent_path(), temp.Dir() / "vize/display-profiles");
    EXPECT_EQ(ReadFile(path), first);
    client.Withdraw("_ICC_PROFILE");
    EXPECT_EQ(xpDisplayProfilePath(), "");
    oldDisplay ? ::setenv("DISPLAY", savedDisplay.c_str(), 1) : ::unsetenv("DISPLAY");
    oldCache ? ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1) : ::unsetenv("XDG_CACHE_HOME");

    // A server that is gone answers nothing.
    EXPECT_FALSE(xpCreateX11DisplayProfileSource(":9999")->ReadProfile(0, bytes));
}

} // namespace

} // namespace xp_display_profile_test
