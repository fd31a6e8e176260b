#pragma once
// The pinned look of the window tests (see UiTestMain.cpp), and the way a
// test renders at another font size and back.

#include <QApplication>
#include <QFont>

inline constexpr int kUiTestPointSize = 9;

// Fusion, its standard palette, DejaVu Sans at the point size.
void uiTestPinLook(int pointSize);

// Renders with the application font at another point size for one scope.
class UiTestPointSize {
public:
    explicit UiTestPointSize(int pointSize) { uiTestPinLook(pointSize); }
    ~UiTestPointSize() { uiTestPinLook(kUiTestPointSize); }
    UiTestPointSize(const UiTestPointSize&) = delete;
    UiTestPointSize& operator=(const UiTestPointSize&) = delete;
};
