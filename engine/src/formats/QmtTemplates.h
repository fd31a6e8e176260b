#pragma once
// The two templates the QMT writer builds a .VZK file from: template A for
// the model 0 (3,360 x 2,460 sensor, Model "QRX-B512"), template B for the
// models 1 and 2 (3,168 x 2,324, Model "QRX-T6").
//
// A template is the header area of the written file, byte for byte, in two
// parts (little-endian, "II"); everything between and around them is zero:
//   header part, at 0       the TIFF header, IFD0 (15 entries), the EXIF
//                           IFD (25), the maker note (20; 0x2002 the
//                           rating, 0; 0xB000 = 3, 0, 0,
//                           192: format version 3), the interoperability
//                           IFD and IFD1, each followed by its values;
//                           the previews' places are reserved but empty
//                           (IFD1's at 103,872, 65,536 bytes; IFD0's at
//                           169,408, 1,994,752 bytes);
//   block part, at 2,164,160  the private IFD (9 entries), the private
//                           block of 92,416 bytes from 2,164,416,
//                           scrambled with the template's seed (0x7221),
//                           the table of 0x7250 (5,120 zero values), room
//                           for the version IFD at 2,267,072 and the raw
//                           SubIFD (21 entries) at 2,282,080, which ends
//                           the header area at 2,282,384.
// The private block holds at its start the place of the camera IFD of the
// VZK form (136 entries, written by the writer), at 2,244,544 the camera
// IFD of the QM2 form with every tag its encoders write, and behind it the
// one mode IFD that the QM2 camera IFD's 0x74C0 names, with room for a
// colour-mode name of 15 characters.
//
// The Make and Model texts of IFD0 and IFD1 are the template's own
// ("VIZE" and the model above) or, for a written file, the source's
// (qmtHeaderPart), whole up to kQmtMaxCameraTextBytes bytes each: the four
// texts and the rest of the metadata must stay in front of the small
// preview's place, and a longer text is cut to that length.
//
// The templates are built once, on first use, and read-only afterwards.

#include <cstdint>
#include <vector>

namespace vize_moriva {

struct QmtTemplate {
    static constexpr int32_t kSmallPreviewAt = 103872;
    static constexpr int32_t kBlockPartAt = 2164160;
    static constexpr int32_t kBlockPartBytes = 118224;
    static constexpr int32_t kPrivateBlockAt = 2164416;
    static constexpr int32_t kPrivateBlockBytes = 92416;
    static constexpr int32_t kCameraIfdAt = 2244544;
    static constexpr int32_t kVersionIfdAt = 2267072;
    static constexpr int32_t kSubIfdAt = 2282080;
    static constexpr int32_t kHeaderAreaBytes = 2282384;

    std::vector<uint8_t> header;  // placed at 0
    std::vector<uint8_t> block;   // placed at kBlockPartAt
};

// The longest Make or Model text, without its end, a written file holds.
inline constexpr int32_t kQmtMaxCameraTextBytes = 16383;

// Template A for the model 0, template B for every other model.
const QmtTemplate& qmtTemplate(int32_t modelCode);
// The header part of that template with the camera's own Make and Model
// texts (the template's where one is null or empty).
std::vector<uint8_t> qmtHeaderPart(int32_t modelCode, const char* make, const char* model);

} // namespace vize_moriva
