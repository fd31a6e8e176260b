#pragma once
// The six colours of the desktop's theme that pellora's panels, toolbars
// and bars paint with. They live at fixed addresses for the program's life,
// so that a panel keeps a pointer to one and shows a later change of it at
// its next paint.
//
// They are read from the application's palette when first asked for, and
// read again whenever the application's palette changes (and on
// refreshSystemColors).
//
// User-interface thread only.

#include "base/XpGeometry.h"

namespace pellora {

struct PlSystemColors {
    XpColor windowText;       // text on windows
    XpColor buttonFace;       // the face of buttons and toolbars
    XpColor light3d;          // the lighter edge of raised elements
    XpColor buttonHighlight;  // the lightest edge
    XpColor buttonShadow;     // the shadow edge of buttons
    XpColor darkShadow3d;     // the darkest shadow
};

PlSystemColors& systemColors();
// Reads the colours from the application's palette.
void refreshSystemColors();

} // namespace pellora
