/*
 * Decides what a starting program opens and whether it runs on or passes the work to an instance
 * already running. The arguments become a list of paths, taken from a list file named by /input or
 * else from the arguments themselves. decideInstance tries a named lock and, if another instance
 * holds it, sends that list over a local socket as pipe messages. Apart from this,
 * loadSettingsAtStartup loads the configuration and tells the user when the settings file could
 * not be read.
 */
#include "pellora/app/PelloraStartup.h"

#include <algorithm>

#include "base/XpFileOperation.h"
#include "base/XpIniElement.h"
#include "base/XpPipeMessage.h"
#include "base/XpSystem.h"
#include "framework/BfApplication.h"
#include "framework/BfStringsManager.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/common/MessageBoxRequest.h"
#include "pellora/app/PipeDispatcher.h"
#include "pellora/common/PlFramework.h"
#include "platform/XpUserFolders.h"

namespace pellora {

namespace {

constexpr const char16_t* kExtensionKey = u"Strings/WSP/Extension";

bool EqualsNoCase(const XpString& a, const char16_t* b) { return a.CompareNoCase(b) == 0; }

// The strings of one "Files" array; false when an entry is not a string.
bool AppendFiles(XpIniElement* files, std::vector<XpString>& list)
{
    bool whole = true;
    for (int32_t i = 0; i < files->Count(); ++i) {
        XpString path;
        XpIniElement* entry = files->At(i);
        // GetString returns 0 on success. A bad entry is skipped and remembered, so the good ones
        // after it are still added.
        if (!entry || entry->GetString(path) != 0) {
            whole = false;
            continue;
        }
        list.push_back(path);
    }
    return whole;
}

} // namespace

XpString workspaceFileExtension(const XpString& resourceFolder)
{
    XpString text;
    // The localized strings can be asked only once the framework's application object exists.
    if (getBfApplication()) {
        text = getLocalizedString(kExtensionKey);
    } else {
        // Before the framework runs (a second start decides without it):
        // the tables themselves, in their order.
        const XpString folder = resourceFolder.IsEmpty()
                                    ? XpFileOperation::GetFolder(XpString::FromUtf8(xpProgramFilePath()))
                                    : resourceFolder;
        // The program's own table comes first and the shared one serves only if that gave no text.
        // A table that fails to load leaves the text empty, so the search goes on.
        for (const char16_t* table : {kOwnStringTable, kSharedStringTable}) {
            BfStringsManager strings;
            if (strings.load(XpFileOperation::JoinPath(folder, table)) == 0)
                text = strings.getString(kExtensionKey);
            if (!text.IsEmpty())
                break;
        }
    }
    // Callers get a usable extension even if no table could be read.
    return text.IsEmpty() ? XpString(u".PLW") : text;
}

// Takes the argument after the first /input. If there is none, it returns 0x8102 and leaves file
// untouched.
XpResult findInputSwitch(const std::vector<XpString>& arguments, XpString& file)
{
    // Written as i + 1 < size so that a closing /input without a value is passed over and an empty
    // list does not wrap below zero.
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == u"/input") {
            file = arguments[i + 1];
            return 0;
        }
    }
    return 0x8102;
}

std::vector<XpString> collectCommandLinePaths(const std::vector<XpString>& arguments,
                                              const XpString& workspaceExtension)
{
    std::vector<XpString> paths;
    for (const XpString& a : arguments) {
        const XpString extension = XpFileOperation::GetExtension(a);
        // The test for an empty extension keeps arguments without one from matching an empty
        // workspaceExtension. The /tethra switch is passed on in the list like a path.
        if ((!extension.IsEmpty() && EqualsNoCase(extension, workspaceExtension.GetString())) ||
            EqualsNoCase(a, u"/tethra"))
            paths.push_back(a);
    }
    return paths;
}

