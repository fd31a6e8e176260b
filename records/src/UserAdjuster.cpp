/*
 * Gives a fixed set of integer settings one shared treatment through a table of member pointers,
 * so that copying, comparing and access by number don't name each field. The position in that
 * table is the index callers pass to read or write a setting, and the comparison also relies on
 * its order. The text dump walks a second table, which pairs each field with its printed label and
 * has an order of its own.
 */
#include "records/UserAdjuster.h"

#include <cstdio>

namespace vize_moriva {

// The order matters: the four grey-point coordinates must stay last, at indices 22 to 25, because
// equals() splits the table there. Moving an entry also changes what value() and setValue() reach
// under a given index.
int32_t UserAdjuster::* const UserAdjuster::kFields[kFieldCount] = {
    &UserAdjuster::userSelectColorMode, &UserAdjuster::userEffectMode,
    &UserAdjuster::userWhiteBalanceMode, &UserAdjuster::userColorTemp,
    &UserAdjuster::userTempAdjust,      &UserAdjuster::userColorRendering,
    &UserAdjuster::userExposure,        &UserAdjuster::userSaturation,
    &UserAdjuster::userContrast,        &UserAdjuster::userHue,
    &UserAdjuster::userApComGain,       &UserAdjuster::userOvershoot,
    &UserAdjuster::userUndershoot,      &UserAdjuster::userThreshold,
    &UserAdjuster::userEnableNR,        &UserAdjuster::userNRAmout,
    &UserAdjuster::userNREdge,          &UserAdjuster::userNRChroma,
    &UserAdjuster::userEnableKLV,       &UserAdjuster::userKLVShadow,
    &UserAdjuster::userKLVHilite,       &UserAdjuster::userFlagHueTurnBlock,
    &UserAdjuster::userGrayPointX0,     &UserAdjuster::userGrayPointY0,
    &UserAdjuster::userGrayPointX1,     &UserAdjuster::userGrayPointY1,
};

namespace {

// Fields compared whatever the white-balance mode: 1 to 22.
constexpr int32_t kAlwaysCompared = 22;

struct DumpLine {
    const char* name;
    int32_t UserAdjuster::* field;
};

// The dump lists the chroma noise reduction before the edge preservation.
constexpr DumpLine kDumpLines[UserAdjuster::kFieldCount] = {
    {"userSelectColorMode", &UserAdjuster::userSelectColorMode},
    {"userEffectMode", &UserAdjuster::userEffectMode},
    {"userWhiteBalanceMode", &UserAdjuster::userWhiteBalanceMode},
    {"userColorTemp", &UserAdjuster::userColorTemp},
    {"userTempAdjust", &UserAdjuster::userTempAdjust},
    {"userColorRendering", &UserAdjuster::userColorRendering},
    {"userExposure", &UserAdjuster::userExposure},
    {"userSaturation", &UserAdjuster::userSaturation},
    {"userContrast", &UserAdjuster::userContrast},
    {"userHue", &UserAdjuster::userHue},
    {"userApComGain", &UserAdjuster::userApComGain},
    {"userOvershoot", &UserAdjuster::userOvershoot},
    {"userUndershoot", &UserAdjuster::userUndershoot},
    {"userThreshold", &UserAdjuster::userThreshold},
    {"userEnableNR", &UserAdjuster::userEnableNR},
    {"userNRAmout", &UserAdjuster::userNRAmout},
    {"userNRChroma", &UserAdjuster::userNRChroma},
    {"userNREdge", &UserAdjuster::userNREdge},
    {"userEnableKLV", &UserAdjuster::userEnableKLV},
    {"userKLVShadow", &UserAdjuster::userKLVShadow},
    {"userKLVHilite", &UserAdjuster::userKLVHilite},
    {"userFlagHueTurnBlock", &UserAdjuster::userFlagHueTurnBlock},
    {"userGrayPointX0", &UserAdjuster::userGrayPointX0},
    {"userGrayPointY0", &UserAdjuster::userGrayPointY0},
    {"userGrayPointX1", &UserAdjuster::userGrayPointX1},
    {"userGrayPointY1", &UserAdjuster::userGrayPointY1},
};

} // namespace

UserAdjuster::~UserAdjuster() = default;

UserAdjuster& UserAdjuster::assign(const UserAdjuster* other)
{
    // A null source leaves the object as it was.
    if (other && other != this) {
        for (auto field : kFields)
            this->*field = other->*field;
    }
    return *this;
}

bool UserAdjuster::equals(const UserAdjuster& other) const
{
    for (int32_t i = 0; i < kAlwaysCompared; ++i) {
        if (this->*kFields[i] != other.*kFields[i])
            return false;
    }
    // The loop above has already found the two modes equal. Outside grey-point mode the
    // coordinates are ignored, so two objects can compare equal and still differ in indices 22 to
    // 25.
    if (userWhiteBalanceMode != kWhiteBalanceGrayPoint || other.userWhiteBalanceMode != kWhiteBalanceGrayPoint)
        return true;
    for (int32_t i = kAlwaysCompared; i < kFieldCount; ++i) {
        if (this->*kFields[i] != other.*kFields[i])
            return false;
    }
    return true;
}

int32_t UserAdjuster::value(int32_t index) const
{
    // An index outside 0 to 25 reads as 0, which a caller can't tell from a stored 0.
    if (index < 0 || index >= kFieldCount)
        return 0;
    return this->*kFields[index];
}

void UserAdjuster::setValue(int32_t index, int32_t v)
{
    // Only the index is checked; v is stored as given, whatever the field.
    if (index < 0 || index >= kFieldCount)
        return;
    this->*kFields[index] = v;
}

std::string UserAdjuster::dumpText() const
{
    std::string text = "---------- User Adjuster ----------\n";
    // The longest labels have 20 characters, so a line needs at most 20 + 3 + 11 + 1 characters
    // and the terminator, 36 bytes in all.
    char line[64];
    for (const DumpLine& d : kDumpLines) {
        std::snprintf(line, sizeof line, "%20s : %d\n", d.name, static_cast<int>(this->*d.field));
        text += line;
    }
    text += "------- End of User Adjuster -------\n";
    return text;
}

void UserAdjuster::dump() const
{
    // The text already ends in a newline, and fputs adds none.
    std::fputs(dumpText().c_str(), stdout);
}

} // namespace vize_moriva
