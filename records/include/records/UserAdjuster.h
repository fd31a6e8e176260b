#pragma once
// UserAdjuster: the engine's form of one set of development settings.
//
// It holds what the user sets in the development palettes, the as-shot
// values a RAW file carries and the values stored with each version of a
// file: 26 signed 32-bit values in a fixed order, with no ranges enforced
// here. The development parameters of the framework hold one each and
// convert to and from it; the renderer copies one into every request.
//
//   #  field                  default  meaning
//   1  userSelectColorMode       0     colour mode 0..17
//   2  userEffectMode            0     special effect
//   3  userWhiteBalanceMode      0     3 = white balance from the grey point
//   4  userColorTemp          6000     colour temperature in kelvin
//   5  userTempAdjust            0     fine adjustment in kelvin
//   6  userColorRendering        0
//   7  userExposure              0     300 per exposure value
//   8  userSaturation            0
//   9  userContrast              0
//  10  userHue                   0
//  11  userApComGain             0     sharpening gain
//  12  userOvershoot             0
//  13  userUndershoot            0
//  14  userThreshold             0
//  15  userEnableNR              0     non-zero: noise reduction runs
//  16  userNRAmout               0     noise-reduction amount
//  17  userNREdge                0
//  18  userNRChroma              0
//  19  userEnableKLV             0     non-zero: the KLV stage runs
//  20  userKLVShadow             0
//  21  userKLVHilite             0
//  22  userFlagHueTurnBlock      1
//  23  userGrayPointX0           0     grey point (white-balance mode 3 only)
//  24  userGrayPointY0           0
//  25  userGrayPointX1           0
//  26  userGrayPointY1           0
//
// The record is copied field by field (value / setValue reach the fields by
// their 0-based position in this table); never copy its bytes.
//
// It lives below the image libraries and the engine because both hold it:
// the development parameters of the image library store one, the engine
// develops from one.

#include <cstdint>
#include <string>

namespace vize_moriva {

class UserAdjuster {
public:
    static constexpr int32_t kFieldCount = 26;
    static constexpr int32_t kDefaultColorTemp = 6000;
    static constexpr int32_t kWhiteBalanceGrayPoint = 3;

    // All fields at their defaults.
    UserAdjuster() = default;
    // Defaults, then every field of other.
    UserAdjuster(const UserAdjuster& other) = default;
    UserAdjuster& operator=(const UserAdjuster& other) = default;
    virtual ~UserAdjuster();

    // Nothing for a null other; otherwise defaults, then every field of
    // other. Answers the record itself.
    UserAdjuster& assign(const UserAdjuster* other);

    // Fields 1 to 22 equal and, when both records take the white balance
    // from the grey point, the grey point too.
    bool equals(const UserAdjuster& other) const;
    bool differs(const UserAdjuster& other) const { return !equals(other); }

    // Field by 0-based position; an index outside 0..25 reads 0 and writes
    // nothing.
    int32_t value(int32_t index) const;
    void setValue(int32_t index, int32_t v);

    // Writes the record to standard output, one "name : value" line a field.
    virtual void dump() const;
    // The text dump writes.
    std::string dumpText() const;

    int32_t userSelectColorMode = 0;
    int32_t userEffectMode = 0;
    int32_t userWhiteBalanceMode = 0;
    int32_t userColorTemp = kDefaultColorTemp;
    int32_t userTempAdjust = 0;
    int32_t userColorRendering = 0;
    int32_t userExposure = 0;
    int32_t userSaturation = 0;
    int32_t userContrast = 0;
    int32_t userHue = 0;
    int32_t userApComGain = 0;
    int32_t userOvershoot = 0;
    int32_t userUndershoot = 0;
    int32_t userThreshold = 0;
    int32_t userEnableNR = 0;
    int32_t userNRAmout = 0;
    int32_t userNREdge = 0;
    int32_t userNRChroma = 0;
    int32_t userEnableKLV = 0;
    int32_t userKLVShadow = 0;
    int32_t userKLVHilite = 0;
    int32_t userFlagHueTurnBlock = 1;
    int32_t userGrayPointX0 = 0;
    int32_t userGrayPointY0 = 0;
    int32_t userGrayPointX1 = 0;
    int32_t userGrayPointY1 = 0;

    // The fields in record order.
    static int32_t UserAdjuster::* const kFields[kFieldCount];
};

} // namespace vize_moriva

// The image library and the framework name the record without the engine's
// namespace.
using vize_moriva::UserAdjuster;
