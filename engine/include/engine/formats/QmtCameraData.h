#pragma once
// The camera's processing data in the QMT form, read into the engine's.
//
// A QMT file keeps the camera data of a colour mode in a private IFD as
// byte arrays: an image of the camera's processing registers in tag 3 and
// four tone tables in tags 32, 34, 36 and 38 (pairs of bytes, high byte
// first: 96 pairs in each of the first three, 80 in the last). The two
// readers here turn them into the first pair of a CameraParameterSet, the
// AsicGam tone table and the CameraParameterBlock (fields P[k]); the QMT
// writer stores the block in the QM2 form (Qm2CameraTags.h).
//
// Register bytes and table pairs are read at the tag's offset. A byte the
// file does not hold (the tag absent, shorter than the byte's place, or
// the data outside the stream) reads 0xFF, so that every value built from
// it takes its all-ones value (a signed byte reads −1).
//
// Plain functions, used by the parsing thread alone.

#include "engine/core/CameraParameterSet.h"

namespace vize_moriva {

class TiffIfd;

// The table: the three curves from tags 32, 34 and 36 (12 bits of each
// pair; 4095 without the tag), the tone points from tag 38 (16 bits;
// 65535 without it), every other value fixed.
void fillAsicGamFromQmt(AsicGam* table, const TiffIfd* ifd);

// The block from the register image of tag 3: every even field from P[30]
// to P[566], nothing else.
void readCameraBlockFromQmt(CameraParameterBlock* block, const TiffIfd* ifd);

} // namespace vize_moriva
