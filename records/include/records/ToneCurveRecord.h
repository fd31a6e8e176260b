#pragma once
// ToneCurveRecord: the engine's stored form of one tone curve.
//
// A plain 60-byte record copied as a whole: the channel, the kind (2 for a
// list of points, the only kind the engine builds or reads), the number of
// valid points and up to ten points on the scale 0 to 511 (511 is 1.0) in
// ascending input, followed by the range: the first point (x, y) and the
// last point (x, y). RAW files store the points and the range per version;
// the channel and the kind are rebuilt by the reader.

#include <cstdint>
#include <type_traits>

namespace vize_moriva {

struct ToneCurvePoint {
    int16_t x = 0;  // input, 0..511
    int16_t y = 0;  // output, 0..511
};

struct ToneCurveRecord {
    static constexpr int32_t kPointList = 2;   // curveType of a point list
    static constexpr int32_t kMaxPoints = 10;
    static constexpr int16_t kScale = 511;     // the coordinate of 1.0

    // A fresh record: no channel, no kind, no points, range (0, 0)-(511, 511).
    ToneCurveRecord() = default;

    // The points a reader may use: pointCount clamped to 0..kMaxPoints, so
    // that a record filled from a file never leads past its ten points.
    int32_t usablePointCount() const
    {
        return pointCount < 0 ? 0 : (pointCount > kMaxPoints ? kMaxPoints : pointCount);
    }

    int32_t id = -1;          // channel: 0 master (luminance), 1 red, 2 green, 3 blue
    int32_t curveType = -1;   // 2: a list of points
    int32_t pointCount = 0;   // valid entries of points
    ToneCurvePoint points[kMaxPoints] = {};
    int16_t range[4] = {0, 0, kScale, kScale};  // first x, first y, last x, last y
};

static_assert(sizeof(ToneCurveRecord) == 60, "the record is stored and copied as 60 bytes");
static_assert(std::is_trivially_copyable_v<ToneCurveRecord>);

} // namespace vize_moriva

using vize_moriva::ToneCurvePoint;
using vize_moriva::ToneCurveRecord;
