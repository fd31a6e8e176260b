#pragma once
// Runs the current test again in a copy of the test program, for what must
// be set before the application object exists (a screen's scale, the X
// server a test's windows go to). The copy runs the one test, whatever
// shard of the run this is, with the environment of this one but for the
// variables `replaced` names (each as "NAME=") and with `added`.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Whether the copy ended and passed; a failure of this test when it did
// not, with `what` after "the test failed ".
inline bool uiRunTestInCopy(std::vector<std::string> replaced, const std::vector<std::string>& added,
                            const std::string& what)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    replaced.insert(replaced.end(),
                    {"GTEST_TOTAL_SHARDS=", "GTEST_SHARD_INDEX=", "GTEST_SHARD_STATUS_FILE=", "ASAN_OPTIONS="});
    std::vector<std::string> environment;
    for (char** each = environ; *each; ++each) {
        const std::string entry = *each;
        bool kept = true;
        for (const std::string& name : replaced)
            kept = kept && entry.rfind(name, 0) != 0;
        if (kept)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), added.begin(), added.end());
    environment.push_back("ASAN_OPTIONS=abort_on_error=0");
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), const_cast<char*>(filter.c_str()), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) {
        ADD_FAILURE() << "the test program cannot be started again";
        return false;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(passed) << "the test failed " << what;
    return passed;
}
