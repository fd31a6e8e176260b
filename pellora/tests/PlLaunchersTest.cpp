// Starting the converter, the Tethra program and the desktop's opener with
// stand-in programs that write down their arguments; the folder and
// settings-file choosers as pellora asks for them.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "PelloraTestFixtures.h"
#include "fixtures/Eventually.h"
#include "fixtures/ScopedEnv.h"
#include "pellora/common/PlFramework.h"
#include "pellora/common/PlLaunchers.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "ui/UiFolderDialog.h"
#include "ui/UiString.h"

namespace pl_launchers_test {

namespace {

using namespace pellora;

struct RecordingBox final : PlMessageBoxHost {
    struct Shown {
        int32_t type;
        std::string text;
    };
    int32_t show(int32_t type, const XpString& text) override
    {
        shown.push_back({type, text.ToUtf8()});
        return 1;
    }
    std::vector<Shown> shown;
};

class PlLaunchersTest : public pellora_test::PlFrameworkFixture {
protected:
    void SetUp() override
    {
        PlFrameworkFixture::SetUp();
        previousBox = setPlMessageBoxHost(&box);
        // The stand-in writes how many arguments it got and each one in
        // brackets, renaming the file into place when complete.
        makeProgram("bin/converter");
        makeProgram("bin/tethra");
        converter = temp.Path("bin/converter");
        tethra = temp.Path("bin/tethra");
        setPlInstalledPrograms({[this] { return converter; }, [this] { return tethra; }});
    }
    void TearDown() override
    {
        setPlInstalledPrograms({});
        setPlMessageBoxHost(previousBox);
        PlFrameworkFixture::TearDown();
    }

    void makeProgram(const std::string& name)
    {
        temp.Write(name, "#!/bin/sh\nprintf '%s' \"$#\" > \"$0.out.tmp\"; printf '[%s]' \"$@\" >> \"$0.out.tmp\"; "
                         "mv \"$0.out.tmp\" \"$0.out\"\n");
        ASSERT_EQ(::chmod(temp.Native(name).c_str(), 0755), 0);
    }

    // What the stand-in wrote, once it has written it; the record is then
    // removed for the next start.
    std::string arguments(const std::string& program)
    {
        const std::string out = temp.Native(program + ".out");
        if (!xpfixtures::Eventually([&] { return ::access(out.c_str(), F_OK) == 0; }))
            return "(not started)";
        const std::string text = temp.Read(program + ".out");
        std::remove(out.c_str());
        return text;
    }

