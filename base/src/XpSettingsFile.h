#pragma once
// Whole-file reads and crash-safe replacing writes of settings files.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/XpResult.h"

namespace XpSettingsFile {

// Largest settings file read into memory.
inline constexpr int64_t kMaxFileSize = int64_t(256) << 20;

// The whole content of a regular file. 0; the file family's code when it
// cannot be opened or read (0x8105 missing); 0x8401 above kMaxFileSize.
XpResult ReadAll(const std::string& path, std::string& content);

// Replaces the file by `content`: writes a new file beside it, flushes it to
// the disk and renames it over the target, so that the target is never left
// half written. A target that is a link is followed; an existing target
// keeps its permission bits. A read-only target answers 0x8108 and stays as
// it is; other failures answer the file family's code and leave the target
// untouched and no temporary file behind.
XpResult ReplaceWith(const std::string& path, std::string_view content);

} // namespace XpSettingsFile
