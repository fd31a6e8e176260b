#pragma once
// The development settings a QM2 or VZK file keeps with its picture, in a
// TIFF directory of their own, the version IFD (the private IFD's tag
// 0x7240): the 26 values of a UserAdjuster, four tone curves and the
// tone-curve flag. The format handlers write them with every file they
// produce and read them back when they parse one.
//
// Two forms share the tag numbers 0x8000 onwards:
//   current  each value as the settings hold it (LONG, SLONG or SHORT;
//            a 16-bit value is the low 16 bits of the setting, read back
//            sign-extended); written by writeVersionSettings for all three
//            formats, read by the VZK parse;
//   older    the camera's QM2 form: colour mode, effect and white balance
//            as they are, the temperature as kelvin − 6000 (0x8003), the
//            other sliders scaled (0x8004 to 0x800E); read by the QM2 parse.
// Tone curve i (0 to 3) is SHORT 0x9000 + i, its points as input, output
// pairs on the scale 0 to 511, and SHORT 4 0x9004 + i, its range; 0x9008
// LONG is the tone-curve flag. Both forms keep the curves alike, always
// behind an offset, even a single point that would fit the value field
// (files written so are read that way).
//
// Layout as written: the directory keeps room for 40 entries (2 + 40 × 12
// + 4 bytes), so its out-of-line data starts 486 bytes behind it: the four
// grey-point values (0x8021), then from 494 on, curve by curve, its 2n
// point values followed by its four range values.
//
// This is not the versions tree below the private tag 0x7241, which lays
// out its curves differently.
//
// Plain functions, used by the parsing or writing thread alone.

#include <cstdint>

#include "records/ToneCurveRecord.h"
#include "records/UserAdjuster.h"

namespace vize_moriva {

class TiffIfd;

enum class VersionSettingsForm { Current, Older };

// The room of the version IFD: entries, and the distance of its data.
inline constexpr int32_t kVersionIfdEntryRoom = 40;
inline constexpr int32_t kVersionIfdDataOffset = 2 + 12 * kVersionIfdEntryRoom + 4;  // 486

// Adds or updates the entries of the current form in the IFD's entry list
// (single values in their value fields, the standard TIFF way) and writes
// their out-of-line values into the IFD's stream; the caller writes the
// directory itself afterwards (TiffIfd::write). A null curve is written as
// the identity curve; a curve's points beyond ten are not written. false,
// with nothing changed, when the settings are null, when the directory
// would then hold more than 40 entries, or when the data does not fit into
// the stream (a writer answers 7).
bool writeVersionSettings(TiffIfd* versionIfd, const UserAdjuster* settings,
                          const ToneCurveRecord* const curves[4], int32_t toneCurveFlag);

// The bytes from the directory's offset to the end of the data that
// writeVersionSettings writes for these curves (null curves: identity).
int32_t versionSettingsBytes(const ToneCurveRecord* const curves[4]);

// Reads a version IFD that holds at least one entry: the fields of the
// form into `settings` (in the older form the grey point, the noise-
// reduction and KLV switches and values other than the amount, and the
// hue-turn flag keep what they were), the four curves, and the flag
// (0x9008; −1 when absent). A value that is absent reads as −1 and is
// converted like any other, except the colour mode: 0 (current form)
// reads as 1, and an absent or impossible colour mode (outside 0 to 17)
// answers 4, since no colour mode could develop the picture. 0 otherwise.
// Null curves or flag are skipped.
int32_t readVersionSettings(const TiffIfd& versionIfd, VersionSettingsForm form, UserAdjuster* settings,
                            ToneCurveRecord* const curves[4], int32_t* toneCurveFlag);

// Curve i (0 to 3) of the version IFD as a fresh record (no channel): a
// point list of at most ten points (the rest of a longer tag is not read),
// the identity curve (0, 0)-(511, 511) when the tag is absent; the range
// (0, 0, 511, 511) when its tag is absent.
void readVersionToneCurve(const TiffIfd& versionIfd, int32_t i, ToneCurveRecord* curve);

// The identity curve: a point list (0, 0), (511, 511), range 0, 0, 511,
// 511; the channel is left as it is.
void setIdentityToneCurve(ToneCurveRecord* curve);

// The older form's colour rendering (0x8005) as the setting −100 to 100.
int32_t colorRenderingFromTag(int32_t value);

} // namespace vize_moriva