// Appends to list without clearing it and reads as much as it can. If one group has no
// ContentsList and the next holds two files, both files are added and the result is still 0x8503.
XpResult readOpenListFile(const XpString& path, std::vector<XpString>& list)
{
    if (!XpFileOperation::FileExists(path))
        return 0x8105;
    XpIniDict* dict = XpIniDict::Create();
    if (!dict)
        return 0x8401;
    XpResult result = 0;
    // A failed load and a missing key both end as a null pointer, so a single test covers them.
    XpIniElement* groups = dict->Load(path.GetString()) == 0 ? dict->Find(u"ContentsGroupList") : nullptr;
    if (!groups || groups->GetType() != XP_INI_ARRAY) {
        result = 0x8503;
    } else {
        for (int32_t g = 0; g < groups->Count(); ++g) {
            XpIniElement* group = groups->At(g);
            // An entry that is no dictionary is passed over without an error, unlike a dictionary
            // that lacks its array.
            if (!group || group->GetType() != XP_INI_DICT)
                continue;
            XpIniElement* contents = group->Find(u"ContentsList");
            if (!contents || contents->GetType() != XP_INI_ARRAY) {
                result = 0x8503;
                continue;
            }
            for (int32_t c = 0; c < contents->Count(); ++c) {
                XpIniElement* item = contents->At(c);
                if (!item || item->GetType() != XP_INI_DICT)
                    continue;
                XpIniElement* files = item->Find(u"Files");
                if (!files || files->GetType() != XP_INI_ARRAY || !AppendFiles(files, list))
                    result = 0x8503;
            }
        }
    }
    // Every path after a successful Create comes through here. The elements are reached through
    // the dictionary, so none may be used after this call.
    XpIniDict::Release(dict);
    return result;
}

// An /input switch takes over completely: the other arguments are ignored, even if its file yields
// nothing.
std::vector<XpString> commandLineOpenList(const std::vector<XpString>& arguments,
                                          const XpString& workspaceExtension)
{
    XpString listFile;
    if (findInputSwitch(arguments, listFile) == 0) {
        std::vector<XpString> list;
        // A faulty list opens what could be read.
        readOpenListFile(listFile, list);
        return list;
    }
    return collectCommandLinePaths(arguments, workspaceExtension);
}

// One list for the whole process, created on the first call. Callers get a reference and so change
// the shared list itself; access to it is not locked.
std::vector<XpString>& pendingOpenList()
{
    static std::vector<XpString> list;
    return list;
}

// Paths that do not exist as files get no message, so the result can be shorter than the list.
std::vector<XpString> openListMessages(const std::vector<XpString>& list)
{
    std::vector<XpString> texts;
    for (const XpString& path : list)
        if (XpFileOperation::FileExists(path))
            texts.push_back(encodePipeMessage(PipeMessage{path, kPipeCommandOpen, 1}));
    return texts;
}

bool handOverOpenList(const std::string& socketPath, const std::vector<XpString>& list, const XpSendPause& pause,
                      int32_t answerMs)
{
    if (socketPath.empty())
        return false;
    std::vector<XpString> texts = openListMessages(list);
    // Added last, after the files, and also for an empty list, so a second start without files
    // still sends one message.
    texts.push_back(encodePipeMessage(PipeMessage{XpString(), kPipeCommandActivate, 0}));
    std::vector<std::string> wire;
    for (const XpString& text : texts)
        wire.push_back(text.ToUtf8());
    return xpLocalSocketDeliver(socketPath, wire, kPipeSendTries, kPipeSendPauseMs, std::max<int32_t>(0, answerMs),
                                pause);
}

// The lock in the result is set only if this process is the first instance; in the other two
// outcomes it is null. The caller has to keep the result as long as it wants to hold that place.
InstanceDecision decideInstance(const XpString& lockName, const std::string& socketPath,
                                const std::vector<XpString>& list, const XpSendPause& pause, int32_t answerMs)
{
    InstanceDecision decision;
    decision.lock = std::make_unique<XpAppMutex>(false, lockName);
    if (decision.lock->IsFirstInstance())
        return decision;
    decision.lock.reset();
    if (handOverOpenList(socketPath, list, pause, answerMs)) {
        decision.role = InstanceDecision::HandedOver;
        return decision;
    }
    // Nobody answered: the first instance may have ended meanwhile.
    decision.lock = std::make_unique<XpAppMutex>(false, lockName);
    // Taking the lock at the second try makes this process the first instance, with the role left
    // at its default as in the first case.
    if (decision.lock->IsFirstInstance())
        return decision;
    decision.lock.reset();
    decision.role = InstanceDecision::Unanswered;
    return decision;
}

XpResult loadSettingsAtStartup(LfConfiguration& configuration)
{
    const XpResult result = configuration.load();
    XpString keptAs;
    // Asked after load, which is what can leave a notice. An empty keptAs means there is no second
    // path to name, so the other text is used. The box does not alter the result of the load.
    if (configuration.takeUnreadableNotice(keptAs)) {
        const XpString shown = xpGetDisplayPath(configuration.getSettingsFilePath());
        const XpString text =
            keptAs.IsEmpty()
                ? bfFormatString(u"Warnings/Configuration/UnreadableKept", shown)
                : bfFormatString(u"Warnings/Configuration/Unreadable", shown, xpGetDisplayPath(keptAs));
        MessageBoxRequest(kUnreadableSettingsBoxType, text).show();
    }
    return result;
}

} // namespace pellora
