#pragma once
// The fixed layout in which a .QM2 file is written back.
//
// Before new development settings go into a .QM2 file, the file is copied
// into one layout shared by every rewritten file: the metadata (header,
// IFD0, IFD1, the EXIF and maker-note IFDs and their values) in front, the
// two JPEG previews at fixed offsets in fixed reserved room, the private
// data and the raw SubIFD at fixed offsets, and the raw samples right
// behind a header area of kQm2HeaderBytes. The QM2 handler's writer then
// fills the private data in place (FormatHandlerQM2::write).
//
//   offset       room        content
//   0            103,872     metadata, as taken from the source
//   103,872      65,536      small preview (IFD1's JPEG), zero-padded
//   169,408      1,994,752   large preview (IFD0's JPEG), zero-padded
//   2,164,160    117,920     private data (IFD0 0xC634)
//   2,282,080    304         raw SubIFD and its values (IFD0 0x14A)
//   2,282,384    strip size  raw samples
//
// When the large preview lies between IFD0 and the EXIF IFD, it is cut out
// of the metadata and everything behind it moves up; the offsets of the
// moved directories' values are corrected by the same amount.
//
// The room is fixed, so every limit is checked before a byte of the output
// is written: a source whose metadata reaches the small preview's room, a
// preview longer than its room, a SubIFD whose data exceeds 304 bytes or
// that holds more entries than the writer can extend, metadata beyond the
// header area's length, or anything lying outside the source or the output
// is refused. A source shorter than the header area is read whole. Pure
// functions; any thread.

#include <cstdint>

namespace vize_moriva {

inline constexpr int32_t kQm2HeaderBytes = 2282384;
inline constexpr int32_t kQm2SmallPreviewOffset = 103872;
inline constexpr int32_t kQm2SmallPreviewRoom = 65536;
inline constexpr int32_t kQm2LargePreviewOffset = 169408;
inline constexpr int32_t kQm2LargePreviewRoom = 1994752;
inline constexpr int32_t kQm2PrivateDataOffset = 2164160;
inline constexpr int32_t kQm2SubIfdOffset = 2282080;
inline constexpr int32_t kQm2SubIfdRoom = kQm2HeaderBytes - kQm2SubIfdOffset;  // 304

// The writer places the resolutions and the block tone curve behind the
// SubIFD's entry table, with room for two more entries: 12n + 62 bytes for
// n entries must fit the SubIFD's room.
inline constexpr int32_t kQm2MaxSubIfdEntries = (kQm2SubIfdRoom - 62) / 12;  // 20

// Copies `size` bytes of the .QM2 file `source` into `output` (`outputSize`
// bytes) in the fixed layout; the source is not changed. 0, or 7
// (kEngineWriteFailed) with nothing written when a directory does not read
// or the source does not fit the layout.
int32_t layOutQm2(const uint8_t* source, int32_t size, uint8_t* output, int32_t outputSize);

} // namespace vize_moriva
