// The built pellora ends when it is asked to, in every state: with a RAW
// file selected and each of its palettes shown, with all of them, and while
// a batch runs; asked by File > Exit, by the window's close box, by the
// session's end signal. The next start is never refused: it opens its file.
// The program runs headless, driven by the test (ui/UiTestDriver.h).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/DrivenProgram.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"
#include "base/XpSystem.h"
#include "ui/UiCommandIds.h"
#include "XpTestPaths.h"

namespace pellora_ending_test {

namespace {

using xpfixtures::DrivenProgram;

// The titles of the three palettes in the shipped string table.
const char* const kInformation = "Information";
const char* const kSettings = "Stored Development Settings";
const char* const kHistogram = "Histogram";

enum class Way { Exit, CloseBox, EndSignal };

const char* NameOf(Way way)
{
    switch (way) {
    case Way::Exit: return "File > Exit";
    case Way::CloseBox: return "the close box";
    case Way::EndSignal: return "the end signal";
    }
    return "";
}

struct State {
    const char* name;
    // The View menu's items turned on, and the palettes that show then.
    std::vector<uint32_t> paletteItems;
    std::vector<const char*> palettes;
    bool batch = false;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class PelloraEndingTest : public xpfixtures::XpTempDirTest {
protected:
    // Every start imports one RAW file, a small one: a start reads it,
    // makes its thumbnail and shows its preview, none of which the ends
    // depend on. A batch of a picture that small would end before the
    // window could be asked to close while it runs: the batch's start
    // (batch-list.plist) has a large one.
    PelloraEndingTest()
    {
        writeList("list.plist", "pictures/scene.VZK", 120, 80);
        writeList("batch-list.plist", "pictures/large.VZK", 1200, 800);
    }

    void writeList(const std::string& list, const std::string& name, uint32_t width, uint32_t height)
    {
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile({.width = width, .height = height});
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        const XpString path = WriteBytes(name, raw.bytes);
        Write(list,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><plist version=\"1.0\"><dict><key>ContentsGroupList</key>"
              "<array><dict><key>ContentsList</key><array><dict><key>Files</key><array><string>" +
                  xmlText(path.ToUtf8()) + "</string></array></dict></array></dict></array></dict></plist>");
    }

    static std::string xmlText(const std::string& text)
    {
        std::string out;
        for (const char c : text) {
            if (c == '&')
                out += "&amp;";
            else if (c == '<')
                out += "&lt;";
            else if (c == '>')
                out += "&gt;";
            else
                out += c;
        }
        return out;
    }

    // A start of the program with the RAW file: the first instance, the
    // file imported and selected (the View menu's information item, which
    // needs a selection, is available), the workspace saved under its own
    // name (a name of its own each time: nothing is replaced) so that
    // nothing is asked at the end.
    void startWithTheFile(DrivenProgram& child, const std::string& workspaceName)
    {
        ASSERT_TRUE(child.started());
        const std::string up = child.waitFor("windows", [](const std::string& a) { return Contains(a, "main=1"); });
        ASSERT_TRUE(Contains(up, "main=1")) << "not up: " << up << "\n" << child.errors();
        const std::string selected =
            child.waitFor("item 362", [](const std::string& a) { return a == "item 362 enabled"; });
        ASSERT_EQ(selected, "item 362 enabled") << "nothing selected";
        // File > Save Workspace As, a name typed, Enter.
        ASSERT_EQ(child.ask("menu 203"), "menu 203 done");
        const std::string dialog =
            child.waitFor("windows", [](const std::string& a) { return !Contains(a, "modal=-"); });
        ASSERT_FALSE(Contains(dialog, "modal=-")) << dialog;
        ASSERT_EQ(child.ask("type " + workspaceName), "type " + workspaceName + " done");
        ASSERT_EQ(child.ask("key Return"), "key Return done");
        const std::string saved = child.waitFor("windows", [](const std::string& a) { return Contains(a, "modal=-"); });
        ASSERT_TRUE(Contains(saved, "modal=-")) << saved;
    }
};

} // namespace

TEST_F(PelloraEndingTest, EndingEndsTheProgramInEveryState)
{
    const std::vector<State> states = {
        {"the information palette", {362}, {kInformation}},
        {"the development settings palette", {363}, {kSettings}},
        {"the histogram palette", {364}, {kHistogram}},
        {"all palettes", {362, 363, 364}, {kInformation, kSettings, kHistogram}},
        {"a batch running", {}, {}, true},
    };
    int run = 0;
    for (const State& state : states) {
        for (const Way way : {Way::Exit, Way::CloseBox, Way::EndSignal}) {
            SCOPED_TRACE(std::string(state.name) + ", " + NameOf(way));
            // Each start with the palettes as a first start has them.
            std::filesystem::remove_all(Native("config"));
            DrivenProgram child(*this, "run" + std::to_string(++run),
                                {PELLORA_TEST_PROGRAM, "/input", Native(state.batch ? "batch-list.plist" : "list.plist")});
            startWithTheFile(child, "saved" + std::to_string(run) + ".PLW");
            if (HasFatalFailure())
                return;
            for (const uint32_t item : state.paletteItems) {
                const std::string request = "menu " + std::to_string(item);
                EXPECT_EQ(child.waitFor(request, [&](const std::string& a) { return a == request + " done"; }),
                          request + " done");
            }
            const std::string shown = child.waitFor("windows", [&](const std::string& a) {
                for (const char* palette : state.palettes)
                    if (!Contains(a, palette))
                        return false;
                return true;
            });
            for (const char* palette : state.palettes)
                EXPECT_TRUE(Contains(shown, palette)) << palette << " not shown: " << shown;
            if (state.batch) {
                // Preview > Batch Development, Start: its progress is up, and
                // the window behind it takes neither its menu nor its close.
                ASSERT_EQ(child.ask("menu 510"), "menu 510 done");
                child.waitFor("windows", [](const std::string& a) { return !Contains(a, "modal=-"); });
                ASSERT_EQ(child.ask("press " + std::to_string(uiIdOk)), "press 1 done");
                if (way != Way::EndSignal) {
                    EXPECT_EQ(child.ask(way == Way::Exit ? "menu 57665" : "close"),
                              way == Way::Exit ? "menu 57665 blocked" : "close blocked");
                }
                // The end signal stops the run, as its Cancel does, and ends.
            }
            switch (state.batch ? Way::EndSignal : way) {
            case Way::Exit:
                EXPECT_EQ(child.ask("menu 57665"), "menu 57665 done");
                break;
            case Way::CloseBox:
                EXPECT_EQ(child.ask("close"), "close sent");
                break;
            case Way::EndSignal:
                ::kill(child.pid(), SIGTERM);
                break;
            }
            ASSERT_TRUE(child.waitForEnd()) << "still running; " << child.ask("windows") << "\n" << child.errors();
            EXPECT_TRUE(WIFEXITED(child.status()) && WEXITSTATUS(child.status()) == 0)
                << "ended with " << child.status() << "\n" << child.errors();
        }
    }

    // The next start is the first instance again and opens its file.
    DrivenProgram last(*this, "last",
                       {PELLORA_TEST_PROGRAM, "--screenshot", Native("shot.png"), "/input", Native("list.plist")});
    ASSERT_TRUE(last.waitForEnd()) << last.errors();
    EXPECT_TRUE(WIFEXITED(last.status()) && WEXITSTATUS(last.status()) == 0) << last.errors();
    EXPECT_TRUE(Contains(last.output(), "1 of 1 files listed")) << last.output() << last.errors();
}

// The session ends and nobody answers: the first end signal asks about the
// unsaved workspace, a second one ends the program while the question is
// open. The layout and palette chosen are in "config.xml" all the same, and
// the run's scratch folder is gone.
TEST_F(PelloraEndingTest, ASecondEndSignalKeepsTheSettings)
{
    DrivenProgram child(*this, "signals", {PELLORA_TEST_PROGRAM, "/input", Native("list.plist")});
    ASSERT_TRUE(child.started());
    const std::string up = child.waitFor("windows", [](const std::string& a) { return Contains(a, "main=1"); });
    ASSERT_TRUE(Contains(up, "main=1")) << "not up: " << up << "\n" << child.errors();
    ASSERT_EQ(child.waitFor("item 362", [](const std::string& a) { return a == "item 362 enabled"; }),
              "item 362 enabled");
    const std::string temporary = xpGetSpecialFolderPath(XP_FOLDER_TEMP, false).ToUtf8();
    const std::string scratchStart = "pellora-" + std::to_string(child.pid()) + "-";
    auto scratchFolders = [&] {
        int found = 0;
        for (const auto& entry : std::filesystem::directory_iterator(temporary))
            found += entry.path().filename().string().starts_with(scratchStart) ? 1 : 0;
        return found;
    };
    EXPECT_EQ(scratchFolders(), 1);

    // Three panes, the strip beside them, the information palette.
    for (const char* request : {"menu 332", "menu 320", "menu 362"})
        EXPECT_EQ(child.ask(request), std::string(request) + " done");
    EXPECT_TRUE(Contains(child.waitFor("windows", [](const std::string& a) { return Contains(a, kInformation); }),
                         kInformation));

    ::kill(child.pid(), SIGTERM);
    const std::string asked = child.waitFor("windows", [](const std::string& a) { return !Contains(a, "modal=-"); });
    ASSERT_FALSE(Contains(asked, "modal=-")) << "nothing asked: " << asked << "\n" << child.errors();
    ::kill(child.pid(), SIGTERM);
    ASSERT_TRUE(child.waitForEnd()) << "still running; " << child.ask("windows");
    EXPECT_TRUE(WIFSIGNALED(child.status()) && WTERMSIG(child.status()) == SIGTERM) << child.status();

    std::string settings;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Native("config")))
        if (entry.path().filename() == "config.xml") {
            std::ifstream in(entry.path());
            settings.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    ASSERT_FALSE(settings.empty()) << "no config.xml";
    auto value = [&](const std::string& key) {
        const size_t at = settings.find("<key>" + key + "</key>");
        if (at == std::string::npos)
            return std::string();
        const size_t begin = settings.find('<', at + key.size() + 11);
        const size_t end = settings.find('>', begin);
        const size_t close = settings.find('<', end);
        const std::string tag = settings.substr(begin, end - begin + 1);
        // "<true/>" or "<true />", as the writer spaces it.
        if (tag.ends_with("/>"))
            return tag.substr(1, tag.find_first_of(" /") - 1);
        return settings.substr(end + 1, close - end - 1);
    };
    EXPECT_EQ(value("ViewMode"), "3");
    EXPECT_EQ(value("ThumbnailMode"), "0");
    EXPECT_EQ(value("PaletteImageInfo"), "true");
    EXPECT_EQ(scratchFolders(), 0) << "the scratch folder is left in " << temporary;
}

// Every end of the first instance, each in a process of its own, leaves
// nothing of it in the runtime folder: neither the instance lock's file nor
// the socket later starts send their files to. A second end signal ends the
// process at once, while the workspace is asked about; a start that fails
// (no display to show windows on) ends before any window.
TEST_F(PelloraEndingTest, EveryEndRemovesTheLock)
{
    enum class End { Exit, CloseBox, Signal, SecondSignal, FailedStart };
    struct Case {
        const char* name;
        End end;
        int signal = 0;
    };
    const Case cases[] = {
        {"File > Exit", End::Exit},
        {"the close box", End::CloseBox},
        {"SIGTERM", End::Signal, SIGTERM},
        {"SIGINT", End::Signal, SIGINT},
        {"a second SIGTERM", End::SecondSignal, SIGTERM},
        {"a second SIGINT", End::SecondSignal, SIGINT},
        {"a start without a display", End::FailedStart},
    };
    // The files and sockets in the runtime folder, with their paths.
    auto leftInRuntime = [&] {
        std::vector<std::string> left;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(Native("runtime"), error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (!it->is_directory())
                left.push_back(it->path().string());
        return left;
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++run;
        // Each end on its own: nothing left of the one before.
        std::filesystem::remove_all(Native("runtime"));
        if (c.end == End::FailedStart) {
            // An X display nobody serves: the window system's start fails.
            DrivenProgram child(*this, "lock" + std::to_string(run), {PELLORA_TEST_PROGRAM, "/input", Native("list.plist")},
                                "unix:/nonexistent/pellora-test-display:0");
            ASSERT_TRUE(child.started());
            ASSERT_TRUE(child.waitForEnd()) << "still running; " << child.errors();
            EXPECT_FALSE(WIFEXITED(child.status()) && WEXITSTATUS(child.status()) == 0) << child.errors();
            EXPECT_EQ(leftInRuntime(), std::vector<std::string>()) << child.errors();
            continue;
        }
        DrivenProgram child(*this, "lock" + std::to_string(run), {PELLORA_TEST_PROGRAM, "/input", Native("list.plist")});
        if (c.end == End::SecondSignal) {
            // Unsaved: the first signal asks about the workspace.
            ASSERT_TRUE(child.started());
            ASSERT_TRUE(Contains(child.waitFor("windows", [](const std::string& a) { return Contains(a, "main=1"); }),
                                 "main=1"))
                << child.errors();
            ASSERT_EQ(child.waitFor("item 362", [](const std::string& a) { return a == "item 362 enabled"; }),
                      "item 362 enabled");
        } else {
            startWithTheFile(child, "lock" + std::to_string(run) + ".PLW");
            if (HasFatalFailure())
                return;
        }
        EXPECT_FALSE(leftInRuntime().empty()) << "no lock or socket while it runs";
        switch (c.end) {
        case End::Exit: EXPECT_EQ(child.ask("menu 57665"), "menu 57665 done"); break;
        case End::CloseBox: EXPECT_EQ(child.ask("close"), "close sent"); break;
        case End::Signal: ::kill(child.pid(), c.signal); break;
        case End::SecondSignal: {
            ::kill(child.pid(), c.signal);
            const std::string asked =
                child.waitFor("windows", [](const std::string& a) { return !Contains(a, "modal=-"); });
            ASSERT_FALSE(Contains(asked, "modal=-")) << "nothing asked: " << asked << "\n" << child.errors();
            ::kill(child.pid(), c.signal);
            break;
        }
        case End::FailedStart: break;
        }
        ASSERT_TRUE(child.waitForEnd()) << "still running; " << child.ask("windows") << "\n" << child.errors();
        if (c.end == End::SecondSignal)
            EXPECT_TRUE(WIFSIGNALED(child.status()) && WTERMSIG(child.status()) == c.signal) << child.status();
        else
            EXPECT_TRUE(WIFEXITED(child.status()) && WEXITSTATUS(child.status()) == 0) << child.errors();
        EXPECT_EQ(leftInRuntime(), std::vector<std::string>());
    }
}

} // namespace pellora_ending_test
