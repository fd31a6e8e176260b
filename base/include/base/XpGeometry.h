#pragma once
// Small value types for geometry and colour: points and sizes, rectangles
// with exclusive right and bottom edges, RGBA colours and geographic
// positions. Plain values, copied freely; none allocates.
//
// Coordinates are 32-bit. Sums and differences wrap like the machine's
// 32-bit registers instead of being undefined; products that scale one
// size by another are formed in 64 bits.

#include <cstdint>
#include <type_traits>

namespace XpGeometryDetail {

template <class T>
inline constexpr bool kCoordinate = std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) <= 4;

template <class T>
constexpr T add(T a, T b)
{
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
}

template <class T>
constexpr T sub(T a, T b)
{
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(a) - static_cast<U>(b));
}

template <class T>
constexpr T min(T a, T b)
{
    return b < a ? b : a;
}

template <class T>
constexpr T max(T a, T b)
{
    return a < b ? b : a;
}

constexpr int64_t clamp32(int64_t v)
{
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v;
}

} // namespace XpGeometryDetail

// A point, or a size (x the width, y the height).
template <class T>
struct XpPointTemplate {
    static_assert(XpGeometryDetail::kCoordinate<T>, "coordinates are signed integers of at most 32 bits");

    T x = 0;
    T y = 0;

    constexpr XpPointTemplate() = default;
    constexpr XpPointTemplate(T x_, T y_) : x(x_), y(y_) {}

    friend constexpr bool operator==(const XpPointTemplate&, const XpPointTemplate&) = default;
};

// The size (outW, outH) of the largest area with the aspect ratio of w × h
// that fits into W × H. (0, 0) when h or H is 0 or when the aspect ratio
// of a zero width is asked for.
void xpFitSize(int32_t w, int32_t h, int32_t W, int32_t H, int32_t& outW, int32_t& outH);

// The size (outW, outH) of the smallest area with the aspect ratio of w × h
// that covers W × H. Same degenerate cases as xpFitSize.
void xpFillSize(int32_t w, int32_t h, int32_t W, int32_t H, int32_t& outW, int32_t& outH);

// A rectangle; right and bottom are exclusive: (x, y) lies inside when
// left <= x < right and top <= y < bottom. Empty unless left < right and
// top < bottom.
template <class T>
struct XpRectTemplate {
    static_assert(XpGeometryDetail::kCoordinate<T>, "coordinates are signed integers of at most 32 bits");

    using Point = XpPointTemplate<T>;

    T left = 0;
    T top = 0;
    T right = 0;
    T bottom = 0;

    constexpr XpRectTemplate() = default;
    constexpr XpRectTemplate(T l, T t, T r, T b) : left(l), top(t), right(r), bottom(b) {}
    // From an origin and a size.
    constexpr XpRectTemplate(const Point& origin, const Point& size)
        : left(origin.x), top(origin.y),
          right(XpGeometryDetail::add(origin.x, size.x)), bottom(XpGeometryDetail::add(origin.y, size.y))
    {
    }

