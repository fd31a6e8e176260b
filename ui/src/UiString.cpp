#include "ui/UiString.h"

#include "framework/BfApplicationServices.h"

QString uiText(const XpString& keyPath)
{
    return uiToQString(bfGetString(keyPath));
}
