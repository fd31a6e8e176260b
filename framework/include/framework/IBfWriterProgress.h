#pragma once
// What a progress dialog reads of a document writer it shows, beyond the
// writer's notifications: whether it is still writing and where to, and
// how it ended. A writer that fails before its dialog appears has already
// posted its error, which may still be on its way through the bus; the
// dialog asks the writer itself, so that it never shows for a job that is
// over.
//
// May be read from any thread at any time.

#include "base/XpResult.h"
#include "base/XpString.h"

class IBfWriterProgress {
public:
    virtual ~IBfWriterProgress() = default;

    // True while the writer's thread writes.
    virtual bool isRunning() const = 0;
    // The file being written (the target, not the temporary file).
    virtual XpString destinationPath() const = 0;
    // True once the writer ended, successfully or not.
    virtual bool isFinished() const = 0;
    // The result of a finished writer: 0 written, 0xC200 cancelled, else the
    // error; 0 while it runs.
    virtual XpResult result() const = 0;
};
