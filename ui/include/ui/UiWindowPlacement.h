#pragma once
// A window's normal rectangle as the settings keep it: "NormalPosition_Left",
// "NormalPosition_Top", "NormalPosition_Right" and "NormalPosition_Bottom",
// the right and bottom edges one past the window. Each window keeps them in
// a store of its own (the profile, the registry, the browser's settings) and
// hands this code its reading and writing of one number.

#include <cstdint>
#include <functional>

#include <QRect>

using UiStoredIntReader = std::function<int32_t(const char16_t* name, int32_t fallback)>;
using UiStoredIntWriter = std::function<void(const char16_t* name, int32_t value)>;

// The stored rectangle; a value that was never stored reads as 0, so a
// rectangle that was never stored has no area (QRect::isValid() is false).
QRect uiReadNormalPosition(const UiStoredIntReader& read);
void uiWriteNormalPosition(const UiStoredIntWriter& write, const QRect& normal);