    RecordingBox box;
    PlMessageBoxHost* previousBox = nullptr;
    XpString converter;
    XpString tethra;
};

TEST_F(PlLaunchersTest, TheConverterGetsEachPathAsOneArgumentWithItsVersionSwitch)
{
    struct Case {
        int32_t version;
        const char* expected;
    };
    const XpString path = u"/photos/My \"Best\" Trip/IMG 0001.qm2";
    for (const Case& c : {Case{-1, "1[/photos/My \"Best\" Trip/IMG 0001.qm2]"},
                          Case{0, "2[/v000][/photos/My \"Best\" Trip/IMG 0001.qm2]"},
                          Case{7, "2[/v007][/photos/My \"Best\" Trip/IMG 0001.qm2]"},
                          Case{123, "2[/v123][/photos/My \"Best\" Trip/IMG 0001.qm2]"}}) {
        EXPECT_EQ(openInConverter(path, c.version), XP_OK);
        EXPECT_EQ(arguments("bin/converter"), c.expected) << c.version;
    }

    EXPECT_EQ(openManyInConverter({u"/a b/1.qm2", u"/c/\"2\".vzk", u"/d/3.jpg"}), XP_OK);
    EXPECT_EQ(arguments("bin/converter"), "3[/a b/1.qm2][/c/\"2\".vzk][/d/3.jpg]");

    EXPECT_EQ(startTethraProgram(), XP_OK);
    EXPECT_EQ(arguments("bin/tethra"), "0[]");  // printf prints its format once without arguments
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(PlLaunchersTest, AProgramFoundNowhereOrFailingToStartIsReported)
{
    // Not installed, and no "tessaro" beside pellora or on PATH: nothing
    // starts and the user is told which program is missing.
    const xpfixtures::ScopedEnv path("PATH", temp.Native("empty") + ":/usr/bin:/bin");
    converter = XpString();
    tethra = XpString();
    EXPECT_EQ(openInConverter(u"/a.qm2", 1), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(openManyInConverter({u"/a.qm2"}), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(startTethraProgram(), XP_E_FILE_NOT_FOUND);
    setPlInstalledPrograms({});
    EXPECT_EQ(openInConverter(u"/a.qm2", 1), XP_E_FILE_NOT_FOUND);
    const std::string converterMissing = getLocalizedString(u"Messages/ConverterNotInstalled").ToUtf8();
    const std::string tethraMissing = getLocalizedString(u"Messages/TethraNotInstalled").ToUtf8();
    ASSERT_EQ(box.shown.size(), 4u);
    for (size_t i : {0u, 1u, 3u}) {
        EXPECT_EQ(box.shown[i].type, kPlBoxTypeStartFailed);
        EXPECT_EQ(box.shown[i].text, converterMissing);
    }
    EXPECT_EQ(box.shown[2].text, tethraMissing);
    box.shown.clear();

    // A converter the settings do not name but that is on PATH now (put
    // there after pellora started) starts all the same.
    makeProgram("empty/tessaro");
    EXPECT_EQ(openInConverter(u"/a.qm2", -1), XP_OK);
    EXPECT_EQ(arguments("empty/tessaro"), "1[/a.qm2]");
    EXPECT_TRUE(box.shown.empty());

    // Installed where no program is, or as a file that cannot be run: the
    // start fails and the box names the program.
    setPlInstalledPrograms({[this] { return converter; }, [this] { return tethra; }});
    temp.Write("plain", "not a program");
    converter = temp.Path("plain");
    tethra = temp.Path("gone/tethra");
    EXPECT_EQ(openInConverter(u"/a.qm2", -1), XP_E_FILE_ACCESS);
    EXPECT_EQ(startTethraProgram(), XP_E_FILE_NOT_FOUND);
    ASSERT_EQ(box.shown.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(box.shown[i].type, kPlBoxTypeStartFailed);
        EXPECT_NE(box.shown[i].text.find((i == 0 ? converter : tethra).ToUtf8()), std::string::npos) << box.shown[i].text;
    }
    XpString expected;
    expected.Format(getLocalizedString(u"Messages/ProgramNotStarted").GetString(), converter.GetString());
    EXPECT_EQ(box.shown[0].text.rfind(expected.ToUtf8(), 0), 0u) << box.shown[0].text;
}

TEST_F(PlLaunchersTest, TheDesktopsOpenerGetsThePath)
{
    makeProgram("bin/xdg-open");
    const char* saved = std::getenv("PATH");
    const xpfixtures::ScopedEnv path("PATH", temp.Native("bin") + ":" + (saved ? saved : ""));
    EXPECT_EQ(openWithDefaultProgram(u"/photos/My Trip/IMG \"1\".jpg"), XP_OK);
    EXPECT_EQ(arguments("bin/xdg-open"), "1[/photos/My Trip/IMG \"1\".jpg]");
    EXPECT_TRUE(box.shown.empty());

    // A desktop without an opener: the user is told, naming the file.
    const xpfixtures::ScopedEnv none("PATH", temp.Native("nothing"));
    EXPECT_NE(openWithDefaultProgram(u"/photos/a.jpg"), XP_OK);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_NE(box.shown[0].text.find("/photos/a.jpg"), std::string::npos) << box.shown[0].text;
}

TEST_F(PlLaunchersTest, TheChoosersUsePelloraTexts)
{
    temp.Write("dest/keep", "x");
    const xpfixtures::ScopedEnv home("HOME", temp.Native("home"));
    XpString path = u"prefix:";
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<UiFolderDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), uiToQString(getLocalizedString(u"FolderSelect/Title")));
        EXPECT_EQ(dialog->okButton()->text(), QStringLiteral("Select"));
        dialog->selectFile(uiToQString(temp.Path("dest")));
        dialog->accept();
    });
    EXPECT_TRUE(chooseFolder(path));
    EXPECT_EQ(path, XpString(u"prefix:") + temp.Path("dest"));

    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->close();
    });
    EXPECT_FALSE(chooseFolder(path));
    EXPECT_EQ(path, XpString(u"prefix:") + temp.Path("dest"));

    // The settings file: cancelled, the proposed name is left.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->close();
    });
    EXPECT_FALSE(chooseParametersFile(path, true, u"IMG_0001-ver2.QM2"));
    EXPECT_EQ(path, temp.Path("home/Documents/Tessaro/Settings/IMG_0001-ver2.xml"));
}

} // namespace

} // namespace pl_launchers_test
