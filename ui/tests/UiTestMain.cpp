// The tests of the window layer, and of the programs' windows and dialogs
// built on it, run in a process started like the programs (rounding toward
// zero on the main thread) that owns a QApplication on the headless
// platform, so that widgets, menus and event loops work without a display.
//
// The look is pinned, so that sizes and pixels do not depend on the
// machine's desktop: the Fusion style with its own palette, the DejaVu Sans
// font at 9 points, 96 dots per inch and a device pixel ratio of 1 (a
// test of painting at twice the scale runs in a copy of its own,
// UiTwiceTheScale.h). So is the language of the numbers the boxes show and
// read (Qt's default locale, which follows LANG otherwise): "C", a test that
// wants another sets it for its scope (xptest::ScopedLocale,
// XpTestNumberBoxes.h).
// A wait that serves windows while its thread holds a document lock fails
// the test that made it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "UiTestStyle.h"
#include "UiTwiceTheScale.h"
#include "base/XpThread.h"
#include "fixtures/PrivateUserFolders.h"
#include "framework/BfDocumentLockCheck.h"

// Under the race detector: Qt is not instrumented, and its raster engine
// fills large areas on its own worker threads, handing them over with
// futexes the detector cannot see. Memory calls made from such libraries
// are left out, so that the findings are those of our own code.
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}

namespace {

void failLockedWait(const char* where, int32_t locksHeld)
{
    ADD_FAILURE() << "a wait that serves windows (" << where << ") was entered holding " << locksHeld
                  << " document lock(s)";
}

} // namespace

void uiTestPinLook(int pointSize)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(pointSize);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

int main(int argc, char** argv)
{
    xpInitProcess();
    const xpfixtures::PrivateUserFolders userFolders;
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // A test of painting at another scale runs in a copy started with it
    // (UiTwiceTheScale.h).
    const QByteArray scale = qgetenv(kUiTestScaleVariable);
    qputenv("QT_SCALE_FACTOR", scale.isEmpty() ? QByteArray("1") : scale);
    qputenv("QT_FONT_DPI", "96");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_STYLE_OVERRIDE");
    QApplication application(argc, argv);
    uiTestPinLook(kUiTestPointSize);
    QLocale::setDefault(QLocale::c());
    bfSetLockedWaitHandler(&failLockedWait);
    return RUN_ALL_TESTS();
}
