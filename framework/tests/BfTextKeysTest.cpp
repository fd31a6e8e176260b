// Every text key the programs' code asks for has an English text in the
// shipped string tables.
//
// The test reads the sources of every module (each folder beside framework/
// with a src/ or include/ folder, found by walking the tree, so modules
// added later are covered without a change here) and collects each string
// literal that is a key of the tables: a literal beginning with one of the
// tables' top-level groups and a '/'. Keys composed at run time are written
// beside their calls as whole literals (u"InformationPanel/12"), so that
// they are collected too; a literal ending in '/' or holding a '%' names
// the group the code composes keys under, which must exist.
//
// The tables of a module: framework/resources/Strings.xml, which serves
// every program, and each file of the module's own resources/ folder whose
// name holds "Strings" (pellora/resources/Strings_PL.xml for pellora's own
// texts, which its browser library and toolkit use too). A key passes when any of them has a text for it (references
// resolved, as for the program) or holds it as a group.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/XpTempDir.h"
#include "framework/BfStringsManager.h"
#include "XpTestPaths.h"

namespace bf_text_keys_test {

namespace {

namespace fs = std::filesystem;

// The top-level groups of the tables that the code names keys under.
const char* const kKeyGroups[] = {"Strings",  "Menu",     "ToolTip",       "Errors",    "Warnings",
                                  "Messages", "InformationPanel", "ExifTag", "TiffTag", "VizeTag",
                                  "ColorMode", "WBPreset", "SpecialEffect"};

struct UsedKey {
    std::string key;
    std::string file;
};

bool isSourceFile(const fs::path& path)
{
    const std::string extension = path.extension().string();
    return extension == ".cpp" || extension == ".h";
}

// The keys of a source text: every u"Group/..." literal of one of the groups
// above that holds no escape, without its quotes.
std::vector<std::string> keyLiterals(const std::string& source)
{
    std::vector<std::string> keys;
    std::size_t from = 0;
    for (std::size_t at = source.find("u\"", from); at != std::string::npos; at = source.find("u\"", from)) {
        const std::size_t start = at + 2;
        const std::size_t end = source.find_first_of("\"\\", start);
        const std::size_t slash = source.find('/', start);
        const bool known = end != std::string::npos && source[end] == '"' && slash < end &&
                           std::any_of(std::begin(kKeyGroups), std::end(kKeyGroups), [&](const char* group) {
                               return source.compare(start, slash - start, group) == 0;
                           });
        if (!known) {
            from = at + 1;
            continue;
        }
        keys.push_back(source.substr(start, end - start));
        from = end + 1;
    }
    return keys;
}

// Every key literal of the module's sources (src/ and include/).
std::vector<UsedKey> keysOfModule(const fs::path& module)
{
    std::vector<UsedKey> keys;
    for (const char* part : {"src", "include"}) {
        const fs::path folder = module / part;
        if (!fs::is_directory(folder))
            continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file() || !isSourceFile(entry.path()))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            for (std::string& key : keyLiterals(text.str()))
                keys.push_back({std::move(key), entry.path().lexically_relative(module.parent_path()).string()});
        }
    }
    return keys;
}

std::vector<fs::path> tablesOfModule(const fs::path& root, const fs::path& module)
{
    std::vector<fs::path> tables{root / "framework" / "resources" / "Strings.xml"};
    if (module.filename() == "framework")
        return tables;
    // pellora's browser library and toolkit speak with pellora's own tables.
    std::vector<fs::path> folders{module / "resources"};
    if (module.filename() == "browser" || module.filename() == "uikit")
        folders.push_back(root / "pellora" / "resources");
    for (const fs::path& own : folders) {
        if (!fs::is_directory(own))
            continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(own)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.find("Strings") != std::string::npos &&
                entry.path().extension() == ".xml")
                tables.push_back(entry.path());
        }
    }
    return tables;
}

