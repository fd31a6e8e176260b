/*
 * Stores a window's rectangle as four integers, with right and bottom one past the last pixel.
 */
#include "ui/UiWindowPlacement.h"

namespace {

constexpr const char16_t* kLeft = u"NormalPosition_Left";
constexpr const char16_t* kTop = u"NormalPosition_Top";
constexpr const char16_t* kRight = u"NormalPosition_Right";
constexpr const char16_t* kBottom = u"NormalPosition_Bottom";

} // namespace

QRect uiReadNormalPosition(const UiStoredIntReader& read)
{
    const int32_t left = read(kLeft, 0);
    const int32_t top = read(kTop, 0);
    // QRect's corner is inclusive: left 10 and right 110 give 109, a width of 100. Four zeros give
    // an empty rectangle.
    return QRect(QPoint(left, top), QPoint(read(kRight, 0) - 1, read(kBottom, 0) - 1));
}

void uiWriteNormalPosition(const UiStoredIntWriter& write, const QRect& normal)
{
    write(kLeft, normal.left());
    write(kTop, normal.top());
    write(kRight, normal.left() + normal.width());
    write(kBottom, normal.top() + normal.height());
}
