#pragma once
// The run mode's options of both programs: a run without anybody at the
// screen (a build server, a check after the build).
//
// "--screenshot FILE" saves a picture of the main window as PNG once the
// program's work is shown, "--export FILE" (the converter's only) exports
// the developed image, and "--time-limit SECONDS" (1 to 86400, 600 by
// default) bounds the whole run. The options belong to the instance that
// reads them: they are taken out of the arguments before anything is handed
// to a running instance.

#include <cstdint>
#include <string>
#include <vector>

#include "base/XpString.h"

struct UiRunOptions {
    static constexpr int32_t kDefaultTimeLimitSeconds = 600;

    XpString screenshotPath;
    XpString exportPath;
    int32_t timeLimitSeconds = kDefaultTimeLimitSeconds;
    // Why the options cannot be used (a missing or bad value, an option the
    // program does not know); empty when they can.
    std::string error;

    bool isRunMode() const { return !screenshotPath.IsEmpty() || !exportPath.IsEmpty(); }
};

// Takes the run mode's options out of the arguments and answers them. A
// program without an export (acceptsExport false) refuses "--export".
UiRunOptions uiTakeRunOptions(std::vector<std::string>& arguments, bool acceptsExport = true);
