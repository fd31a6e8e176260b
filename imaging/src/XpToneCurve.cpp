#include "imaging/XpToneCurve.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "base/XpString.h"
#include "records/ToneCurveRecord.h"

namespace {

using Point = XpSerialize::Point;

// Hit radius of FindControlPoint, squared: the double just above 0.01.
constexpr double kHitRadius2 = 0.010000000000000002;
// Samples per Bezier segment when a table is built.
constexpr int32_t kSamplesPerSegment = 32;
constexpr double kSampleStep = 0.03125;
constexpr double kFarAway = 1000000.0;

std::vector<Point> IdentityPoints()
{
    return {{0.0, 0.0}, {1.0, 1.0}};
}

double Length(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

// The Bezier chain through the control points: each inner point gets two
// handles along the tangent that joins its neighbours, a third of the way to
// each, shortened so that no handle reaches past its neighbour in x.
std::vector<Point> RebuildBezier(const std::vector<Point>& points)
{
    std::vector<Point> bezier;
    const size_t n = points.size();
    if (n < 2)
        return bezier;
    bezier.reserve(3 * (n - 1) + 1);
    bezier.push_back(points[0]);
    bezier.push_back(points[0]);
    for (size_t k = 1; k + 1 < n; ++k) {
        const Point& p = points[k];
        const double dpx = points[k - 1].x - p.x, dpy = points[k - 1].y - p.y;
        const double dnx = points[k + 1].x - p.x, dny = points[k + 1].y - p.y;
        const double lp = Length(dpx, dpy);
        const double ln = Length(dnx, dny);
        Point a{0.0, 0.0};
        Point b{0.0, 0.0};
        // A point that coincides with a neighbour has no tangent: its
        // handles stay on the point.
        if (lp > 0.0 && ln > 0.0) {
            const double mx = dnx * (lp / ln) - dpx * (ln / lp);
            const double my = dny * (lp / ln) - dpy * (ln / lp);
            const double lm = Length(mx, my);
            if (lm > 0.0) {
                const double tx = mx / lm, ty = my / lm;
                a = {tx * (-lp / 3.0), ty * (-lp / 3.0)};
                b = {tx * (ln / 3.0), ty * (ln / 3.0)};
                if (std::fabs(a.x) > 1e-10 && std::fabs(a.x) > std::fabs(dpx)) {
                    const double s = std::fabs(dpx) / std::fabs(a.x);
                    a = {a.x * s, a.y * s};
                }
                if (std::fabs(b.x) > 1e-10 && std::fabs(b.x) > std::fabs(dnx)) {
                    const double s = std::fabs(dnx) / std::fabs(b.x);
                    b = {b.x * s, b.y * s};
                }
            }
        }
        bezier.push_back({p.x + a.x, p.y + a.y});
        bezier.push_back(p);
        bezier.push_back({p.x + b.x, p.y + b.y});
    }
    bezier.push_back(points[n - 1]);
    bezier.push_back(points[n - 1]);
    return bezier;
}

int32_t InsertInto(std::vector<Point>& points, const Point& p)
{
    const int32_t count = static_cast<int32_t>(points.size());
    if (count < 2) {
        points.push_back(p);
        return count;
    }
    for (int32_t i = 0; i < count; ++i) {
        const Point& at = points[i];
        if (p.x < at.x) {
            points.insert(points.begin() + i, p);
            return i;
        }
        if (p.x == at.x) {
            if (i > 0) {
                points.insert(points.begin() + i, Point{p.x - 0.01 * (at.x - points[i - 1].x), p.y});
                return i;
            }
            points.insert(points.begin() + 1, Point{p.x + 0.01 * (points[1].x - points[0].x), p.y});
            return 1;
        }
    }
    points.push_back(p);
    return count;
}

// A table entry: v truncated (in the thread's rounding mode) and clamped to
// 0..maxValue; not-a-number gives 0.
template <class T>
T Entry(double v, int32_t maxValue)
{
    if (!(v > 0.0))
        return 0;
    if (v >= maxValue)
        return static_cast<T>(maxValue);
    return static_cast<T>(std::lrint(v));
}

// Fills table[0..n-1] from the Bezier chain: 32 samples per segment joined
// by straight lines. Indices and values are reals converted in the thread's
// rounding mode; entries that fall outside the table are not written.
template <class T>
void FillTable(T* table, int32_t n, int32_t maxValue, const std::vector<Point>& bezier)
{
    const int32_t h = n - 1;
    const double last = h;
    double x0 = 0.0;
    double y0 = bezier[0].y;
    double x1 = x0, y1 = y0;
    const size_t segments = (bezier.size() - 1) / 3;
    for (size_t s = 0; s < segments; ++s) {
        const Point* b = &bezier[3 * s];
        for (int32_t i = 1; i <= kSamplesPerSegment; ++i) {
            const double u = i * kSampleStep;
            const double v = 1.0 - u;
            const double c0 = v * v * v;
            const double c1 = 3.0 * v * v * u;
            const double c2 = 3.0 * v * u * u;
            const double c3 = u * u * u;
            x1 = c0 * b[0].x + c1 * b[1].x + c2 * b[2].x + c3 * b[3].x;
            y1 = c0 * b[0].y + c1 * b[1].y + c2 * b[2].y + c3 * b[3].y;

            const double from = std::nearbyint(h * x0);
            const double to = std::nearbyint(h * x1);
            if (to >= from) {
                const double slope = (y1 - y0) / (x1 - x0);
                const double first = std::max(from, 0.0);
                const double stop = std::min(to, last);
                if (first <= stop) {
                    for (int32_t k = static_cast<int32_t>(first); k <= static_cast<int32_t>(stop); ++k) {
                        const double j = k - from;
                        // j = 0 is the sample itself, also where two
                        // samples share their x and the slope is undefined.
                        const double along = j == 0.0 ? 0.0 : j * slope / h;
                        table[k] = Entry<T>((y0 + along) * maxValue, maxValue);
                    }
                }
            }
            x0 = x1;
            y0 = y1;
        }
    }
    // Past the last control point the curve stays level.
    if (x1 < 1.0) {
        const double from = std::max(std::nearbyint(h * x1), 0.0);
        if (from <= last) {
            const T value = Entry<T>(y1 * maxValue, maxValue);
            std::fill(table + static_cast<int32_t>(from), table + n, value);
        }
    }
}

} // namespace

XpToneCurve::XpToneCurve() : m_points(IdentityPoints()), m_bezier(RebuildBezier(m_points)) {}

XpToneCurve::XpToneCurve(const XpToneCurve& other) : XpSerialize(other)
{
    XpSingleLock lock(&other.m_lock);
    m_points = other.m_points;
    m_bezier = other.m_bezier;
}

XpToneCurve& XpToneCurve::operator=(const XpToneCurve& other)
{
    Assign(other);
    return *this;
}

XpToneCurve::~XpToneCurve() = default;

void XpToneCurve::Assign(const XpToneCurve& other)
{
    if (&other == this)
        return;
    // One lock at a time: two curves assigned to each other never deadlock.
    std::vector<Point> points;
    std::vector<Point> bezier;
    {
        XpSingleLock lock(&other.m_lock);
        points = other.m_points;
        bezier = other.m_bezier;
    }
    XpSingleLock lock(&m_lock);
    m_points = std::move(points);
    m_bezier = std::move(bezier);
    ++m_generation;
}

void XpToneCurve::SetPoints(std::vector<Point> points)
{
    std::vector<Point> bezier = RebuildBezier(points);
    XpSingleLock lock(&m_lock);
    m_points = std::move(points);
    m_bezier = std::move(bezier);
    ++m_generation;
}

int32_t XpToneCurve::ControlPointCount() const
{
    XpSingleLock lock(&m_lock);
    return static_cast<int32_t>(m_points.size());
}

XpSerialize::Point XpToneCurve::ControlPointAt(int32_t index) const
{
    XpSingleLock lock(&m_lock);
    if (index < 0 || index >= static_cast<int32_t>(m_points.size()))
        return {};
    return m_points[index];
}

std::vector<XpSerialize::Point> XpToneCurve::GetControlPoints() const
{
    XpSingleLock lock(&m_lock);
    return m_points;
}

std::vector<XpSerialize::Point> XpToneCurve::GetBezierPoints() const
{
    XpSingleLock lock(&m_lock);
    return m_bezier;
}

bool XpToneCurve::IsIdentity() const
{
    XpSingleLock lock(&m_lock);
    return m_points.size() == 2 && m_points[0].x == 0.0 && m_points[0].y == 0.0 && m_points[1].x == 1.0 &&
           m_points[1].y == 1.0;
}

int32_t XpToneCurve::InsertControlPoint(const Point& point)
{
    XpSingleLock lock(&m_lock);
    std::vector<Point> points = m_points;
    const int32_t index = InsertInto(points, point);
    SetPoints(std::move(points));
    return index;
}

void XpToneCurve::SetControlPoint(int32_t index, const Point& point)
{
    XpSingleLock lock(&m_lock);
    if (index < 0 || index >= static_cast<int32_t>(m_points.size()))
        return;
    std::vector<Point> points = m_points;
    points[index] = point;
    SetPoints(std::move(points));
}

void XpToneCurve::RemoveControlPoint(int32_t index)
{
    XpSingleLock lock(&m_lock);
    if (index < 0 || index >= static_cast<int32_t>(m_points.size()))
        return;
    std::vector<Point> points = m_points;
    points.erase(points.begin() + index);
    SetPoints(std::move(points));
}

void XpToneCurve::Reset()
{
    SetPoints(IdentityPoints());
}

int32_t XpToneCurve::FindControlPoint(const Point& point) const
{
    XpSingleLock lock(&m_lock);
    int32_t found = -1;
    double best = kHitRadius2;
    for (int32_t i = 0; i < static_cast<int32_t>(m_points.size()); ++i) {
        const double dx = m_points[i].x - point.x;
        const double dy = m_points[i].y - point.y;
        const double d2 = dx * dx + dy * dy;
        if (d2 < best) {
            best = d2;
            found = i;
        }
    }
    return found;
}

bool XpToneCurve::IsNearCurve(const Point& point) const
{
    const XpToneTable16 table = BuildTable16(65536);
    if (!table || !(point.x == point.x) || !(point.y == point.y))
        return false;
    const std::vector<uint16_t>& entries = *table;
    constexpr int64_t c = 65535;
    const int64_t w = std::lrint(c * 0.1);
    const int64_t step = std::max<int64_t>(w / 4, 1);
    // Centres further out see only clamped, empty segments.
    const double centre = std::clamp(std::nearbyint(c * point.x), static_cast<double>(-w - step),
                                     static_cast<double>(c + w + step));
    const int64_t mid = static_cast<int64_t>(centre);
    for (int64_t k = mid - w; k < mid + w; k += step) {
        const int64_t i0 = std::clamp<int64_t>(k, 0, c);
        const int64_t i1 = std::clamp<int64_t>(k + step, 0, c);
        if (i0 == i1)
            continue;
        const Point a{static_cast<double>(i0) / c, entries[i0] / 65535.0};
        const Point b{static_cast<double>(i1) / c, entries[i1] / 65535.0};
        if (xpDistanceToSegment(a, b, point) < 0.1)
            return true;
    }
    return false;
}

template <class T>
XpSharedPtr<const std::vector<T>> XpToneCurve::BuildTable(std::vector<CachedTable<T>>& cache, int32_t count,
                                                          int32_t maxValue) const
{
    if (count < 1 || count > kMaxTableEntries)
        return {};
    try {
        XpSingleLock lock(&m_lock);
        auto entry = std::find_if(cache.begin(), cache.end(), [&](const CachedTable<T>& t) { return t.count == count; });
        if (m_bezier.empty())
            return entry != cache.end() ? entry->table : XpSharedPtr<const std::vector<T>>();
        if (entry != cache.end() && entry->generation == m_generation)
            return entry->table;

        auto* built = new std::vector<T>(static_cast<size_t>(count), T(0));
        XpSharedPtr<const std::vector<T>> table(built);
        FillTable(built->data(), count, maxValue, m_bezier);

        // Tables of older points are let go: their holders keep them alive.
        std::erase_if(cache, [&](const CachedTable<T>& t) { return t.generation != m_generation; });
        if (static_cast<int32_t>(cache.size()) >= kMaxCachedTables)
            cache.erase(cache.begin());
        cache.push_back({count, m_generation, table});
        return table;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

XpToneTable8 XpToneCurve::BuildTable8(int32_t size) const
{
    return BuildTable(m_tables8, size, 255);
}

XpToneTable16 XpToneCurve::BuildTable16(int32_t count) const
{
    return BuildTable(m_tables16, count, 65535);
}

void XpToneCurve::SetFromCurveRecord(const ToneCurveRecord& record)
{
    if (record.curveType != ToneCurveRecord::kPointList)
        return;
    constexpr int16_t scale = ToneCurveRecord::kScale;
    std::vector<Point> points = IdentityPoints();
    bool hadFirst = false;
    bool hadLast = false;
    const int32_t n = record.usablePointCount();
    for (int32_t i = 0; i < n; ++i) {
        const int16_t x = record.points[i].x;
        const double y = record.points[i].y / static_cast<double>(scale);
        if (x == 0) {
            hadFirst = true;
            points.front() = {0.0, y};
        } else if (x == scale) {
            hadLast = true;
            auto end = std::find_if(points.rbegin(), points.rend(), [](const Point& p) { return p.x == 1.0; });
            if (end != points.rend())
                *end = {1.0, y};
        } else {
            InsertInto(points, {x / static_cast<double>(scale), y});
        }
    }
    // End points the record did not name go, as long as two points remain.
    for (size_t i = points.size(); i-- > 0 && points.size() > 2;) {
        if ((!hadFirst && points[i].x == 0.0) || (!hadLast && points[i].x == 1.0))
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
    }
    SetPoints(std::move(points));
}

XpResult XpToneCurve::Load(XpIniDict& dict)
{
    XpIniElement* node = dict.Find(u"ToneCurve");
    if (!node || node->GetType() != XP_INI_DICT)
        return XP_E_FAIL;
    const auto& curve = static_cast<const XpIniDict&>(*node);
    int32_t count = 0;
    if (!GetLong(curve, u"ControlPointCount", &count))
        return XP_E_FAIL;
    std::vector<Point> points;
    try {
        XpString key;
        for (int32_t i = 0; i < count; ++i) {
            Point p;
            if (key.Format(u"ControlPoint%d", i) != XP_OK || !GetPoint(curve, key, &p))
                return XP_E_FAIL;
            points.push_back(p);
        }
        SetPoints(std::move(points));
    } catch (const std::bad_alloc&) {
        return XP_E_FAIL;
    }
    return XP_OK;
}

XpResult XpToneCurve::Save(XpIniDict& dict)
{
    const std::vector<Point> points = GetControlPoints();
    dict.Add(u"ToneCurve", XP_INI_DICT);
    XpIniElement* node = dict.Find(u"ToneCurve");
    if (!node || node->GetType() != XP_INI_DICT)
        return XP_E_FAIL;
    auto& curve = static_cast<XpIniDict&>(*node);
    if (!PutLong(curve, u"ControlPointCount", static_cast<int32_t>(points.size())))
        return XP_E_FAIL;
    XpString key;
    for (size_t i = 0; i < points.size(); ++i) {
        if (key.Format(u"ControlPoint%d", static_cast<int32_t>(i)) != XP_OK || !PutPoint(curve, key, points[i]))
            return XP_E_FAIL;
    }
    return XP_OK;
}

double xpDistanceToSegment(const XpSerialize::Point& a, const XpSerialize::Point& b, const XpSerialize::Point& p)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    if (!(length2 > 0.0))
        return kFarAway;
    const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2;
    if (!(t >= 0.0 && t <= 1.0))
        return kFarAway;
    return Length(a.x + t * dx - p.x, a.y + t * dy - p.y);
}
