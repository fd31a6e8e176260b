#include <gtest/gtest.h>

#include "base/XpThread.h"

int main(int argc, char** argv)
{
    xpInitProcess();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
