// The built pellora as a whole, in its run mode, on a private X server of
// the test's own (the tests skip where there is none), with private
// settings and runtime folders.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QString>

#include "fixtures/ChildProgram.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XvfbServer.h"
#include "fixtures/XpTempDir.h"
// Last: the JPEG library's header defines FAR.
#include "PelloraRunFolder.h"
#include "XpTestPaths.h"

namespace pellora_program_test {

namespace {

struct ProgramRun {
    int status = -1;
    std::string output;
};

class PelloraProgramTest : public xpfixtures::XpTempDirTest {
protected:
    // Runs the program with the display and the private folders; killed
    // after the limit.
    ProgramRun run(const std::vector<std::string>& arguments, const std::string& display,
                   std::chrono::seconds limit = std::chrono::seconds(240))
    {
        std::vector<std::string> env = xpfixtures::EnvironmentWithout(
            {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_", "XP_REGISTRY_DIR=", "ASAN_OPTIONS="});
        ::mkdir(Native("runtime").c_str(), 0700);
        for (const char* folder : {"config", "data", "cache", "registry"})
            ::mkdir(Native(folder).c_str(), 0700);
        env.push_back("DISPLAY=" + display);
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("XDG_CONFIG_HOME=" + Native("config"));
        env.push_back("XDG_DATA_HOME=" + Native("data"));
        env.push_back("XDG_CACHE_HOME=" + Native("cache"));
        env.push_back("XDG_RUNTIME_DIR=" + Native("runtime"));
        env.push_back("XP_REGISTRY_DIR=" + Native("registry"));
        // The X11 platform's accessibility bus keeps a buffer to the end.
        env.push_back("ASAN_OPTIONS=detect_leaks=0");

        std::vector<std::string> command = {PELLORA_TEST_PROGRAM};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const std::string outputPath = Native("output.txt");
        const pid_t pid = xpfixtures::SpawnWithOutput(std::move(command), std::move(env), outputPath);
        ProgramRun result;
        if (pid < 0)
            return result;
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                result.output = "(killed: did not end in time) ";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(outputPath);
        result.output.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return result;
    }
};

bool pictureShows(const QImage& picture, const pellora_test::RunImage& image)
{
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2) {
            const QRgb p = picture.pixel(x, y);
            if (std::abs(qRed(p) - image.red) + std::abs(qGreen(p) - image.green) + std::abs(qBlue(p) - image.blue) <=
                40)
                return true;
        }
    return false;
}

} // namespace

TEST_F(PelloraProgramTest, RunModeShowsTheListedFilesAndLeavesItsSettings)
{
    xpfixtures::XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "no Xvfb";
    ASSERT_EQ(pellora_test::writeRunFolder(*this, "pics", "input.plist").size(), 4u);

    const ProgramRun shown =
        run({"--screenshot", Native("shot.png"), "--time-limit", "200", "/input", Native("input.plist")},
            server.Display());
    ASSERT_EQ(shown.status, 0) << shown.output;
    const QImage picture(QString::fromStdString(Native("shot.png")));
    ASSERT_FALSE(picture.isNull());
    for (const pellora_test::RunImage& image : pellora_test::runImages())
        EXPECT_TRUE(pictureShows(picture, image)) << image.name;
    bool settings = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Native("config")))
        settings = settings || entry.path().filename() == "config.xml";
    EXPECT_TRUE(settings);

    // A list of files that are not there: nothing to show, a message and a
    // failure, without a picture.
    std::filesystem::remove(Native("shot.png"));
    std::ofstream(Native("missing.plist"))
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?><plist version=\"1.0\"><dict><key>ContentsGroupList</key>"
           "<array><dict><key>ContentsList</key><array><dict><key>Files</key><array><string>"
        << Native("gone.VZK") << "</string></array></dict></array></dict></array></dict></plist>";
    const ProgramRun missing =
        run({"--screenshot", Native("shot.png"), "--time-limit", "60", "/input", Native("missing.plist")},
            server.Display(), std::chrono::seconds(120));
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.output.find("nothing could be imported"), std::string::npos) << missing.output;
    EXPECT_FALSE(std::filesystem::exists(Native("shot.png")));
}

// Many more files than the window shows: the run ends once every file is
// listed and the tiles on the screen show their pictures, without waiting
// for the thumbnails of tiles nobody scrolled to.
TEST_F(PelloraProgramTest, RunModeEndsWithManyFiles)
{
    xpfixtures::XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "no Xvfb";
    // The four pictures of the run folder, then 296 small JPEGs.
    std::vector<XpString> paths = pellora_test::writeRunFolder(*this, "many", "four.plist");
    ASSERT_EQ(paths.size(), 4u);
    while (paths.size() < 300) {
        const int n = int(paths.size());
        xpfixtures::JpegRecipe recipe;
        recipe.width = 48 + n % 5 * 8;
        recipe.height = 40;
        recipe.pixel = [n](int, int, uint8_t rgb[3]) {
            rgb[0] = uint8_t(n * 7);
            rgb[1] = uint8_t(n * 13);
            rgb[2] = uint8_t(255 - n);
        };
        paths.push_back(WriteBytes("many/p" + std::to_string(n) + ".jpg", xpfixtures::MakeJpeg(recipe)));
    }
    ASSERT_EQ(pellora_test::writeRunList(*this, "many.plist", paths), XP_OK);

    // The program's own limit is the tests' wait budget; it ends well
    // before when it works.
    const auto budget = std::chrono::duration_cast<std::chrono::seconds>(xpfixtures::kWaitBudget);
    const ProgramRun shown = run({"--screenshot", Native("many.png"), "--time-limit", std::to_string(budget.count()),
                                  "/input", Native("many.plist")},
                                 server.Display(), budget + std::chrono::seconds(60));
    ASSERT_EQ(shown.status, 0) << shown.output;
    EXPECT_NE(shown.output.find("300 of 300 files"), std::string::npos) << shown.output;
    const QImage picture(QString::fromStdString(Native("many.png")));
    ASSERT_FALSE(picture.isNull());
    // The first files are the ones in sight: their colours show.
    for (const pellora_test::RunImage& image : pellora_test::runImages())
        EXPECT_TRUE(pictureShows(picture, image)) << image.name;
}

} // namespace pellora_program_test
