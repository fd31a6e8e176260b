#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"
#include "base/XpSystem.h"
#include "fixtures/XpTempDir.h"

namespace xp_path_test {

namespace {

namespace fs = std::filesystem;
using Op = XpFileOperation;

XpString W(const char16_t* text) { return XpString(text); }

class XpPathFsTest : public xpfixtures::XpTempDirTest {};

} // namespace

// --- Names -----------------------------------------------------------------

TEST(XpPathTest, SplitPathGivesFolderTitleAndExtension)
{
    struct Case {
        const char16_t* path;
        const char16_t* folder;
        const char16_t* title;
        const char16_t* extension;
    };
    const Case cases[] = {
        {u"/photos/dir.x/file", u"/photos/dir.x/", u"file", u""},  // a dot in the folder does not count
        {u"/photos/dir/photo.tar.gz", u"/photos/dir/", u"photo.tar", u".gz"},
        {u"/photos/dir/sub/", u"/photos/dir/", u"sub", u""},       // one trailing separator is ignored
        {u"/", u"/", u"", u""},
        {u"name.jpg", u"", u"name", u".jpg"},
        {u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(XpString(c.path).ToUtf8());
        XpString folder, title, extension;
        Op::SplitPath(W(c.path), &folder, &title, &extension);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(extension, c.extension);
        EXPECT_EQ(Op::GetFolder(W(c.path)), c.folder);
        EXPECT_EQ(Op::GetTitle(W(c.path)), c.title);
    }

    EXPECT_EQ(Op::GetExtension(W(u"/photos/dir/photo.tar.gz")), u".gz");
    EXPECT_EQ(Op::GetExtension(W(u"/photos/dir.x/file")), u"");
    EXPECT_EQ(Op::GetTitle(W(u"/a/photos.old/")), u"photos");

    // The outputs may be the input itself.
    XpString path = W(u"/a/b.jpg");
    Op::SplitPath(path, nullptr, &path, nullptr);
    EXPECT_EQ(path, u"b");
}

TEST(XpPathTest, JoinAndComponentOperations)
{
    EXPECT_EQ(Op::JoinPath(W(u"/a"), W(u"/b.jpg")), u"/a/b.jpg");
    EXPECT_EQ(Op::JoinPath(W(u"/a/"), W(u"b.jpg")), u"/a/b.jpg");
    EXPECT_EQ(Op::JoinPath(W(u"/a/"), W(u"/b.jpg")), u"/a/b.jpg");
    EXPECT_EQ(Op::JoinPath(W(u""), W(u"b.jpg")), u"b.jpg");
    EXPECT_EQ(Op::JoinPath(W(u"/"), W(u"etc")), u"/etc");

    EXPECT_EQ(Op::GetFileName(W(u"/a/b//")), u"b");
    EXPECT_EQ(Op::GetFileName(W(u"b")), u"b");
    EXPECT_EQ(Op::GetLastComponent(W(u"/a/b/")), u"");
    EXPECT_EQ(Op::GetLastComponent(W(u"/a/b")), u"b");

    XpString path = W(u"/a/");
    Op::RemoveTrailingSeparator(path);
    EXPECT_EQ(path, u"/a");
    Op::RemoveTrailingSeparator(path);
    EXPECT_EQ(path, u"/a");
    Op::AppendSeparator(path);
    Op::AppendSeparator(path);
    EXPECT_EQ(path, u"/a/");
    XpString empty;
    Op::AppendBackslash(empty);
    EXPECT_EQ(empty, u"/");
}

TEST(XpPathTest, ComparePathsIgnoresCaseInEveryDirection)
{
    EXPECT_EQ(Op::ComparePaths(W(u"/Photos"), W(u"/photos/2007")), Op::kPathContains);
    EXPECT_EQ(Op::ComparePaths(W(u"/photos/2007"), W(u"/Photos")), Op::kPathInside);
    EXPECT_EQ(Op::ComparePaths(W(u"/photos/2007"), W(u"/PHOTOS/")), Op::kPathInside);
    EXPECT_EQ(Op::ComparePaths(W(u"/A"), W(u"/AB")), Op::kPathUnrelated);
    EXPECT_EQ(Op::ComparePaths(W(u"/AB"), W(u"/A")), Op::kPathUnrelated);
    EXPECT_EQ(Op::ComparePaths(W(u"/a/"), W(u"/A")), Op::kPathEqual);
    EXPECT_EQ(Op::ComparePaths(W(u"/Bilder/Ärger"), W(u"/bilder/ärger/x")), Op::kPathContains);
}

TEST(XpPathTest, FileNameCharacters)
{
    EXPECT_EQ(Op::GetInvalidNameChars(), u"\\/:,;*?\"<>|");
    EXPECT_FALSE(Op::IsValidFileName(W(u"a,b.jpg")));
    EXPECT_TRUE(Op::IsValidFileName(W(u"a b.jpg")));
    for (char16_t c : Op::GetInvalidNameChars()) {
        const char16_t name[] = {u'a', c, u'b', 0};
        EXPECT_FALSE(Op::IsValidFileName(W(name))) << static_cast<int>(c);
    }

    EXPECT_EQ(Op::TrimLeadingSpaces(W(u" \t\n x y ")), u"x y ");
    EXPECT_EQ(Op::TrimLeadingSpaces(W(u"\u3000x")), u"x");
    EXPECT_EQ(Op::TrimLeadingSpaces(W(u"   ")), u"");
}

// --- Creation ----------------------------------------------------------------

TEST_F(XpPathFsTest, CreateNewFileNeverTouchesAnExistingFile)
{
    EXPECT_EQ(Op::CreateNewFile(Path("new.jpg")), XP_OK);
    EXPECT_TRUE(fs::is_regular_file(Native("new.jpg")));
    EXPECT_EQ(fs::file_size(Native("new.jpg")), 0u);

    Write("old.jpg", "content");
    EXPECT_EQ(Op::CreateNewFile(Path("old.jpg")), XP_E_FILE_EXISTS);
    EXPECT_EQ(Read("old.jpg"), "content");

    EXPECT_EQ(Op::CreateNewFile(Path("missing/new.jpg")), XP_E_FILE_FAIL);
    // A name holding a NUL names nothing, not the part before it.
    EXPECT_NE(Op::CreateNewFile(Root() + u"/cut" + XpString(u"\0tail", 5)), XP_OK);
    EXPECT_FALSE(fs::exists(Native("cut")));
}

TEST_F(XpPathFsTest, CreateUniqueFileTakesTheFirstFreeNumber)
{
    Write("00000000.tmp", "");
    const XpString made = Op::CreateUniqueFile(Root(), XpString(), 8, XpString(), W(u".tmp"));
    EXPECT_EQ(made, Path("00000001.tmp"));
    EXPECT_TRUE(fs::is_regular_file(Native("00000001.tmp")));

    EXPECT_EQ(Op::CreateUniqueFile(Root(), W(u"img_"), 3, W(u"_x"), W(u".jpg")), Path("img_000_x.jpg"));
    EXPECT_EQ(Op::CreateUniqueFile(Root(), W(u"n"), 1, XpString(), XpString()), Path("n0"));

    EXPECT_EQ(Op::CreateUniqueFile(Path("missing"), XpString(), 8, XpString(), W(u".tmp")), u"");
    EXPECT_EQ(Op::CreateUniqueFile(Root(), XpString(), 0, XpString(), W(u".tmp")), u"");
    EXPECT_EQ(Op::CreateUniqueFile(Root(), XpString(), 1000000, XpString(), W(u".tmp")), u"");
}

TEST_F(XpPathFsTest, MakeDirectoryReportsWhatStandsInTheWay)
{
    EXPECT_EQ(Op::MakeDirectory(Path("sub")), XP_OK);
    EXPECT_TRUE(fs::is_directory(Native("sub")));
    EXPECT_EQ(Op::MakeDirectory(Path("sub")), XP_E_FILE_EXISTS);
    EXPECT_EQ(Op::MakeDirectory(Path("missing/sub")), XP_E_FILE_PATH_NOT_FOUND);

    // A file of that name is no folder: callers take "exists" for success.
    Write("blocker", "");
    EXPECT_EQ(Op::MakeDirectory(Path("blocker")), XP_E_FILE_MKDIR_FAILED);
}

TEST_F(XpPathFsTest, CreateDirectoriesTakesEverySpellingOfAFolder)
{
    Write("file", "");
    fs::create_symlink(Native("nowhere"), Native("dangling"));
    fs::create_directories(Native("locked"));
    fs::permissions(Native("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    // The owner's permissions bind everyone but the superuser.
    const bool permissionsBind = ::geteuid() != 0;

    struct Case {
        const char* path;    // below the test's folder
        XpResult result;     // of CreateDirectories
        const char* folder;  // that stands afterwards; null: nothing was made at the path
    };
    const Case cases[] = {
        {"x/y", XP_OK, "x/y"},
        {"x/y", XP_E_FILE_EXISTS, "x/y"},
        // A final separator names the same folder, made once.
        {"p/q/", XP_OK, "p/q"},
        {"p/q/", XP_E_FILE_EXISTS, "p/q"},
        {"p/q", XP_E_FILE_EXISTS, "p/q"},
        {"r//s///", XP_OK, "r/s"},
        {"r/s", XP_E_FILE_EXISTS, "r/s"},
        {"t/./u/.", XP_OK, "t/u"},
        // ".." is the level above: v/w is passed through, v/z named.
        {"v/w/../z", XP_OK, "v/z"},
        {"v/w/..", XP_E_FILE_EXISTS, "v/w"},
        {"n/new/..", XP_OK, "n/new"},
        {".", XP_E_FILE_EXISTS, "."},
        // What stands in the way keeps its own failure.
        {"file", XP_E_FILE_MKDIR_FAILED, nullptr},
        {"file/", XP_E_FILE_MKDIR_FAILED, nullptr},
        {"file/deeper/still", XP_E_FILE_MKDIR_FAILED, nullptr},
        {"dangling/x", XP_E_FILE_MKDIR_FAILED, nullptr},
        {"long/" "name-longer-than-any-the-system-takes-name-longer-than-any-the-system-takes-"
         "name-longer-than-any-the-system-takes-name-longer-than-any-the-system-takes-"
         "name-longer-than-any-the-system-takes-name-longer-than-any-the-system-takes-"
         "name-longer-than-any-the-system-takes",
         XP_E_FILE_MKDIR_FAILED, nullptr},
        {"locked/inner/", XP_E_FILE_ACCESS, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.result == XP_E_FILE_ACCESS && !permissionsBind)
            continue;
        const XpString path = XpString::FromUtf8(Root().ToUtf8() + "/" + c.path);
        EXPECT_EQ(Op::CreateDirectories(path), c.result);
        if (c.folder) {
            EXPECT_TRUE(fs::is_directory(Native(c.folder)));
        } else {
            std::error_code tooLong;
            EXPECT_FALSE(fs::is_directory(Native(c.path), tooLong));
        }
        // For a caller that needs the folder, made or standing is the same.
        EXPECT_EQ(Op::EnsureFolder(path), c.folder ? XP_OK : c.result);
    }
    // A file in the way stays a file; ".." made nothing beside what it named.
    EXPECT_TRUE(fs::is_regular_file(Native("file")));
    EXPECT_FALSE(fs::exists(Native("file/deeper")));
    EXPECT_TRUE(fs::is_directory(Native("v/w")));

    EXPECT_EQ(Op::CreateDirectories(W(u"/")), XP_E_FILE_EXISTS);
    EXPECT_EQ(Op::CreateDirectories(W(u"//")), XP_E_FILE_EXISTS);
    EXPECT_EQ(Op::CreateDirectories(W(u"relative/path")), XP_E_FILE_MKDIR_FAILED);
    EXPECT_EQ(Op::CreateDirectories(XpString()), XP_E_FILE_MKDIR_FAILED);
    EXPECT_EQ(Op::EnsureFolder(W(u"relative/path")), XP_E_FILE_MKDIR_FAILED);
    EXPECT_FALSE(fs::exists("relative"));
}

// Several makers of one folder at once (threads here, processes alike):
// each finds the folder made, none reports a level another made first.
TEST_F(XpPathFsTest, CreateDirectoriesRacingOtherMakersAllSucceed)
{
    constexpr int kMakers = 6;
    for (int round = 0; round < 10; ++round) {
        const XpString path = Path("race" + std::to_string(round) + "/a/b/c/d/");
        std::atomic<int> ready{0};
        std::vector<XpResult> results(kMakers, XP_E_FAIL);
        std::vector<std::thread> makers;
        for (int i = 0; i < kMakers; ++i)
            makers.emplace_back([&, i] {
                ready.fetch_add(1);
                while (ready.load() < kMakers)
                    std::this_thread::yield();
                results[size_t(i)] = Op::CreateDirectories(path);
            });
        for (std::thread& maker : makers)
            maker.join();
        // Exactly one made the last level; the others found it.
        EXPECT_EQ(std::count(results.begin(), results.end(), XP_OK), 1) << round;
        EXPECT_EQ(std::count(results.begin(), results.end(), XP_E_FILE_EXISTS), kMakers - 1) << round;
    }
}

TEST_F(XpPathFsTest, RemoveFolderOnlyWhenEmpty)
{
    fs::create_directories(Native("full/inner"));
    fs::create_directory(Native("empty"));
    EXPECT_EQ(Op::RemoveFolder(Path("full")), XP_E_FILE_FOLDER_NOT_EMPTY);
    EXPECT_EQ(Op::RemoveFolder(Path("empty")), XP_OK);
    EXPECT_FALSE(fs::exists(Native("empty")));
    EXPECT_EQ(Op::RemoveFolder(Path("empty")), XP_E_FILE_NOT_FOUND);
}

// --- Queries ---------------------------------------------------------------

TEST_F(XpPathFsTest, ExistenceOfFilesFoldersAndLinks)
{
    Write("a.jpg", "");
    fs::create_directory(Native("folder"));
    fs::create_symlink(Native("nowhere"), Native("dangling"));
    fs::create_directory_symlink(Native("folder"), Native("folder-link"));

    bool isFolder = true;
    EXPECT_TRUE(Op::Exists(Path("a.jpg"), &isFolder));
    EXPECT_FALSE(isFolder);
    EXPECT_TRUE(Op::Exists(Path("folder"), &isFolder));
    EXPECT_TRUE(isFolder);
    EXPECT_FALSE(Op::Exists(Path("missing"), &isFolder));
    EXPECT_FALSE(isFolder);
    EXPECT_TRUE(Op::Exists(Path("dangling"), &isFolder));
    EXPECT_FALSE(isFolder);
    EXPECT_FALSE(Op::Exists(XpString()));

    EXPECT_TRUE(Op::FileExists(Path("a.jpg")));
    EXPECT_FALSE(Op::FileExists(Path("folder")));
    EXPECT_FALSE(Op::FileExists(Path("missing")));

    EXPECT_TRUE(Op::FolderExists(Path("folder")));
    EXPECT_TRUE(Op::FolderExists(Path("folder/")));
    EXPECT_TRUE(Op::FolderExists(Path("folder-link")));
    EXPECT_FALSE(Op::FolderExists(Path("a.jpg")));
    EXPECT_FALSE(Op::FolderExists(Path("a.jpg/")));
    EXPECT_FALSE(Op::FolderExists(XpString()));
    EXPECT_TRUE(Op::FolderExists(W(u"/")));
}

TEST_F(XpPathFsTest, WildcardsInTheLastComponent)
{
    Write("a.jpg", "");
    fs::create_directory(Native("only-folders"));
    fs::create_directory(Native("only-folders/sub.jpg"));

    EXPECT_TRUE(Op::FileExists(Path("*.jpg")));
    EXPECT_TRUE(Op::FileExists(Path("?.jpg")));
    EXPECT_FALSE(Op::FileExists(Path("*.png")));
    EXPECT_FALSE(Op::FileExists(Path("only-folders/*.jpg")));
    bool isFolder = false;
    EXPECT_TRUE(Op::Exists(Path("only-folders/*.jpg"), &isFolder));
    EXPECT_TRUE(isFolder);
    // Wildcards in a folder part match nothing.
    EXPECT_FALSE(Op::Exists(Path("only-*/sub.jpg")));

    // '*' is an ordinary character of names here: the entry of that very
    // name is found first.
    Write("x*y", "");
    EXPECT_TRUE(Op::FileExists(Path("x*y")));
}

TEST_F(XpPathFsTest, ExistsWithAnyExtensionLooksAtTheTitle)
{
    Write("photo.jpg", "");
    EXPECT_TRUE(Op::ExistsWithAnyExtension(Path("photo.cr2")));
    EXPECT_TRUE(Op::ExistsWithAnyExtension(Path("photo")));
    EXPECT_FALSE(Op::ExistsWithAnyExtension(Path("phot.cr2")));
    EXPECT_FALSE(Op::ExistsWithAnyExtension(Path("photograph.cr2")));
    EXPECT_FALSE(Op::ExistsWithAnyExtension(Path("missing/photo.cr2")));
}

TEST_F(XpPathFsTest, ReadOnlyFollowsTheWriteBits)
{
    Write("file", "");
    EXPECT_FALSE(Op::IsReadOnly(Path("file")));
    EXPECT_EQ(Op::SetReadOnly(Path("file"), true), XP_OK);
    EXPECT_TRUE(Op::IsReadOnly(Path("file")));
    EXPECT_EQ(fs::status(Native("file")).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(Op::SetReadOnly(Path("file"), false), XP_OK);
    EXPECT_FALSE(Op::IsReadOnly(Path("file")));
    EXPECT_NE(fs::status(Native("file")).permissions() & fs::perms::owner_write, fs::perms::none);

    EXPECT_FALSE(Op::IsReadOnly(Path("missing")));
    EXPECT_EQ(Op::SetReadOnly(Path("missing"), true), XP_E_FILE_NOT_FOUND);
}

TEST_F(XpPathFsTest, HiddenFollowsTheName)
{
    Write(".secret", "");
    Write("plain", "");
    EXPECT_TRUE(Op::IsHidden(Path(".secret")));
    EXPECT_FALSE(Op::IsHidden(Path("plain")));
    EXPECT_FALSE(Op::IsHidden(Path(".missing")));
    EXPECT_FALSE(Op::IsHidden(Path(".")));

    EXPECT_EQ(Op::SetHidden(Path("plain"), false), XP_OK);
    EXPECT_EQ(Op::SetHidden(Path(".secret"), true), XP_OK);
    EXPECT_EQ(Op::SetHidden(Path("plain"), true), XP_E_FILE_NOT_SUPPORTED);
    EXPECT_EQ(Op::SetHidden(Path("missing"), true), XP_E_FILE_NOT_FOUND);
}

TEST_F(XpPathFsTest, IdentityIsTheSameThroughALink)
{
    Write("dir/file", "");
    Write("other", "");
    fs::create_directory_symlink(Native("dir"), Native("link"));
    uint64_t device = 0, node = 0, linkDevice = 0, linkNode = 0, otherNode = 0;
    ASSERT_TRUE(Op::GetIdentity(Path("dir"), &device, &node));
    ASSERT_TRUE(Op::GetIdentity(Path("link"), &linkDevice, &linkNode));
    EXPECT_EQ(device, linkDevice);
    EXPECT_EQ(node, linkNode);
    ASSERT_TRUE(Op::GetIdentity(Path("other"), nullptr, &otherNode));
    EXPECT_NE(otherNode, node);
    EXPECT_FALSE(Op::GetIdentity(Path("missing"), &device, &node));
    EXPECT_FALSE(Op::GetIdentity(XpString(), &device, &node));
}

// One file reached through a link to a folder, a link back up and "..":
// one text, the file's own; a file away keeps its text with "." and ".."
// taken away; a loop of links ends.
TEST_F(XpPathFsTest, ResolvedPathsOfOneFileAreOneText)
{
    Write("shots/day 1/a.qm2", "x");
    fs::create_directory_symlink(Native("shots"), Native("link"));
    fs::create_directory_symlink("..", Native("shots/day 1/up"));
    const XpString real = XpString::FromUtf8(fs::canonical(Native("shots/day 1/a.qm2")).string());
    for (const char* path : {"shots/day 1/a.qm2", "link/day 1/a.qm2", "shots/day 1/up/day 1/a.qm2",
                             "shots/day 1/../day 1/./a.qm2", "link/day 1/up/day 1/up/day 1/a.qm2"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Op::ResolvePath(Path(path)), real);
    }
    const XpString shots = XpString::FromUtf8(fs::canonical(Native("shots")).string());
    EXPECT_EQ(Op::ResolvePath(Path("link/")), shots);
    EXPECT_EQ(Op::ResolvePath(Path("link/day 1/gone/../away.qm2")),
              XpString::FromUtf8(fs::canonical(Native("shots/day 1")).string() + "/away.qm2"));

    fs::create_symlink(Native("round"), Native("round"));
    EXPECT_EQ(Op::ResolvePath(Path("round/x/../y.jpg")), XpString::FromUtf8(Native("round/y.jpg")));
    EXPECT_EQ(Op::ResolvePath(XpString()), XpString());
}

// A file is the file it is, however it is named: a relative name (from
// the working folder), "..", a link to it or to its folder, a hard link.
// Two names that exist are two files unless their device and node agree;
// a name that exists is never one that does not; two names away are one
// when they resolve alike.
TEST_F(XpPathFsTest, OneFileByEveryName)
{
    Write("shots/a.VZK", "a");
    Write("shots/b.VZK", "b");
    fs::create_directory_symlink(Native("shots"), Native("alias"));
    fs::create_symlink(Native("shots/a.VZK"), Native("shots/link.VZK"));
    fs::create_hard_link(Native("shots/a.VZK"), Native("shots/hard.VZK"));
    const XpString a = Path("shots/a.VZK");
    struct WorkingFolder {
        fs::path before = fs::current_path();
        ~WorkingFolder() { fs::current_path(before); }
    } restore;
    fs::current_path(Native("shots"));
    for (const char* same : {"a.VZK", "./a.VZK", "../shots/a.VZK"}) {
        SCOPED_TRACE(same);
        EXPECT_TRUE(Op::IsSameFile(XpString::FromUtf8(same), a));
    }
    EXPECT_EQ(Op::MakeAbsolute(u"../shots//./a.VZK"),
              XpString::FromUtf8(fs::canonical(Native("shots/a.VZK")).string()));
    for (const char* same : {"alias/a.VZK", "shots/link.VZK", "shots/hard.VZK", "shots/../shots/a.VZK"}) {
        SCOPED_TRACE(same);
        EXPECT_TRUE(Op::IsSameFile(Path(same), a));
    }
    EXPECT_FALSE(Op::IsSameFile(Path("shots/b.VZK"), a));
    EXPECT_FALSE(Op::IsSameFile(Path("shots/A.VZK"), a));
    EXPECT_FALSE(Op::IsSameFile(Path("shots/away.VZK"), a));
    EXPECT_TRUE(Op::IsSameFile(Path("alias/away.VZK"), Path("shots/away.VZK")));
    EXPECT_FALSE(Op::IsSameFile(Path("alias/away.VZK"), Path("shots/gone.VZK")));
}

// "shots" is a link to a card's folder two levels down: "shots/.." is the
// card's folder, where the system goes, not "start", where the text seems
// to go. Every way a path is taken in (its spelling, opening, saving in
// place, saving as a new file, the question whether a file is open already)
// reaches the file the system reaches, and a link that is the path's last
// step keeps its name.
TEST_F(XpPathFsTest, DotDotAfterALinkIsTheKernelsFile)
{
    Write("start/b.VZK", "start's");
    Write("start/only.VZK", "start's only");
    Write("start/sub/keep.txt", "");
    Write("card/DCIM/b.VZK", "card's");
    Write("card/DCIM/100/in.VZK", "in 100");
    Write("card/DCIM/100/x/keep.txt", "");
    fs::create_directory_symlink(Native("card/DCIM/100"), Native("start/shots"));
    fs::create_symlink(Native("card/DCIM/b.VZK"), Native("start/pic.VZK"));
    const std::string card = fs::canonical(Native("card/DCIM")).string();

    // The spelling: what the system opens, links kept where no ".." leaves them.
    struct Spelling {
        const char* given;
        std::string spelled;
    };
    const Spelling spellings[] = {
        {"start/shots/../b.VZK", card + "/b.VZK"},
        {"start/shots//./../b.VZK", card + "/b.VZK"},
        {"start/shots/x/../../b.VZK", card + "/b.VZK"},     // a real folder's ".." is its text's
        {"start/shots/../new.VZK", card + "/new.VZK"},      // a file away, in the folder reached
        {"start/shots/../100/../b.VZK", card + "/b.VZK"},
        {"start/sub/../b.VZK", Native("start/b.VZK")},      // no link left: the text stays
        {"start/shots/in.VZK", Native("start/shots/in.VZK")},
        {"start/pic.VZK", Native("start/pic.VZK")},         // a link to the file keeps its name
        {"start/gone/../b.VZK", Native("start/b.VZK")},     // nothing there: by the text
    };
    for (const Spelling& c : spellings) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(Op::NormalizePath(Path(c.given)), XpString::FromUtf8(c.spelled));
        EXPECT_EQ(Op::MakeAbsolute(Path(c.given)), XpString::FromUtf8(c.spelled));
        if (fs::exists(Native(c.given)))
            EXPECT_EQ(ReadFile(c.spelled), Read(c.given)) << "the system opens another file";
    }
    {
        // A relative path from inside the link.
        struct WorkingFolder {
            fs::path before = fs::current_path();
            ~WorkingFolder() { fs::current_path(before); }
        } restore;
        fs::current_path(Native("start"));
        EXPECT_EQ(Op::MakeAbsolute(u"shots/../b.VZK"), XpString::FromUtf8(card + "/b.VZK"));
        EXPECT_EQ(Op::NormalizePath(u"shots/../b.VZK"), XpString::FromUtf8(card + "/b.VZK"));
        EXPECT_EQ(Op::NormalizePath(u"sub/../b.VZK"), u"b.VZK");
    }

    // Opening, saving in place and saving as, through the path as taken in.
    const XpString through = Op::MakeAbsolute(Path("start/shots/../b.VZK"));
    {
        XpFile file(through);
        ASSERT_EQ(file.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
        char bytes[6] = {};
        uint64_t got = 0;
        ASSERT_EQ(file.Read(bytes, sizeof bytes, &got), XP_OK);
        EXPECT_EQ(std::string(bytes, got), "card's");
    }
    {
        XpFileReplacement replacement;
        ASSERT_EQ(replacement.Begin(through, u".VZK"), XP_OK);
        ASSERT_EQ(replacement.File().Write("saved", 5, nullptr), XP_OK);
        ASSERT_EQ(replacement.Commit(), XP_OK);
        EXPECT_EQ(Read("card/DCIM/b.VZK"), "saved");
        EXPECT_EQ(Read("start/b.VZK"), "start's");
    }
    Write("other.VZK", "saved as");
    ASSERT_EQ(Op::CopyFile(Path("other.VZK"), Op::MakeAbsolute(Path("start/shots/../as.VZK")), nullptr), XP_OK);
    EXPECT_EQ(Read("card/DCIM/as.VZK"), "saved as");
    EXPECT_FALSE(fs::exists(Native("start/as.VZK")));

    // The question whether two paths are one file, as the guard against a
    // file open in another window asks it.
    struct Pair {
        const char* a;
        const char* b;
        bool same;
    };
    const Pair pairs[] = {
        {"start/shots/../b.VZK", "card/DCIM/b.VZK", true},
        {"start/shots/../b.VZK", "start/pic.VZK", true},
        {"start/shots/../b.VZK", "start/b.VZK", false},       // alike in text, another file
        {"start/shots/../only.VZK", "start/only.VZK", false},  // only one of them exists
        {"start/shots/../new.VZK", "card/DCIM/new.VZK", true}, // neither exists, one place
        {"start/shots/../new.VZK", "start/new.VZK", false},
        {"start/sub/../b.VZK", "start/b.VZK", true},
    };
    for (const Pair& c : pairs) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(Op::IsSameFile(Path(c.a), Path(c.b)), c.same);
        EXPECT_EQ(Op::IsSameFile(Path(c.b), Path(c.a)), c.same);
    }
}

TEST_F(XpPathFsTest, WhyNotWritableTellsTheFileFromItsFolder)
{
    using Block = Op::WriteBlock;
    Write("free/a.PLW", "x");
    Write("kept/b.PLW", "x");
    ASSERT_EQ(Op::SetReadOnly(Path("kept/b.PLW"), true), XP_OK);
    for (const bool replacing : {false, true}) {
        EXPECT_EQ(Op::WhyNotWritable(Path("free/a.PLW"), replacing), Block::kNone);
        EXPECT_EQ(Op::WhyNotWritable(Path("free/new.PLW"), replacing), Block::kNone);
        EXPECT_EQ(Op::WhyNotWritable(Path("missing/new.PLW"), replacing), Block::kMissingFolder);
    }
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes any file";
    EXPECT_EQ(Op::WhyNotWritable(Path("kept/b.PLW"), true), Block::kReadOnlyFile);
    ASSERT_EQ(::chmod(Native("free").c_str(), 0555), 0);
    EXPECT_EQ(Op::WhyNotWritable(Path("free/new.PLW"), false), Block::kNoFolderPermission);
    EXPECT_EQ(Op::WhyNotWritable(Path("free/a.PLW"), false), Block::kNone) << "the file itself can be";
    EXPECT_EQ(Op::WhyNotWritable(Path("free/a.PLW"), true), Block::kNoFolderPermission) << "not beside it";
    ASSERT_EQ(::chmod(Native("free").c_str(), 0755), 0);
    // A file its group may write, its owner not: not ours to write.
    ASSERT_EQ(::chmod(Native("free/a.PLW").c_str(), 0424), 0);
    EXPECT_EQ(Op::WhyNotWritable(Path("free/a.PLW"), true), Block::kNoFilePermission);
}

TEST_F(XpPathFsTest, SpecialFolderSubPathLiesInTheSettingsFolder)
{
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string restore = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);

    EXPECT_EQ(Op::GetSpecialFolderSubPath(W(u"Vendor"), W(u"App"), W(u"1.0"), false), Path("Vendor/App/1.0"));
    EXPECT_FALSE(fs::exists(Native("Vendor")));
    EXPECT_EQ(Op::GetSpecialFolderSubPath(XpString(), W(u"App"), XpString(), true), Path("App"));
    EXPECT_TRUE(fs::is_directory(Native("App")));

    if (saved)
        ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace xp_path_test
