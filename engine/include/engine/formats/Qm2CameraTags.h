#pragma once
// The camera's processing data in the QM2 form, both ways.
//
// The unscrambled private block of a QM2 file (and the embedded block of
// the VZK files the engine writes) holds the camera's processing registers
// as TIFF tags of 16-bit values in two kinds of directory: one camera IFD
// (tags 0x7300 to 0x7466) for the whole file and one mode IFD (tags 0x7600
// to 0x7755) per colour mode. The readers here turn them into the first
// pair of a CameraParameterSet: the AsicGam tone table and the
// CameraParameterBlock, whose fields are written P[k] and of which they
// fill even positions from P[30] to P[566]. The encoders do the reverse
// for the writers, which store a block read from a QMT file in the tags of
// a camera IFD and a mode IFD: whatever an encoder writes into a tag, the
// reader of that tag takes back.
//
// Reading an element k of a 16-bit tag (readShortElement): an absent tag,
// a count of 0 and an element beyond the tag's count read 0; a single
// value is every element; two values stand in the value field in file
// order; longer arrays lie at the value's offset. Each reader row then
// takes the element as signed 16-bit, as its low byte sign-extended, or,
// for 0x768E and 0x76C9, the bit 0 of each element packed into one value
// (element 0 the most significant).
//
// A directory of a block copied out of the file is read through a stream
// whose base is the block's file offset (TiffStream::setMemory). A null
// directory is one without tags. Nothing here fails: missing data gives
// the values said above. Encoders report false only when a value could
// not be written into the stream (a writer then answers 7).
//
// Plain functions, used by the parsing or writing thread alone.

#include <cstdint>

#include "engine/core/CameraParameterSet.h"

namespace vize_moriva {

class TiffEntry;
class TiffIfd;

// Element k of a 16-bit tag by the rule above, 0 to 65535 (an element whose
// bytes lie outside the stream reads 65535).
int32_t readShortElement(const TiffIfd* ifd, int32_t tag, int32_t k);
// The same of an entry already looked up (null: absent), for the readers
// that take many elements of one tag.
int32_t readShortElement(const TiffEntry* entry, int32_t k);

// Element k by the same rule, kept to its low `width` (1 to 16) bits and,
// when isSigned, sign-extended from the top one of them.
int16_t readSignedBits(const TiffIfd* ifd, int32_t tag, int32_t k, int32_t width, bool isSigned);

// The AsicGam table of a mode IFD: the camera's curves from 0x7630 to
// 0x7632 (96 values each) and its tone points from 0x7633 (80 values),
// every other value fixed. A curve or tone value the tag does not hold
// (the tag absent, or shorter) reads 0xFFFF.
void fillAsicGamTable(AsicGam* table, const TiffIfd* modeIfd);

// The camera IFD's fields of the block: P[30] = 2, P[32] to P[36] = 0, the
// camera tags, then P[212] = P[214] = 0.
void readCameraBlockFromCameraIfd(CameraParameterBlock* block, const TiffIfd* cameraIfd);

// The mode IFD's fields of the block (after the camera's: P[396], P[502]
// and P[530] are the mode's). Unless the mode is the one the picture was
// taken in (isFileMode), the hue blocks P[62] to P[76] become the mixed
// coefficients of the mode and the camera.
void readCameraBlockFromModeIfd(CameraParameterBlock* block, const TiffIfd* modeIfd, bool isFileMode,
                                const TiffIfd* cameraIfd);

// Everything one colour mode of the QM2 form gives its set: the camera's
// gains and mixing coefficients (model 2 keeps its own in 0x7302, 0x7304
// and 0x7306), the mode's sector coefficients (0x7609 to 0x760D, one row
// each), and both pairs of tables read as above (the base pair as for a
// mode the picture was not taken in). The set's identity, effect, white
// balance and flags are left to the caller.
void readQm2FormParameterSet(CameraParameterSet* set, const TiffIfd* cameraIfd, const TiffIfd* modeIfd,
                             bool isFileMode, int32_t modelCode);

// The camera's latest settings on top of a set copied from the picture's
// colour mode: the fixed values of the AsicGam table with the camera's 80
// latest tone points (0x7320) as the start of data set 3, and the
// registers 0x7321 to 0x7323 in P[396], P[502] and P[530].
void readLatestToneData(CameraParameterSet* set, const TiffIfd* cameraIfd);

// Hue block k (0 to 7) of a mode the camera did not shoot in: the mode's
// weights of 0x7609 to 0x760D (unsigned bytes for k < 4, signed from 4 on)
// applied to the camera's coefficients 0x7307.
int32_t mixedCoefficient(const TiffIfd* cameraIfd, int32_t k, const TiffIfd* modeIfd);

// The effect code of a colour-mode record, from the camera IFD and the
// set's block as the readers filled it: when the camera's hue blocks 4 to
// 7 (0x7308) are all 0, the block's P[70] to P[76] become 111, 48, 67, 65
// and the code is 3 (4 when 0x7465 and 0x7466 are both 0); otherwise 5
// when P[194] is 1, 6 when P[196] is 1, else 2.
int32_t qm2EffectCode(const TiffIfd* cameraIfd, CameraParameterBlock* block);

// Stores the low 16 bits of `value` as element `index` of the tag, the way
// every encoder does: a single value takes it in its value field whatever
// the index (the last one written stays), a pair takes it in its first
// (index 0) or second slot, both in memory only, so the caller writes the
// directory afterwards; a longer array gets it written at its offset. 0
// when written; −1, with nothing changed, when the tag is absent, its
// count is 0 or the index lies beyond a longer array; 7 when the stream
// refused the write.
int32_t setShortElement(int32_t tag, int32_t value, int32_t index, TiffIfd* ifd);

// The camera IFD's 92 elements from the block's fields.
bool writeCameraBlockToCameraIfd(const CameraParameterBlock* block, TiffIfd* cameraIfd);
// The mode IFD's elements from the block's fields (also 0x7605 and 0x7606
// from P[212] and P[214], which the reader leaves alone).
bool writeCameraBlockToModeIfd(TiffIfd* modeIfd, const CameraParameterBlock* block);
// The camera's curves and tone points of the table into 0x7630 to 0x7633.
bool writeAsicGamToModeIfd(const AsicGam* table, TiffIfd* modeIfd);

} // namespace vize_moriva
