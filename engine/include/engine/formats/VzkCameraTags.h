#pragma once
// The camera's processing data in the VZK form, both ways.
//
// .VZK files, and every file the engine writes, keep a camera processing
// record ready-made: each field of the record (black levels, gains, the
// demosaic values, matrices, the two 512-entry curves, hue and saturation
// blocks, preset gains, rendering registers, noise-reduction and KLV
// values) is one TIFF tag of the private block, 0x7310 to 0x7315 and 0x7800
// to 0x78EB. One camera IFD (136 entries) serves the whole file and names
// the file's colour mode (0x7770), its parameter (0x7771), the offsets of
// the mode IFDs (0x74C0), the valid sensor area (0x74C3) and the effect
// (0x74C4); one mode IFD (93 entries) per colour mode repeats the fields
// that differ between modes, under the mode's name.
//
// Reading: a single value is element 0 of its tag by the tag's type, an
// array is read element by element (the value field when it fits, else
// at the offset, which is a file offset); an absent tag, and an element
// beyond the tag's count, read −1. 16-bit fields take the low 16 bits
// (so an absent level scale is 65535), the noise-reduction values the
// whole number, and the noise-reduction and KLV switches 1 for anything
// but 0 (absent: on). The KLV block table takes as many values as the
// columns x rows of 0x78E8 say, the columns at most 40, the rows at most
// 30.
//
// Writing: the writers append the entries in their fixed order to a new
// directory and write the data at fixed places behind it, so that files
// the engine writes always look alike (X is the directory's file offset,
// L the length of the colour-mode name):
//   camera IFD  room for 140 entries (1686 bytes), the name at X + 1686,
//               the data from E = X + 1686 + L + 1 (0x78E2 at E + 12210);
//               the mode IFDs at X + 21296 (one) or X + 17416 + 3880 i;
//   mode IFD    room for 96 entries (1158 bytes), the name at Y + 1158,
//               the data from Y + 1158 + L + 1.
// Single values stand in the value field the standard TIFF way, and so do
// pairs of 16-bit values. The caller writes the directory afterwards
// (TiffIfd::write). Whatever a writer stores in a tag, the reader of that
// tag takes back.
//
// Plain functions, used by the parsing or writing thread alone.

#include <cstdint>

#include "engine/core/CameraProcessingRecord.h"

namespace vize_moriva {

class TiffIfd;

// Entries of the two directories as written, and their room.
inline constexpr int32_t kVzkCameraIfdEntries = 136;
inline constexpr int32_t kVzkModeIfdEntries = 93;
inline constexpr int32_t kVzkCameraIfdRoom = 2 + 140 * 12 + 4;  // 1686
inline constexpr int32_t kVzkModeIfdRoom = 2 + 96 * 12 + 4;     // 1158
// Where the mode IFDs lie behind the camera IFD, and how many its 0x74C0
// can list.
inline constexpr int32_t kVzkSingleModeIfdAt = 21296;
inline constexpr int32_t kVzkFirstModeIfdAt = 17416;
inline constexpr int32_t kVzkModeIfdStep = 3880;
inline constexpr int32_t kVzkMaxModeIfds = 14;

// The camera IFD's fields of the record (every field but the colour mode,
// its parameter and the effect, which the parse takes itself), and the
// valid sensor area of 0x74C3 (left, top, right, bottom) into `validArea`
// when it is not null.
void readVzkCameraData(CameraProcessingRecord* record, const TiffIfd* cameraIfd, int32_t validArea[4]);

// The fields a mode IFD carries, over what readVzkCameraData filled.
void readVzkModeData(CameraProcessingRecord* record, const TiffIfd* modeIfd);

// Adds the camera IFD's 136 entries with the record's values to `target`,
// an empty directory (TiffIfd::create) in a writable stream, and writes
// their data. The name is that of the record's colour mode; 0x74C0 lists as
// many mode IFDs as the source camera IFD's 0x74C0 (at most 14) at their
// fixed places, and 0x74C3 copies the source's valid area. false, with
// nothing written, when the source lists more than 14 mode IFDs or the data
// does not fit into the stream.
bool writeVzkCameraData(TiffIfd* target, const TiffIfd* sourceCameraIfd, const CameraProcessingRecord* record);

// The same for a mode IFD's 93 entries; the name and the parameter (0x7770,
// 0x7771) are those of the source mode IFD.
bool writeVzkModeData(TiffIfd* target, const TiffIfd* sourceModeIfd, const CameraProcessingRecord* record);

} // namespace vize_moriva
