#pragma once
// The ranges of the settings that both the settings file (LfConfiguration)
// and a workspace file's header (PlWorkspaceFormat.h) carry: a value read
// from either outside its range is replaced by its default. Header only.

#include <cstdint>

namespace pellora {

// The widest a strip of thumbnails may be stored.
inline constexpr int32_t kPlwMaxThumbnailWidth = 32767;
// The zoom ratios of the previews.
inline constexpr double kPlwMinZoom = 0.25;
inline constexpr double kPlwMaxZoom = 4.0;

} // namespace pellora
