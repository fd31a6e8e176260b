#pragma once
// pellora's run mode: a run without anybody at the screen (a build server,
// a check after the build). Given "--screenshot FILE" (ui/UiRunOptions.h),
// the program imports the files of its command line, waits until every
// file that exists is a tile with its thumbnail drawn, saves a picture of
// the main window as PNG, writes its settings and ends with 0. It ends with
// a message on the standard error and a non-zero code when nothing could be
// imported, the thumbnails do not come, the picture cannot be written, or
// the time limit passes. Message boxes of the run are printed and answered
// with their first button; the start-up chooser is not offered.
//
// User-interface thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "base/XpString.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "ui/UiRunOptions.h"

namespace pellora {

class MainFrame;

// The message boxes of a run mode: printed on the standard error and
// answered with the lowest button bit of the type (OK, else Cancel, else
// Yes, else No).
class RunModeMessageBoxes : public PlMessageBoxHost {
public:
    int32_t show(int32_t type, const XpString& text) override;
    int32_t shownCount() const { return m_shown; }

private:
    int32_t m_shown = 0;
};

// The run over the list's files (paths to import); the program's exit code.
// Runs the event loop until the run ends.
int pelloraRunMode(const UiRunOptions& options, MainFrame& frame, const std::vector<XpString>& list);

} // namespace pellora
