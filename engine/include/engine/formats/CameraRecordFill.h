#pragma once
// Turns the camera data of a QMT or QM2 file into the processing values of
// a camera processing record.
//
// The QMT and QM2 handlers build each record in two steps: they fill the
// record's camera parameter set with the file's camera data (the AsicGam
// table and the CameraParameterBlock, QmtCameraData.h and Qm2CameraTags.h),
// then call applyCameraData and, second, setDefaultKlvValues. The VZK
// handler fills its records from the file's own tags instead.
//
// applyCameraData reads the set linked into the record (its parameterBlock
// P[k], its asicGam and its gains, mixing and sector coefficients and
// white-balance triples) and writes only the record: black levels, level
// scale and gains, the demosaic and sharpening values of the record's
// model, the colour matrix and luma weights, the two 512-entry curves, the
// hue-and-saturation blocks and weights, the hue-region values, the mode
// registers, the preset gains, and fixed rendering and noise-reduction
// values. A 16-bit value of the record takes the low 16 bits of a field,
// and a multiplication of it by a power of two is a shift on 16 bits.
// setDefaultKlvValues installs the KLV gains, ten control points on the
// identity line and the first 48 entries of the KLV block table.
//
// Plain functions, run by the parsing thread.

#include "engine/core/CameraProcessingRecord.h"

namespace vize_moriva {

// Nothing when the record has no parameter set, or the set has no block;
// without an AsicGam table the curves are left as they are.
void applyCameraData(CameraProcessingRecord& record);

void setDefaultKlvValues(CameraProcessingRecord& record);

} // namespace vize_moriva
