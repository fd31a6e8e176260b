// The tests of the window layer, and of the programs' windows and dialogs
// built on it, run in a process started like the programs (rounding toward
// zero on the main thread) that owns a QApplication on the headless
// platform, so that widgets, menus and event loops work without a display.

#include <gtest/gtest.h>

#include <QApplication>

#include "base/XpThread.h"

// Under the race detector: Qt is not instrumented, and its raster engine
// fills large areas on its own worker threads, handing them over with
// futexes the detector cannot see. Memory calls made from such libraries
// are left out, so that the findings are those of our own code.
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}

int main(int argc, char** argv)
{
    xpInitProcess();
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
