#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/XpFileOperation.h"
#include "FdxTestSupport.h"
#include "fundix/FdxFileOperation.h"

namespace fdx_file_operation_test {

namespace {

namespace fs = std::filesystem;

class FdxFileOperationTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return files.path(name); }
    XpString wide(const std::string& name) const { return XpString::FromUtf8(path(name)); }
    void write(const std::string& name, const std::string& text) const { files.write(name, text); }
    std::string read(const std::string& name) const { return files.read(name); }
    std::vector<std::string> names() const { return files.names(); }

    FdxTestFolder files;
};

} // namespace

TEST_F(FdxFileOperationTest, ConcatenationReplacesTheDestinationOnlyWhenComplete)
{
    write("one", "first ");
    write("two", "second");
    write("dest", "the old destination");

    // A source missing: the destination keeps its bytes, nothing is left.
    EXPECT_NE(fdxConcatenateFilesSafely({wide("one"), wide("gone")}, wide("dest"), nullptr), XP_OK);
    EXPECT_EQ(read("dest"), "the old destination");
    EXPECT_EQ(names(), (std::vector<std::string>{"dest", "one", "two"}));

    // A name planted under the first temporary name is passed over, untouched.
    write("00000000.tmp", "planted");
    EXPECT_EQ(fdxConcatenateFilesSafely({wide("one"), wide("two")}, wide("dest"), nullptr), XP_OK);
    EXPECT_EQ(read("dest"), "first second");
    EXPECT_EQ(read("00000000.tmp"), "planted");
    EXPECT_EQ(names(), (std::vector<std::string>{"00000000.tmp", "dest", "one", "two"}));

    // The destination keeps its permissions: a program stays runnable.
    ::chmod(path("dest").c_str(), 0750);
    EXPECT_EQ(fdxConcatenateFilesSafely({wide("two"), wide("one")}, wide("dest"), nullptr), XP_OK);
    EXPECT_EQ(read("dest"), "secondfirst ");
    struct stat joined {};
    ASSERT_EQ(::stat(path("dest").c_str(), &joined), 0);
    EXPECT_EQ(joined.st_mode & 07777, 0750u);

    // No folder for the destination.
    EXPECT_EQ(fdxConcatenateFilesSafely({wide("one")}, wide("none/dest"), nullptr), XP_E_FILE_FAIL);
}

TEST_F(FdxFileOperationTest, AProgramRunsInItsOwnFolder)
{
    // A script that reads a data file beside itself and answers with its
    // length as exit code, plus the argument count times 10.
    write("app/data.txt", "12345");
    write("app/run.sh", "#!/bin/sh\nn=$(wc -c < data.txt)\nexit $((n + $# * 10))\n");
    ::chmod(path("app/run.sh").c_str(), 0755);
    write("elsewhere/data.txt", "1");
    const fs::path previous = fs::current_path();
    fs::current_path(path("elsewhere"));

    int32_t exitCode = -1;
    EXPECT_EQ(fdxRunProgram(wide("app/run.sh"), u"a \"b c\"", &exitCode, nullptr), XP_OK);
    EXPECT_EQ(exitCode, 5 + 2 * 10);

    // Handed to the caller, who collects it.
    int32_t processId = 0;
    EXPECT_EQ(fdxRunProgram(wide("app/run.sh"), u"", nullptr, &processId), XP_OK);
    EXPECT_GT(processId, 0);
    exitCode = -1;
    EXPECT_EQ(XpFileOperation::WaitProgram(processId, &exitCode), XP_OK);
    EXPECT_EQ(exitCode, 5);

    // A relative program path is taken from the caller's folder.
    exitCode = -1;
    EXPECT_EQ(fdxRunProgram(u"../app/run.sh", u"x", &exitCode, nullptr), XP_OK);
    EXPECT_EQ(exitCode, 15);
    fs::current_path(previous);

    EXPECT_EQ(fdxRunProgram(wide("app/missing"), u"", &exitCode, nullptr), XP_E_FAIL);
    const XpString longArguments = XpString::FromUtf8(std::string(500 - wide("app/run.sh").GetLength(), 'x'));
    EXPECT_EQ(fdxRunProgram(wide("app/run.sh"), longArguments, &exitCode, nullptr), XP_E_FILE_ARG);
    const XpString shorter = XpString::FromUtf8(std::string(499 - wide("app/run.sh").GetLength(), 'x'));
    EXPECT_EQ(fdxRunProgram(wide("app/run.sh"), shorter, &exitCode, nullptr), XP_OK);
}

} // namespace fdx_file_operation_test
