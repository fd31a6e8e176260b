/*
 * Runs the registered tests and returns their result as the exit code.
 */
#include <gtest/gtest.h>

#include "base/XpThread.h"
#include "fixtures/PrivateUserFolders.h"

int main(int argc, char** argv)
{
    xpInitProcess();
    // A named local, so it outlives the test run.
    const xpfixtures::PrivateUserFolders userFolders;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