bool hasText(const BfStringsManager& table, std::string key)
{
    // A group the code composes keys under.
    const std::size_t placeholder = key.find('%');
    bool group = placeholder != std::string::npos || (!key.empty() && key.back() == '/');
    if (placeholder != std::string::npos)
        key.erase(key.rfind('/', placeholder));
    while (!key.empty() && key.back() == '/')
        key.pop_back();
    const XpString path = XpString::FromUtf8(key.c_str());
    if (group)
        return table.contains(path);
    return !table.getString(path).IsEmpty() || table.contains(path);
}

// "file: key" of every key of the tree's modules that no table of its module
// has a text for.
std::vector<std::string> missingKeys(const fs::path& root)
{
    std::vector<std::string> missing;
    std::map<fs::path, std::unique_ptr<BfStringsManager>> loaded;
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
        const fs::path module = entry.path();
        if (!entry.is_directory() || module.filename().string().front() == '.' ||
            (!fs::is_directory(module / "src") && !fs::is_directory(module / "include")))
            continue;
        std::vector<const BfStringsManager*> tables;
        for (const fs::path& file : tablesOfModule(root, module)) {
            std::unique_ptr<BfStringsManager>& table = loaded[file];
            if (!table) {
                table = std::make_unique<BfStringsManager>();
                EXPECT_EQ(table->load(XpString::FromUtf8(file.string().c_str())), XP_OK) << file;
            }
            tables.push_back(table.get());
        }
        std::set<std::string> reported;
        for (const UsedKey& used : keysOfModule(module)) {
            bool found = false;
            for (const BfStringsManager* table : tables)
                found = found || hasText(*table, used.key);
            if (!found && reported.insert(used.key).second)
                missing.push_back(used.file + ": " + used.key);
        }
    }
    std::sort(missing.begin(), missing.end());
    return missing;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

TEST(BfTextKeysTest, EveryKeyTheSourcesUseHasAnEnglishText)
{
    const fs::path root = BF_TEST_SOURCE_ROOT;
    ASSERT_TRUE(fs::is_directory(root / "framework" / "src"));
    // The collector sees the keys it must see.
    const std::vector<UsedKey> framework = keysOfModule(root / "framework");
    EXPECT_GT(framework.size(), 40u);
    const std::vector<std::string> missing = missingKeys(root);
    EXPECT_TRUE(missing.empty()) << "keys without a text:" << joined(missing);
}

// A key added to a module's code without a text is found, in the module's
// own folder, whether the module's table exists or not; a text in the
// module's own table serves it.
TEST(BfTextKeysTest, AKeyWithoutATextIsReportedAndAModulesOwnTableServesIt)
{
    xpfixtures::XpTempDir tree;
    tree.Write("framework/resources/Strings.xml",
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><plist version=\"1.0\"><dict>"
               "<key>Strings</key><dict><key>Known</key><string>Known text</string>"
               "<key>Group</key><dict><key>Other</key><string>Any</string></dict></dict>"
               "</dict></plist>");
    tree.Write("framework/src/A.cpp", "auto a = bfGetString(u\"Strings/Known\"); auto b = u\"Strings/Group/%d\";\n"
                                      "auto d = u\"Software/Not/A/Key\";");
    tree.Write("newmodule/src/B.cpp", "auto e = bfGetString(u\"Menu/File/Open\"); auto f = u\"Strings/Known\";");
    tree.Write("newmodule/include/newmodule/B.h", "// u\"Messages/Nowhere/\"");
    EXPECT_EQ(missingKeys(tree.Dir()),
              (std::vector<std::string>{"newmodule/include/newmodule/B.h: Messages/Nowhere/",
                                        "newmodule/src/B.cpp: Menu/File/Open"}));

    tree.Write("newmodule/resources/Strings.xml",
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><plist version=\"1.0\"><dict>"
               "<key>Menu</key><dict><key>File</key><dict><key>Open</key><string>Open…</string></dict></dict>"
               "<key>Messages</key><dict><key>Nowhere</key><dict/></dict>"
               "</dict></plist>");
    EXPECT_TRUE(missingKeys(tree.Dir()).empty()) << joined(missingKeys(tree.Dir()));
}

} // namespace

} // namespace bf_text_keys_test
