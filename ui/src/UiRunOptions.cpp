/*
 * Takes the options --screenshot, --export and --time-limit with their values out of the argument
 * list, and leaves the other arguments there in their order. An error doesn't end the loop, so a
 * later one replaces its message.
 */
#include "ui/UiRunOptions.h"

#include <cstdlib>

UiRunOptions uiTakeRunOptions(std::vector<std::string>& arguments, bool acceptsExport)
{
    UiRunOptions options;
    // Collected apart, because the loop reads arguments by index and holds references into it
    // until the end.
    std::vector<std::string> rest;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const bool known = a == "--screenshot" || a == "--export" || a == "--time-limit";
        if (!known) {
            rest.push_back(a);
            continue;
        }
        if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
            options.error = a + " needs a value";
            continue;
        }
        const std::string value = arguments[++i];
        if (a == "--screenshot") {
            options.screenshotPath = XpString::FromUtf8(value);
        } else if (a == "--export") {
            if (acceptsExport)
                options.exportPath = XpString::FromUtf8(value);
            else
                options.error = "--export is not an option of this program";
        } else {
            char* end = nullptr;
            const long seconds = std::strtol(value.c_str(), &end, 10);
            // The whole value must be a number: "90" passes, "90s" stops at the s and fails.
            // strtol clamps a huge number to the limits of long, which the range check then
            // refuses.
            if (!end || *end != '\0' || seconds <= 0 || seconds > 86400)
                options.error = "--time-limit needs a number of seconds (1 to 86400)";
            else
                options.timeLimitSeconds = int32_t(seconds);
        }
    }
    arguments = rest;
    return options;
}