    constexpr void Set(T l, T t, T r, T b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    constexpr void SetEmpty() { Set(0, 0, 0, 0); }

    constexpr T Width() const { return XpGeometryDetail::sub(right, left); }
    constexpr T Height() const { return XpGeometryDetail::sub(bottom, top); }
    constexpr Point Size() const { return Point(Width(), Height()); }
    constexpr bool IsEmpty() const { return !(left < right && top < bottom); }

    constexpr void Normalize()
    {
        if (right < left) {
            T t = left;
            left = right;
            right = t;
        }
        if (bottom < top) {
            T t = top;
            top = bottom;
            bottom = t;
        }
    }

    // This becomes the overlap of a and b; all 0 and false when there is none.
    constexpr bool Intersect(const XpRectTemplate& a, const XpRectTemplate& b)
    {
        using namespace XpGeometryDetail;
        Set(max(a.left, b.left), max(a.top, b.top), min(a.right, b.right), min(a.bottom, b.bottom));
        if (IsEmpty()) {
            SetEmpty();
            return false;
        }
        return true;
    }

    // This becomes the bounding rectangle of a and b, an empty one ignored;
    // all 0 and false when both are empty.
    constexpr bool Unite(const XpRectTemplate& a, const XpRectTemplate& b)
    {
        using namespace XpGeometryDetail;
        if (a.IsEmpty()) {
            if (b.IsEmpty()) {
                SetEmpty();
                return false;
            }
            *this = b;
            return true;
        }
        if (b.IsEmpty()) {
            *this = a;
            return true;
        }
        Set(min(a.left, b.left), min(a.top, b.top), max(a.right, b.right), max(a.bottom, b.bottom));
        return true;
    }

    static constexpr bool Intersects(const XpRectTemplate& a, const XpRectTemplate& b)
    {
        using namespace XpGeometryDetail;
        return max(a.left, b.left) < min(a.right, b.right) && max(a.top, b.top) < min(a.bottom, b.bottom);
    }
    constexpr bool Intersects(const XpRectTemplate& other) const { return Intersects(*this, other); }

    constexpr bool Contains(const Point& p) const
    {
        return left <= p.x && p.x < right && top <= p.y && p.y < bottom;
    }

    constexpr void Offset(T dx, T dy)
    {
        using namespace XpGeometryDetail;
        left = add(left, dx);
        right = add(right, dx);
        top = add(top, dy);
        bottom = add(bottom, dy);
    }
    constexpr void OffsetBy(const Point& d) { Offset(d.x, d.y); }

    constexpr void Inflate(T dx, T dy) { InflateEdges(dx, dy, dx, dy); }
    constexpr void InflateEdges(T dLeft, T dTop, T dRight, T dBottom)
    {
        using namespace XpGeometryDetail;
        left = sub(left, dLeft);
        top = sub(top, dTop);
        right = add(right, dRight);
        bottom = add(bottom, dBottom);
    }

    friend constexpr bool operator==(const XpRectTemplate&, const XpRectTemplate&) = default;

    // The largest rectangle of this one's aspect ratio inside frame, centred.
    void FitInto(const XpRectTemplate& frame) { Place(frame, false); }
    // The smallest rectangle of this one's aspect ratio covering frame, centred.
    void FillInto(const XpRectTemplate& frame) { Place(frame, true); }

    // Turns the rectangle by quarter turns (taken modulo 4) inside a frame of
    // width W and height H: 1 is a quarter turn anticlockwise on screen, 3 a
    // quarter turn clockwise; after an odd count the frame is H wide, W high.
    constexpr void Rotate(int turns, T W, T H)
    {
        using namespace XpGeometryDetail;
        const T l = left, t = top, r = right, b = bottom;
        switch (turns & 3) {
        case 1:
            Set(t, sub(W, r), b, sub(W, l));
            break;
        case 2:
            Set(sub(W, r), sub(H, b), sub(W, l), sub(H, t));
            break;
        case 3:
            Set(sub(H, b), l, sub(H, t), r);
            break;
        default:
            break;
        }
    }

    // Undoes Rotate (turns, w, h) when given the size (W, H) of the turned frame.
    constexpr void RotateBack(int turns, T W, T H) { Rotate(4 - (turns & 3), W, H); }

private:
    void Place(const XpRectTemplate& frame, bool fill)
    {
        const int64_t frameW = XpGeometryDetail::clamp32(int64_t(frame.right) - frame.left);
        const int64_t frameH = XpGeometryDetail::clamp32(int64_t(frame.bottom) - frame.top);
        int32_t nw = 0, nh = 0;
        (fill ? xpFillSize : xpFitSize)(Width(), Height(), int32_t(frameW), int32_t(frameH), nw, nh);
        left = static_cast<T>(frame.left + (frameW - nw) / 2);
        top = static_cast<T>(frame.top + (frameH - nh) / 2);
        right = static_cast<T>(int64_t(left) + nw);
        bottom = static_cast<T>(int64_t(top) + nh);
    }
};

using XpPoint = XpPointTemplate<int32_t>;
using XpSize = XpPointTemplate<int32_t>;
using XpRect = XpRectTemplate<int32_t>;

// An RGBA colour. Components are meant to lie in 0..255 (alpha 255 is
// opaque) but arithmetic does not clamp, so that blends can be formed as
// (a - b) * alpha >> 8 + b. Conversions from reals follow the calling
// thread's rounding mode (truncation unless a nearest guard is active).
class XpColor {
public:
    constexpr XpColor() = default;
    constexpr XpColor(int32_t red, int32_t green, int32_t blue, int32_t alpha = 255)
        : m_red(red), m_green(green), m_blue(blue), m_alpha(alpha)
    {
    }
    // From a Windows colour value 0x00BBGGRR; opaque.
    explicit constexpr XpColor(uint32_t colorRef)
        : m_red(colorRef & 0xFF), m_green((colorRef >> 8) & 0xFF), m_blue((colorRef >> 16) & 0xFF), m_alpha(255)
    {
    }
    static constexpr XpColor FromColorRef(uint32_t colorRef) { return XpColor(colorRef); }

    constexpr int32_t GetRed() const { return m_red; }
    constexpr int32_t GetGreen() const { return m_green; }
    constexpr int32_t GetBlue() const { return m_blue; }
    constexpr int32_t GetAlpha() const { return m_alpha; }

    // Integer setters keep the low 8 bits (300 becomes 44).
    constexpr void SetRed(int32_t v) { m_red = v & 0xFF; }
    constexpr void SetGreen(int32_t v) { m_green = v & 0xFF; }
    constexpr void SetBlue(int32_t v) { m_blue = v & 0xFF; }
    constexpr void SetAlpha(int32_t v) { m_alpha = v & 0xFF; }

