#pragma once
// LfLayout: measures a container and places its children. The measuring
// pass answers the container's four size hints (the last one being the
// content size); the placing pass gives each child its bounds through
// ILfLayoutable::setLayoutRect.

#include "uikit/LfView.h"

class ILfContainer;

class LfLayout {
public:
    virtual ~LfLayout() = default;
    virtual LfSizeHints measure(ILfContainer& container) = 0;
    virtual void place(ILfContainer& container) = 0;
};
