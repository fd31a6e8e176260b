/*
 * Holds the process-wide default workspace name, which starts as a built-in value and can be
 * replaced at run time.
 */
#include "pellora/common/PlWorkspaceName.h"

namespace pellora {

namespace {

XpString& defaultName()
{
    static XpString name = u"Untitled.PLW";
    return name;
}

} // namespace

XpString plDefaultWorkspaceName()
{
    return defaultName();
}

void plSetDefaultWorkspaceName(const XpString& name)
{
    defaultName() = name;
}

} // namespace pellora
