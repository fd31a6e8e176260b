#pragma once
// XpToneCurve: the user's tone curve of one channel (red, green, blue or
// luminance).
//
// The user places control points in the unit square; the curve through them
// is a chain of cubic Bezier segments whose handles are derived from the
// neighbouring points (see RebuildBezier in the source). Renderers do not
// evaluate the curve themselves: they ask for a look-up table of bytes
// (BuildTable8) or of 16-bit values (BuildTable16), computed on demand and
// cached until the curve changes.
//
// Tables are shared, read-only and immutable: a table handed out stays valid
// for as long as its holder keeps the pointer, whatever the curve or other
// threads do afterwards. The curve keeps one table per (width, entry count)
// for its current points, so threads asking for different sizes never
// disturb each other, and threads asking for the same size get the same
// table, built once.
//
// Tables are computed in the calling thread's rounding mode (toward zero on
// every thread of the programs): 32 samples per Bezier segment, straight
// lines between samples, every step rounding toward zero. The straight
// curve's 65,536-entry table therefore holds j at entry j except entries 1 to
// 186, which hold j - 1; its 256-byte table holds i at entry i.
//
// Every operation locks the curve, so worker threads may build tables and
// test IsIdentity while the user-interface thread edits it.
//
// Stored form: Save adds a dictionary "ToneCurve" holding the integer
// "ControlPointCount" and, for each point i, a dictionary "ControlPoint<i>"
// with the reals "X" and "Y". Load is all or nothing (0x8000 and no change).

#include <cstdint>
#include <vector>

#include "base/XpIniElement.h"
#include "base/XpResult.h"
#include "base/XpSerialize.h"
#include "base/XpSharedPtr.h"
#include "base/XpSyncObject.h"

namespace vize_moriva {
struct ToneCurveRecord;
}
using vize_moriva::ToneCurveRecord;

// A read-only look-up table of a tone curve; empty when none could be made.
using XpToneTable8 = XpSharedPtr<const std::vector<uint8_t>>;
using XpToneTable16 = XpSharedPtr<const std::vector<uint16_t>>;

class XpToneCurve : public XpSerialize {
public:
    // Requests for larger tables are refused (an empty table).
    static constexpr int32_t kMaxTableEntries = 1 << 20;
    // Tables kept for the current points; older sizes are let go first.
    static constexpr int32_t kMaxCachedTables = 4;

    // The identity: control points (0, 0) and (1, 1).
    XpToneCurve();
    // Copies the points; the tables are not shared.
    XpToneCurve(const XpToneCurve& other);
    XpToneCurve& operator=(const XpToneCurve& other);
    ~XpToneCurve() override;

    // Copies the control and Bezier points; nothing for itself.
    void Assign(const XpToneCurve& other);

    int32_t ControlPointCount() const;
    // The point at the index; (0, 0) for an index outside the points.
    Point ControlPointAt(int32_t index) const;
    std::vector<Point> GetControlPoints() const;
    // The Bezier chain: 3 * (n - 1) + 1 points for n control points (none
    // below two); segment s runs through points 3s to 3s + 3.
    std::vector<Point> GetBezierPoints() const;

    // Exactly the two control points (0, 0) and (1, 1).
    bool IsIdentity() const;

    // Inserts the point in x order and answers its index. A point whose x
    // equals an existing point's is moved 1% of the way towards the previous
    // point (towards the next one for the first point), so x stays strictly
    // ascending.
    int32_t InsertControlPoint(const Point& point);
    // Replaces a point (the caller keeps x between the neighbours); an index
    // outside the points is ignored.
    void SetControlPoint(int32_t index, const Point& point);
    // Removes a point; an index outside the points is ignored.
    void RemoveControlPoint(int32_t index);
    // The identity.
    void Reset();

    // The index of the nearest control point within a radius of 0.1, the
    // first of equally near ones; -1 when none is that near.
    int32_t FindControlPoint(const Point& point) const;
    // Whether the point lies within 0.1 of the curve.
    bool IsNearCurve(const Point& point) const;

    // The table of `size` bytes: entry i is the curve at i / (size - 1),
    // times 255, truncated and clamped to 0..255. BuildTable16 does the same
    // for `count` 16-bit entries on the scale 65535. Empty for a size below
    // 1 or above kMaxTableEntries, or when memory runs out. A curve with
    // fewer than two points has no table of its own: it answers the table it
    // last built of that size, if any.
    XpToneTable8 BuildTable8(int32_t size) const;
    XpToneTable16 BuildTable16(int32_t count) const;

    // Takes the points of an engine record of kind 2 (coordinates / 511);
    // a record of another kind changes nothing. End points the record does
    // not name are dropped while more than two points remain.
    void SetFromCurveRecord(const ToneCurveRecord& record);

    XpResult Load(XpIniDict& dict) override;
    XpResult Save(XpIniDict& dict) override;

private:
    template <class T>
    struct CachedTable {
        int32_t count = 0;
        uint64_t generation = 0;
        XpSharedPtr<const std::vector<T>> table;
    };

    // Installs new points (under the lock) and derives the Bezier chain.
    void SetPoints(std::vector<Point> points);
    template <class T>
    XpSharedPtr<const std::vector<T>> BuildTable(std::vector<CachedTable<T>>& cache, int32_t count,
                                                 int32_t maxValue) const;

    std::vector<Point> m_points;
    std::vector<Point> m_bezier;
    // Counts changes of the points; a cached table is current while its
    // generation matches.
    uint64_t m_generation = 1;
    mutable std::vector<CachedTable<uint8_t>> m_tables8;
    mutable std::vector<CachedTable<uint16_t>> m_tables16;
    mutable XpCriticalSection m_lock;
};

// Distance from p to the segment a-b; 1000000.0 when the foot of the
// perpendicular from p falls outside the segment or the segment has no
// length.
double xpDistanceToSegment(const XpSerialize::Point& a, const XpSerialize::Point& b, const XpSerialize::Point& p);
