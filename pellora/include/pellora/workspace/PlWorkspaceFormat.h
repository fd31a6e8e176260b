#pragma once
// The bytes of a workspace file (".PLW"), apart from the workspace object
// that holds it and the accessor that owns its items, so that anything that
// reads them (the workspace, a fuzz target) links the base library only.
//
// Layout, little-endian, every field written and read on its own:
//   header, 80 bytes (at 32, where the first readers of the format kept a
//   scroll position that was always zero and never read, the mark of the
//   folder the file was saved in: plwFolderMark);
//   pane records, rows x columns of 28 bytes;
//   the item count, 8 bytes;
//   item records, 4,032 bytes each, zero-filled around their fields.
// Texts are UTF-16 units with their NUL inside the field.
//
// Reading is for files from anywhere: every field is read within its own
// bytes, every value that means something to the program is checked and
// replaced by its default when it lies outside its range, and a file whose
// parts do not add up to its length is refused.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/XpString.h"
#include "pellora/common/PlSettingRanges.h"

namespace pellora {

inline constexpr size_t kPlwHeaderSize = 80;
inline constexpr size_t kPlwPaneRecordSize = 28;
inline constexpr size_t kPlwItemCountSize = 8;
inline constexpr size_t kPlwItemRecordSize = 4032;
// Longest path and camera texts a record holds, in UTF-16 units without
// the NUL.
inline constexpr int32_t kPlwMaxPathUnits = 1025;
inline constexpr int32_t kPlwMaxTextUnits = 127;
// The most panes a preview layout divides into.
inline constexpr int32_t kPlwMaxPanes = 4;

// Screen modes of the header: thumbnails only, thumbnails beside previews,
// previews without a pane division.
inline constexpr int32_t kPlwScreenModeThumbnails = 5;
inline constexpr int32_t kPlwScreenModePreview = 2;
inline constexpr int32_t kPlwScreenModeNoPanes = 0;

// The smallest window a header's rectangle may stand for (as the settings').
inline constexpr int32_t kPlwMinWindowWidth = 800;
inline constexpr int32_t kPlwMinWindowHeight = 600;

// The defaults that replace values out of their range.
inline constexpr int32_t kPlwDefaultThumbnailWidth = 200;
// kPlwMaxThumbnailWidth, kPlwMinZoom and kPlwMaxZoom are the settings'
// (pellora/common/PlSettingRanges.h).

// The header block: what the workspace manager puts in before a save and
// takes out after a load. The window's rectangle is all zero when it stands
// for no window (plwIsWindowRect).
struct PlWorkspaceHeaderData {
    int32_t screenMode = 0;
    int32_t frameLeft = 0;
    int32_t frameTop = 0;
    int32_t frameRight = 0;
    int32_t frameBottom = 0;
    // Written into both width fields; read back from the second.
    int32_t thumbnailWidth = 0;
    int32_t sortKey = 0;
    int32_t findKey = 0;
    int32_t paneRows = 0;
    int32_t paneColumns = 0;
    bool fit = false;
    double zoom = 0.0;
    // The mark of the folder the workspace was saved in (plwFolderMark);
    // 0 in a file written before the folder was recorded.
    uint64_t savedFolderMark = 0;
};

// The mark a workspace records of the folder it is saved in: a 64-bit
// digest (FNV-1a) of the folder's absolute path in UTF-8, without a
// trailing separator ("/" for the root); never 0, which stands for no
// record. A digest rather than the path: it fits the 8 bytes readers
// ignore, whatever the path's length, and the folder is told by the items'
// own paths (one of whose folders bears the mark).
uint64_t plwFolderMark(const XpString& folder);

// One pane's record: the id of the item it shows (0 for none) and the
// version shown, -1 for the item itself.
struct PlWorkspacePaneData {
    uint32_t itemId = 0;
    int32_t version = 0;
};

// One item's record: the facts of the file as the browser knew them.
struct PlWorkspaceItemData {
    int32_t id = 0;
    XpString path;
    int32_t fileType = 0;
    uint32_t fileSizeLow = 0;
    // Seconds since 1970-01-01 00:00 UTC; -1 for no date.
    int64_t modificationTime = -1;
    int64_t creationTime = -1;
    int32_t rating = -3;
    int64_t shootingTime = -1;
    int32_t width = 0;
    int32_t height = 0;
    XpString cameraMake;
    XpString cameraModel;
    XpString makerTextB027;
    double maxAperture = -1.0;
    double focalLength = -1.0;
    int32_t exposureNumerator = -1;
    int32_t exposureDenominator = -1;
    double fNumber = -1.0;
    double exposureBias = 0.0;
    // Exposure program, metering mode, ISO speed, light source, maker value
    // 0xB021, white balance, flash, maker value 0xB029, saturation,
    // contrast, sharpness, colour space, scene capture type: -1 when absent.
    int32_t tags[13] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // The maker value 0xB026 as a flag: true when non-zero or absent.
    bool makerFlagB026 = true;
    int32_t makerValueB025 = -1;
};

// Indices into PlWorkspaceItemData::tags.
enum PlwTag : int32_t {
    kPlwTagExposureProgram = 0,
    kPlwTagMeteringMode,
    kPlwTagIsoSpeed,
    kPlwTagLightSource,
    kPlwTagMakerB021,
    kPlwTagWhiteBalance,
    kPlwTagFlash,
    kPlwTagMakerB029,
    kPlwTagSaturation,
    kPlwTagContrast,
    kPlwTagSharpness,
    kPlwTagColorSpace,
    kPlwTagSceneCaptureType,
};

// --- Writing ---------------------------------------------------------------
// The 80 header bytes (the version 00 01 00 00 first, padding zero).
std::vector<uint8_t> plwEncodeHeader(const PlWorkspaceHeaderData& header);
// The 28 bytes of a pane record (the version's low eight bits).
std::vector<uint8_t> plwEncodePane(const PlWorkspacePaneData& pane);
// The 8 bytes of the item count.
std::vector<uint8_t> plwEncodeItemCount(uint64_t count);
// The 4,032 bytes of an item record. Texts longer than their fields keep
// what fits, never half of a surrogate pair. False (and nothing written)
// for a path that does not fit its field: a shortened path would name
// another file.
bool plwEncodeItem(const PlWorkspaceItemData& item, std::vector<uint8_t>& bytes);

// --- Reading ---------------------------------------------------------------
// Where the bytes come from: the file, or memory.
class PlwByteSource {
public:
    virtual ~PlwByteSource() = default;
    // Up to count bytes into the buffer: how many were read (0 at the end
    // or on failure).
    virtual size_t read(uint8_t* buffer, size_t count) = 0;
    // Bytes left after the position; -1 when unknown.
    virtual int64_t remaining() const = 0;
};

class PlwMemorySource final : public PlwByteSource {
public:
    PlwMemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    size_t read(uint8_t* buffer, size_t count) override;
    int64_t remaining() const override { return int64_t(m_size - m_position); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

// The header from its bytes (a short block counts as zeros beyond its end):
// false for any version other than 00 01 00 00 or a pane division that is
// not 0 to 4 rows and columns with at most four panes, which leave the
// layout of the rest unknown. The values are checked: a screen mode other
// than 5, 2 or 0 becomes 2, a thumbnail width outside 1 to 32767 becomes
// 200 (taken from the second width field), a sort key outside 0 to 3
// becomes 0, a find key outside -1 to 9 becomes -1, a zoom that is not a
// finite number from 0.25 to 4 becomes 1, a window rectangle that is not
// a window's becomes none. A division with no pane is 0 x 0.
bool plwDecodeHeader(const uint8_t* bytes, size_t size, PlWorkspaceHeaderData& header);
// Whether the rectangle stands for a window: at least 800 x 600 (sizes
// taken in 64 bits, so that no rectangle overflows).
bool plwIsWindowRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
// A pane record (the version byte signed: -1 to 127).
PlWorkspacePaneData plwDecodePane(const uint8_t* bytes, size_t size);
// An item record: false when its path is empty, not absolute or without
// its NUL in the field. Each other text ends at its NUL or at the end of its
// field; a rating outside -3 to 4 becomes -3 (not read).
bool plwDecodeItem(const uint8_t* bytes, size_t size, PlWorkspaceItemData& item);

// Why a file is not read as a workspace.
enum class PlwReadError {
    None,
    NotWorkspace,   // not the version bytes of a workspace (or no bytes)
    Damaged,        // a header whose pane division leaves the rest unknown
    CutBeforeList,  // the file ends before its header, panes or item count: it lists nothing
    CutShort,       // the file ends before the records its count lists
    ExtraBytes,     // the file holds more than the records its count lists
};

// What a workspace file holds.
struct PlWorkspaceFileData {
    PlWorkspaceHeaderData header;
    std::vector<PlWorkspacePaneData> panes;
    // The records with a usable path, in file order.
    std::vector<PlWorkspaceItemData> items;
    // True once the whole file was read.
    bool itemsRead = false;
    // Why it was refused, and for a list cut short, how many records it
    // lists and how many whole ones it holds.
    PlwReadError error = PlwReadError::None;
    uint64_t listedItems = 0;
    uint64_t wholeItems = 0;
};

// Reads a whole workspace, which must be whole: false, with the reason, for
// a file that is not a workspace (see plwDecodeHeader), that ends before the
// header, the pane records, the item count or the records the count lists,
// or that holds more than they. Nothing is read then (no panes, no items):
// a workspace read in part would be saved in part. Records without a usable
// path are left out.
bool plwReadWorkspace(PlwByteSource& source, PlWorkspaceFileData& data);

} // namespace pellora
