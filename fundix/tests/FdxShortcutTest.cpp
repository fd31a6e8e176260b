/*
 * Tests the exports that create, delete and read shortcut files, judging them by their return
 * codes and by what is left in a test folder. A path may hold %s placeholders, which are filled
 * from a string table or from fixed texts before the file is touched. The plain internet export
 * picks the file format by extension, program shortcuts end up as .desktop entries, and the
 * ForVista exports handle a pair: an entry at the link and a .url beside the icon. The last test
 * leaves the library out and runs the writer and the parser of Exec values against each other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FdxTestSupport.h"
#include "fundix/FdxShortcut.h"

namespace fdx_shortcut_test {

namespace {

namespace fs = std::filesystem;

using DeleteShortcut = int32_t (*)(const char*, int32_t, const char*, const int32_t*, int32_t);
using DeleteShortcutForVista = int32_t (*)(const char*, int32_t, const char*, const int32_t*, int32_t, const char*);
using CreateShortcutExtra = int32_t (*)(const char*, const char*, const char*, const char*, const char*, const char*,
                                        int32_t, int32_t, int32_t, const char*, const int32_t*);
using CreateInternetShortcut = int32_t (*)(const char*, const char*, const char*, const char*, const char*,
                                           const char*, int32_t, int32_t, int32_t, const char*, const int32_t*);
using GetShortcutInfo = int32_t (*)(const char*, char*, char*, char*, char*, char*, int32_t*, int32_t*);

// E_FAIL as the signed number the exports return, -2147467259. Without the cast the constant would
// be unsigned and differ in type from the results.
constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);

class FdxShortcutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because every lookup below needs the library. A fatal failure here keeps the
        // test body from running.
        ASSERT_TRUE(library.isLoaded()) << dlerror();
        deleteShortcut = find<DeleteShortcut>("FDX_DeleteShortcut");
        deleteForVista = find<DeleteShortcutForVista>("FDX_DeleteShortcutForVista");
        createShortcut = find<CreateShortcutExtra>("FDX_CreateShortcutExtra");
        createInternet = find<CreateInternetShortcut>("FDX_CreateInternetShortcutExtra");
        createInternetForVista = find<CreateInternetShortcut>("FDX_CreateInternetShortcutForVista");
        getInfo = find<GetShortcutInfo>("FDX_GetShortcutInfo");
        // The caller's string table.
        write("strings.plist", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<plist version=\"1.0\"><dict>"
                               "<key>-1</key><string>Table Support</string>"
                               "<key>7</key><string>Vize</string>"
                               "<key>8</key><string>Tools</string>"
                               "</dict></plist>\n");
    }
    template <class F>
    F find(const char* name)
    {
        F f = library.find<F>(name);
        // Does not stop the fixture, so one run names each export that cannot be found.
        EXPECT_TRUE(f) << name;
        return f;
    }
    std::string path(const std::string& name) const { return files.path(name); }
    void write(const std::string& name, const std::string& text) const { files.write(name, text); }
    std::string read(const std::string& name) const { return files.read(name); }
    bool exists(const std::string& name) const { return files.exists(name); }
    std::vector<std::string> names(const std::string& folder) const { return files.names(folder); }

    FdxTestFolder files;
    // A reference into files, so it has to stay declared after it.
    const std::string& root = files.root();
    FdxLibrary library;
    // These pointers lead into the loaded library and are good only as long as the member above
    // holds it.
    DeleteShortcut deleteShortcut = nullptr;
    DeleteShortcutForVista deleteForVista = nullptr;
    CreateShortcutExtra createShortcut = nullptr;
    CreateInternetShortcut createInternet = nullptr;
    CreateInternetShortcut createInternetForVista = nullptr;
    GetShortcutInfo getInfo = nullptr;
};

} // namespace

TEST_F(FdxShortcutTest, PathsAreFilledFromTheStringTableOrLeftAlone)
{
    const std::string table = path("strings.plist");
    // The table has a text for -1 as well, "Table Support", which differs from the fixed one. The
    // file name thus tells which source an export used.
    const int32_t support[3] = {-1, 0, 0};
    // The table has no entry for -2, so this name can come only from the fixed texts.
    const int32_t page[3] = {-2, 0, 0};
    // The kind passed with the ids says how many of them are used: kind 1 takes the first, kind 2
    // the first two, here "Vize" and "Tools".
    const int32_t two[3] = {7, 8, 0};
    const std::string format = path("m/%s.url");
    const std::string url = "https://example.com/";

    // Fixed texts in both delete exports and both internet-shortcut exports.
    for (const auto& [ids, name] : {std::pair{support, std::string("製品サポート.url")}, {page, "Vize マイページ.url"}}) {
        EXPECT_EQ(createInternet(format.c_str(), url.c_str(), "", "", "", "", 0, 1, 1, table.c_str(), ids), 0);
        EXPECT_TRUE(exists("m/" + name)) << name;
        // Takes the unfilled path with the same table and ids as the creating call, and has to
        // arrive at the same name. The result is left unchecked; the missing file is the proof.
        deleteShortcut(format.c_str(), 1, table.c_str(), ids, 0);
        EXPECT_FALSE(exists("m/" + name)) << name;
        // In the first round the icons folder does not exist yet, and the call is still expected
        // to answer 0. It is then repeated with the folder in place, and the files are checked
        // after that.
        EXPECT_EQ(createInternetForVista(path("n/%s.url").c_str(), url.c_str(), "", "", "", path("icons/i.png").c_str(),
                                         0, 1, 1, table.c_str(), ids),
                  0);
        fs::create_directories(path("icons"));
        EXPECT_EQ(createInternetForVista(path("n/%s.url").c_str(), url.c_str(), "", "", "", path("icons/i.png").c_str(),
                                         0, 1, 1, table.c_str(), ids),
                  0);
        // Cuts the four bytes of ".url". Counting bytes is fine although the title is not ASCII,
        // because the extension is.
        const std::string title = name.substr(0, name.size() - 4);
        EXPECT_TRUE(exists("n/" + title + ".desktop")) << name;
        EXPECT_TRUE(exists("icons/" + name)) << name;
        // One call removes both files of the pair, finding the .url through the folder of the icon
        // path.
        deleteForVista(path("n/%s.url").c_str(), 1, table.c_str(), ids, 1, path("icons/i.png").c_str());
        EXPECT_FALSE(exists("n/" + title + ".desktop")) << name;
        EXPECT_FALSE(exists("icons/" + name)) << name;
    }
    // Two texts from the table.
    EXPECT_EQ(createInternet(path("%s %s.url").c_str(), url.c_str(), "", "", "", "", 0, 1, 2, table.c_str(), two), 0);
    EXPECT_TRUE(exists("Vize Tools.url"));
    // The program shortcut takes -1 from the table, not the fixed text.
    EXPECT_EQ(createShortcut(path("p/%s.lnk").c_str(), "/usr/bin/true", "", "", "", "", 0, 1, 1, table.c_str(), support),
              0);
    EXPECT_EQ(names("p"), std::vector<std::string>{"Table Support.desktop"});

    // A table that cannot be read, another conversion, more placeholders
    // than the kind, or a kind above 3: the path as it is, or E_FAIL.
    struct Case {
        const char* what;
        std::string path;
        int32_t type;
        std::string table;
    };
    // Each row spoils one thing only. The ids passed with them, 7 and 8, are in the good table, so
    // a refusal cannot come from an unknown id.
    const Case refused[] = {
        {"no table", path("r/%s.url"), 1, path("missing.plist")},
        {"another conversion", path("r/%d.url"), 1, table},
        {"two placeholders for one text", path("r/%s%s.url"), 1, table},
        {"a kind above 3", path("r/%s.url"), 4, table},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(createInternet(c.path.c_str(), url.c_str(), "", "", "", "", 0, 1, c.type, c.table.c_str(), two), kFail)
            << c.what;
        EXPECT_EQ(createInternetForVista(c.path.c_str(), url.c_str(), "", "", "", path("icons/i.png").c_str(), 0, 1,
                                         c.type, c.table.c_str(), two),
                  kFail)
            << c.what;
        // The delete and program exports take the path as it is.
        write(c.path.substr(root.size() + 1), "x");
        // The file written just above has the unfilled text as its literal name, for example
        // "%s.url". Its disappearance shows that the path was used without filling.
        deleteShortcut(c.path.c_str(), c.type, c.table.c_str(), two, 0);
        EXPECT_FALSE(fs::exists(c.path)) << c.what;
        EXPECT_EQ(createShortcut(c.path.c_str(), "/bin/x", "", "", "", "", 0, 1, c.type, c.table.c_str(), two), 0)
            << c.what;
        // The program export changes the extension alone: "r/%s.url" becomes "r/%s.desktop", with
        // the placeholder still in the name.
        EXPECT_TRUE(fs::exists(fs::path(c.path).replace_extension(".desktop"))) << c.what;
    }
}

TEST_F(FdxShortcutTest, InternetShortcutsAreWholeFiles)
{
    write("web/site.url", std::string(600, 'O'));
    // Kind 0 means there is nothing to fill in, so the table name may be empty and the ids null.
    // The 600 bytes already in the file are longer than the new text; a tail left behind would
    // break the exact comparison below.
    EXPECT_EQ(createInternet(path("web/site.url").c_str(), "https://example.com/a", "", "", "", "/icons/w.ico", 3, 7, 0,
                             "", nullptr),
              0);
    EXPECT_EQ(read("web/site.url"), "[InternetShortcut]\nURL=https://example.com/a\nIconIndex=3\n"
                                    "IconFile=/icons/w.ico\nShowCommand=7\nHotKey=0\n");
    // The listing also shows that writing leaves no second file beside the target.
    EXPECT_EQ(names("web"), std::vector<std::string>{"site.url"});

    // The extension .desktop selects the other format, in which the icon index and the show
    // command do not appear.
    EXPECT_EQ(createInternet(path("web/site.desktop").c_str(), "https://example.com/b", "", "", "", "/icons/w.png", 0, 1,
                             0, "", nullptr),
              0);
    EXPECT_EQ(read("web/site.desktop"),
              "[Desktop Entry]\nType=Link\nName=site\nURL=https://example.com/b\nIcon=/icons/w.png\n");

    // A missing folder is made one level deep; two levels are refused.
    EXPECT_EQ(createInternet(path("one/s.url").c_str(), "u", "", "", "", "", 0, 1, 0, "", nullptr), 0);
    EXPECT_TRUE(exists("one/s.url"));
    EXPECT_EQ(createInternet(path("two/deep/s.url").c_str(), "u", "", "", "", "", 0, 1, 0, "", nullptr), kFail);
    // The refusal comes before anything is made, so not even the first of the two levels is left
    // behind.
    EXPECT_FALSE(exists("two"));
    // A file that cannot be written.
    fs::create_directories(path("web/taken.url"));
    // A folder with the file's name blocks the write whatever the permissions are, so this case
    // also holds for root.
    EXPECT_EQ(createInternet(path("web/taken.url").c_str(), "u", "", "", "", "", 0, 1, 0, "", nullptr), kFail);

    // A line of 260 bytes or more with its end, and nothing is written.
    const std::string fits(259 - 5, 'u');
    EXPECT_EQ(createInternet(path("web/long.url").c_str(), fits.c_str(), "", "", "", "", 0, 1, 0, "", nullptr), 0);
    const std::string tooLong(260 - 5, 'u');
    EXPECT_EQ(createInternet(path("web/longer.url").c_str(), tooLong.c_str(), "", "", "", "", 0, 1, 0, "", nullptr),
              kFail);
    EXPECT_FALSE(exists("web/longer.url"));
    // Comparing the complete listing would reveal leftovers of the refused writes; taken.url is
    // the folder made above.
    EXPECT_EQ(names("web"), (std::vector<std::string>{"long.url", "site.desktop", "site.url", "taken.url"}));
}

TEST_F(FdxShortcutTest, AProgramShortcutIsWrittenAndReadBack)
{
    // Gathers the characters that need care in an Exec value: space, double quote, dollar,
    // backslash and percent.
    const std::string target = "/opt/my app/\"quoted\" $HOME\\x%1";
    EXPECT_EQ(createShortcut(path("menu/App.lnk").c_str(), target.c_str(), "Développe les photos", "--open \"a b\"",
                             "/opt/my app", "/opt/my app/app.png", 2, 3, 0, "", nullptr),
              0);
    EXPECT_EQ(names("menu"), std::vector<std::string>{"App.desktop"});
    const std::string entry = read("menu/App.desktop");
    EXPECT_NE(entry.find("Type=Application\nName=App\n"), std::string::npos) << entry;
    // Two layers of escaping are stacked. Quoting puts a backslash before each quote, dollar and
    // backslash, then the file format doubles every backslash. A quote thus gets two backslashes
    // in front, and the single backslash before x becomes four. The percent is doubled because a
    // single one would start a field code. The arguments are appended as the caller gave them.
    EXPECT_NE(entry.find("Exec=\"/opt/my app/\\\\\"quoted\\\\\" \\\\$HOME\\\\\\\\x%%1\" --open \"a b\"\n"),
              std::string::npos)
        << entry;

    char out[5][512] = {};
    int32_t index = -1, show = -1;
    // Asked for the .lnk name, the export reads the .desktop file that was written in its place.
    EXPECT_EQ(getInfo(path("menu/App.lnk").c_str(), out[0], out[1], out[2], out[3], out[4], &index, &show), 0);
    EXPECT_EQ(std::string(out[0]), target);
    EXPECT_EQ(std::string(out[1]), "Développe les photos");
    EXPECT_EQ(std::string(out[2]), "--open \"a b\"");
    EXPECT_EQ(std::string(out[3]), "/opt/my app");
    EXPECT_EQ(std::string(out[4]), "/opt/my app/app.png");
    // Each output may be null when the caller does not want it, even all of them at once.
    EXPECT_EQ(getInfo(path("menu/App.desktop").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);

    // A missing file: a failure and empty outputs.
    EXPECT_NE(getInfo(path("menu/Gone.lnk").c_str(), out[0], out[1], out[2], out[3], out[4], &index, &show), 0);
    for (const auto& text : out)
        EXPECT_STREQ(text, "");

    // Outputs are cut at a character boundary and terminated.
    std::string description;
    for (int i = 0; i < 300; ++i)
        description += "é";
    EXPECT_EQ(createShortcut(path("menu/Long.lnk").c_str(), "/bin/x", description.c_str(), "", "", "", 0, 1, 0, "",
                             nullptr),
              0);
    char small[512];
    EXPECT_EQ(getInfo(path("menu/Long.lnk").c_str(), nullptr, small, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // Each é takes two bytes, so the description has 600. Beside the terminator 511 bytes would
    // fit, but the last one would be half a character; the cut therefore falls at 510 bytes, which
    // is 255 whole characters. The export is told no sizes, so a caller has to know how much room
    // it needs.
    EXPECT_EQ(std::string(small), description.substr(0, 510));

    // The ForVista export: the ".url" beside the icon file, the entry at the link.
    fs::create_directories(path("icons"));
    EXPECT_EQ(createInternetForVista(path("menu/Site.url").c_str(), "https://example.com/", "", "", "",
                                     path("icons/site.ico").c_str(), 0, 1, 0, "", nullptr),
              0);
    // The .url takes its name from the link, Site, and only its folder from the icon path.
    EXPECT_TRUE(exists("icons/Site.url"));
    EXPECT_NE(read("menu/Site.desktop").find("Type=Link\nName=Site\nURL=https://example.com/\n"), std::string::npos);

    // Without a folder for the ".url" (an empty or relative icon path) the
    // call is refused and writes nothing, not even beside the process.
    for (const char* icon : {"", "site.ico"}) {
        // The answer is E_INVALIDARG, not the E_FAIL used for a failed write, so callers can tell
        // the two apart.
        EXPECT_EQ(createInternetForVista(path("other/Site.url").c_str(), "https://example.com/", "", "", "", icon, 0,
                                         1, 0, "", nullptr),
                  static_cast<int32_t>(0x80070057u))
            << icon;
        EXPECT_FALSE(exists("other")) << icon;
        EXPECT_FALSE(fs::exists(fs::current_path() / "Site.url")) << icon;
    }
}

TEST_F(FdxShortcutTest, DeletingRemovesTheFileAndAnEmptyFolder)
{
    write("Menu/app.desktop", "x");
    // The last argument asks for the folder to go once it is empty, and the answer 1 says that it
    // did.
    EXPECT_EQ(deleteShortcut(path("Menu/app.desktop").c_str(), 0, "", nullptr, 1), 1);
    EXPECT_FALSE(exists("Menu"));

    write("Full/app.desktop", "x");
    write("Full/other.desktop", "x");
    // Here 0 is no failure: the file is gone, but other.desktop keeps the folder in place.
    EXPECT_EQ(deleteShortcut(path("Full/app.desktop").c_str(), 0, "", nullptr, 1), 0);
    EXPECT_EQ(names("Full"), std::vector<std::string>{"other.desktop"});

    write("Menu/Site.desktop", "x");
    write("Menu/Site.url", "kept");
    write("Prog/Site.url", "x");
    write("Prog/app", "x");
    // The link path ends in .url, yet Site.desktop is what gets deleted beside it, matching what
    // the creating export writes there. A .url in the link's own folder is left alone, while the
    // one in the folder of the second path goes.
    EXPECT_EQ(deleteForVista(path("Menu/Site.url").c_str(), 0, "", nullptr, 0, path("Prog/app").c_str()), 0);
    EXPECT_EQ(names("Menu"), std::vector<std::string>{"Site.url"});
    EXPECT_EQ(names("Prog"), std::vector<std::string>{"app"});
}

TEST(FdxShortcutCore, ExecValuesReadBackAsWritten)
{
    // Apart from the plain first path, each target brings characters with a meaning in Exec
    // values, so a mistake in either direction changes the result.
    const char16_t* targets[] = {u"/usr/bin/app", u"/opt/a b/c", u"/x/\"q\"", u"/x/$y`z`\\w", u"/x/100%"};
    for (const char16_t* t : targets) {
        XpString target, arguments;
        // The arguments contain a percent code that has to come back unchanged, whereas a percent
        // in the target is literal text. The parser must therefore know where the target ends.
        ASSERT_TRUE(fdxParseExecValue(fdxExecValue(t, u"-a %f"), target, arguments));
        EXPECT_EQ(target, XpString(t));
        EXPECT_EQ(arguments, XpString(u"-a %f"));
    }
    XpString target, arguments;
    // A quote that is never closed and an empty value are reported as failures, not as an empty
    // target.
    EXPECT_FALSE(fdxParseExecValue("\"unterminated", target, arguments));
    EXPECT_FALSE(fdxParseExecValue("", target, arguments));
}

} // namespace fdx_shortcut_test
