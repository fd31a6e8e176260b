#pragma once
// The engine's side of the door from the image files (imaging/XpRawEngine.h):
// a RAW file handed over by the container reader is opened with
// RawImageFile::open, versions included, and the engine's own code is
// answered.
//
// The engine installs its bridge by itself when its RAW file code is linked
// into a program (before main); installRawEngine does the same on demand,
// for a caller that removed it. The bridge is a static object that lives as
// long as the program.

class XpRawEngine;

namespace vize_moriva {

// The engine's bridge (never null).
XpRawEngine* rawEngine();
// Installs the engine's bridge; answers the bridge installed before.
XpRawEngine* installRawEngine();

} // namespace vize_moriva