    // Real setters store f × 255 converted with the thread's rounding mode.
    void SetRed(float f) { m_red = FromUnit(f); }
    void SetGreen(float f) { m_green = FromUnit(f); }
    void SetBlue(float f) { m_blue = FromUnit(f); }
    void SetAlpha(float f) { m_alpha = FromUnit(f); }

    // Components as reals, 255 giving 1.
    float GetRedFloat() const { return ToUnit(m_red); }
    float GetGreenFloat() const { return ToUnit(m_green); }
    float GetBlueFloat() const { return ToUnit(m_blue); }
    float GetAlphaFloat() const { return ToUnit(m_alpha); }

    // The Windows colour value red | green << 8 | blue << 16 (alpha dropped).
    constexpr uint32_t ToColorRef() const
    {
        return (uint32_t(m_red) & 0xFF) | (uint32_t(m_green) & 0xFF) << 8 | (uint32_t(m_blue) & 0xFF) << 16;
    }

    friend constexpr bool operator==(const XpColor&, const XpColor&) = default;

    // Component-wise on all four components, alpha included.
    constexpr XpColor& operator+=(const XpColor& c) { return Apply(c, [](int32_t a, int32_t b) { return XpGeometryDetail::add(a, b); }); }
    constexpr XpColor& operator-=(const XpColor& c) { return Apply(c, [](int32_t a, int32_t b) { return XpGeometryDetail::sub(a, b); }); }
    constexpr XpColor& operator*=(int32_t k)
    {
        return Apply([k](int32_t a) { return static_cast<int32_t>(int64_t(a) * k); });
    }
    // Integer division toward zero; dividing by 0 leaves the colour unchanged.
    constexpr XpColor& operator/=(int32_t k)
    {
        if (k == 0)
            return *this;
        return Apply([k](int32_t a) { return static_cast<int32_t>(int64_t(a) / k); });
    }
    XpColor& operator*=(float f);
    // Multiplies by 1 / f; dividing by 0 leaves the colour unchanged.
    XpColor& operator/=(float f);
    // Arithmetic shifts by count & 31.
    constexpr XpColor& operator>>=(int count)
    {
        const int n = count & 31;
        return Apply([n](int32_t a) { return a >> n; });
    }
    constexpr XpColor& operator<<=(int count)
    {
        const int n = count & 31;
        return Apply([n](int32_t a) { return static_cast<int32_t>(uint32_t(a) << n); });
    }

    friend constexpr XpColor operator+(XpColor a, const XpColor& b) { return a += b; }
    friend constexpr XpColor operator-(XpColor a, const XpColor& b) { return a -= b; }
    friend constexpr XpColor operator*(XpColor a, int32_t k) { return a *= k; }
    friend constexpr XpColor operator/(XpColor a, int32_t k) { return a /= k; }
    friend XpColor operator*(XpColor a, float f) { return a *= f; }
    friend XpColor operator/(XpColor a, float f) { return a /= f; }
    friend constexpr XpColor operator>>(XpColor a, int count) { return a >>= count; }
    friend constexpr XpColor operator<<(XpColor a, int count) { return a <<= count; }

private:
    static int32_t FromUnit(float f);
    static float ToUnit(int32_t v);

    template <class F>
    constexpr XpColor& Apply(F op)
    {
        m_red = op(m_red);
        m_green = op(m_green);
        m_blue = op(m_blue);
        m_alpha = op(m_alpha);
        return *this;
    }
    template <class F>
    constexpr XpColor& Apply(const XpColor& c, F op)
    {
        m_red = op(m_red, c.m_red);
        m_green = op(m_green, c.m_green);
        m_blue = op(m_blue, c.m_blue);
        m_alpha = op(m_alpha, c.m_alpha);
        return *this;
    }

    int32_t m_red = 0;
    int32_t m_green = 0;
    int32_t m_blue = 0;
    int32_t m_alpha = 255;
};

// Latitude and longitude in degrees, north and east positive. Both 1000.0
// mark a position that is not set. Comparisons involving NaN fail, so a NaN
// position is invalid and outside every area.
struct XpGeoPosition {
    static constexpr double kUnset = 1000.0;

    double latitude = kUnset;
    double longitude = kUnset;

    constexpr XpGeoPosition() = default;
    constexpr XpGeoPosition(double lat, double lon) : latitude(lat), longitude(lon) {}

    // Exact comparison of both numbers.
    friend constexpr bool operator==(const XpGeoPosition&, const XpGeoPosition&) = default;

    constexpr bool IsValid() const
    {
        return -90.0 <= latitude && latitude <= 90.0 && -180.0 <= longitude && longitude <= 180.0;
    }

    constexpr bool IsInside(double north, double south, double east, double west) const
    {
        return south <= latitude && latitude <= north && west <= longitude && longitude <= east;
    }
};
