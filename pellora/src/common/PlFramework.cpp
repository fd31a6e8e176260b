/*
 * Forwards pellora's calls to the bf framework, so that other code here needs only these wrappers.
 * startFramework has to succeed before the accessors have an application to give, and
 * stopFramework ends it; the remaining functions pass their arguments on unchanged and add no
 * checks of their own.
 */
#include "pellora/common/PlFramework.h"

#include "framework/BfApplicationServices.h"
#include "framework/BfCommand.h"

namespace pellora {

BfApplication* startFramework(const XpString& resourceFolder, const BfApplicationStart& start)
{
    // Works on a copy because start is const. The resource folder, string tables and registry
    // version set below replace whatever the caller put in those fields; the other fields go
    // through as given.
    BfApplicationStart pelloraStart = start;
    pelloraStart.resourceFolder = resourceFolder;
    pelloraStart.stringTables = {kOwnStringTable, kSharedStringTable};
    pelloraStart.registryVersion = kRegistryVersion;
    return bfCreateApplication(pelloraStart);
}

void stopFramework()
{
    bfDestroyApplication();
}

BfApplication* getBfApplication()
{
    return bfApplication();
}

BfNotificationManager* getBfNotificationManager()
{
    return bfNotificationManager();
}

BfDocumentController* getBfDocumentController()
{
    return bfDocumentController();
}

BfDocumentManager* getBfDocumentManager()
{
    return bfDocumentManager();
}

void postBfNotification(const XpSharedPtr<BfNotification>& notification)
{
    bfPostNotification(notification);
}

void executeBfCommand(const XpSharedPtr<BfCommand>& command)
{
    bfExecuteCommand(command);
}

XpRegistry* openBfRegistryKeyWritable(const XpString& subKey)
{
    return bfOpenRegistryKey(subKey);
}

XpRegistry* openBfRegistryKeyReadOnly(const XpString& subKey)
{
    return bfOpenRegistryKeyReadOnly(subKey);
}

XpString getLocalizedString(const XpString& key)
{
    return bfGetString(key);
}

bool hasLocalizedString(const XpString& key)
{
    return bfHasString(key);
}

XpString getLocalizedStringInGroup(const XpString& group, const XpString& key)
{
    return bfGetGroupString(group, key);
}

XpString getLensName(int32_t lensId)
{
    return bfGetLensName(lensId);
}

XpString getColorSpaceName(int32_t colorSpace)
{
    return bfGetColorSpaceName(colorSpace);
}

} // namespace pellora
