#pragma once
// The door from the image files to the development engine.
//
// The RAW container reader (XpImageIoQMT_RAW::OpenRawFile) checks and
// repairs a file itself, then hands it to the engine, which parses and
// develops the raw data. The image library sits below the engine and never
// includes it: it owns this interface, and the engine installs its
// implementation once at start-up, before any file is read. Until one is
// installed, OpenRawFile answers 0x8608 (the engine reports the file as
// unsupported).
//
// The installed bridge is not owned; it must stay alive until it is removed
// again (xpSetRawEngine(nullptr)). Installing and reading are safe from any
// thread; the bridge's own operations are called from the reader's thread.

#include <cstdint>

#include "base/XpString.h"

// The engine's opened RAW file. The image library only passes it on.
namespace vize_moriva {
class RawImageFile;
}
using vize_moriva::RawImageFile;

class XpRawEngine {
public:
    virtual ~XpRawEngine() = default;

    // Opens the RAW file at path into rawFile with its versions of settings.
    // Answers the engine's result code: 0 success, 3 out of memory, 4 format
    // not supported or not matching the extension, 5 not supported for
    // another reason, 6 the file cannot be opened or read, 8 and 9 format
    // detection failed, -1 aborted.
    virtual int32_t OpenRawFile(RawImageFile* rawFile, const XpString& path) = 0;
};

// Installs the engine's bridge; null removes it. Answers the bridge that was
// installed before.
XpRawEngine* xpSetRawEngine(XpRawEngine* engine);
// The installed bridge, or null.
XpRawEngine* xpGetRawEngine();
