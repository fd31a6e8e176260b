// The window layer's tests run in a process started like the programs
// (rounding toward zero on the main thread) that owns a QApplication on the
// headless platform, so that widgets, menus and event loops work without a
// display.

#include <gtest/gtest.h>

#include <QApplication>

#include "base/XpThread.h"

int main(int argc, char** argv)
{
    xpInitProcess();
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
