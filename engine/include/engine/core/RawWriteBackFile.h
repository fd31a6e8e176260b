#pragma once
// The engine's part in writing development settings and versions back into
// RAW files: what the bridge (RawEngineBridge.h) hands the image library
// through imaging/XpRawEngine.h. Each call runs on the caller's thread.

#include <cstdint>
#include <memory>

#include "imaging/XpRawEngine.h"

namespace vize_moriva {

// A closed RawImageFile behind the image library's engine-file interface.
std::unique_ptr<XpRawEngineFile> makeRawWriteBackFile();
// The current version of the list: its settings, its tone curves (red,
// green, blue, master) and its position. False for an empty list.
bool currentVersionSettings(const RawVersionList& list, UserAdjuster& adjuster, XpToneCurve* curves,
                            int32_t& index);
// The number of versions stored in the file at path and the preview of
// version `index` (null outside), read without developing the file.
int32_t readVersionPreview(const XpString& path, int32_t index, int32_t& count,
                           std::unique_ptr<XpPixmapBgra>& preview);

} // namespace vize_moriva
