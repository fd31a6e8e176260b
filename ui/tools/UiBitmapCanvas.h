// The drawing surface of the programs' bitmap tools: a BGRA canvas that
// fills polygons at 4 x 4 samples a pixel, blends with straight alpha and
// writes itself as a 32-bit bitmap file with alpha. Both programs draw the
// pictures they ship with it, so that they carry no pictures made elsewhere.
// Header only, without Qt: the tools run at build time.

#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace ui_bitmaps {

struct Colour {
    uint8_t r, g, b;
};

struct Point {
    double x, y;
};

using Polygon = std::vector<Point>;

// Writes the bytes to a temporary file beside the path and renames it over
// the path.
inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::string temp = path + ".part";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size())))
            return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// A BGRA canvas, top row first, transparent at first.
class Canvas {
public:
    Canvas(int w, int h) : m_w(w), m_h(h), m_px(size_t(w) * size_t(h) * 4, 0) {}
    int width() const { return m_w; }
    int height() const { return m_h; }
    // Blue, green, red, alpha; top row first.
    const std::vector<uint8_t>& pixels() const { return m_px; }

    // Blends the colour at the polygon's coverage and the opacity; the
    // polygon's coordinates count from row `top`.
    void fill(const Polygon& poly, Colour c, double opacity = 1.0, int top = 0)
    {
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                int inside = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        inside += Contains(poly, x + (sx + 0.5) / 4, y - top + (sy + 0.5) / 4);
                if (inside)
                    blend(x, y, c, opacity * inside / 16.0);
            }
    }
    // A rectangle between two corners, at its coverage.
    void rect(double x0, double y0, double x1, double y1, Colour c, double opacity = 1.0)
    {
        fill({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, c, opacity);
    }
    // Whole pixels: w x h from (x0, y0), cut to the canvas.
    void fillRect(int x0, int y0, int w, int h, Colour c, double opacity)
    {
        for (int y = std::max(y0, 0); y < std::min(y0 + h, m_h); ++y)
            for (int x = std::max(x0, 0); x < std::min(x0 + w, m_w); ++x)
                blend(x, y, c, opacity);
    }
    // A rectangle's outline of the given width, inside it.
    void outline(double x0, double y0, double x1, double y1, double w, Colour c)
    {
        rect(x0, y0, x1, y0 + w, c);
        rect(x0, y1 - w, x1, y1, c);
        rect(x0, y0 + w, x0 + w, y1 - w, c);
        rect(x1 - w, y0 + w, x1, y1 - w, c);
    }
    // A thick line from a to b.
    void line(Point a, Point b, double w, Colour c)
    {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len <= 0)
            return;
        const double nx = -dy / len * w / 2, ny = dx / len * w / 2;
        fill({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}, c);
    }
    void disc(double cx, double cy, double radius, Colour c)
    {
        Polygon poly;
        for (int i = 0; i < 48; ++i)
            poly.push_back({cx + radius * std::cos(i * M_PI / 24), cy + radius * std::sin(i * M_PI / 24)});
        fill(poly, c);
    }
    // An arc of a ring from angle a0 to a1 (radians, clockwise on screen).
    void arc(double cx, double cy, double radius, double w, double a0, double a1, Colour c)
    {
        Polygon poly;
        const int steps = 32;
        for (int i = 0; i <= steps; ++i) {
            const double a = a0 + (a1 - a0) * i / steps;
            poly.push_back({cx + (radius + w / 2) * std::cos(a), cy + (radius + w / 2) * std::sin(a)});
        }
        for (int i = steps; i >= 0; --i) {
            const double a = a0 + (a1 - a0) * i / steps;
            poly.push_back({cx + (radius - w / 2) * std::cos(a), cy + (radius - w / 2) * std::sin(a)});
        }
        fill(poly, c);
    }

    // Writes a bottom-up 32-bit bitmap file with alpha.
    bool write(const std::string& path) const
    {
        const uint32_t imageBytes = uint32_t(m_w) * uint32_t(m_h) * 4;
        std::vector<uint8_t> out;
        auto le = [&](uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
        };
        out.push_back('B');
        out.push_back('M');
        le(14 + 40 + imageBytes, 4);
        le(0, 4);
        le(14 + 40, 4);
        le(40, 4);
        le(uint32_t(m_w), 4);
        le(uint32_t(m_h), 4); // bottom-up
        le(1, 2);
        le(32, 2);
        le(0, 4); // uncompressed
        le(imageBytes, 4);
        le(2835, 4);
        le(2835, 4);
        le(0, 4);
        le(0, 4);
        for (int y = m_h - 1; y >= 0; --y)
            out.insert(out.end(), m_px.begin() + ptrdiff_t(y) * m_w * 4, m_px.begin() + ptrdiff_t(y + 1) * m_w * 4);
        return WriteFile(path, out);
    }

private:
    static bool Contains(const Polygon& poly, double x, double y)
    {
        bool in = false;
        for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
            const Point& a = poly[i];
            const Point& b = poly[j];
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
                in = !in;
        }
        return in;
    }

    // Source-over with straight (not premultiplied) alpha.
    void blend(int x, int y, Colour c, double alpha)
    {
        uint8_t* p = &m_px[(size_t(y) * size_t(m_w) + size_t(x)) * 4];
        const double da = p[3] / 255.0;
        const double oa = alpha + da * (1 - alpha);
        if (oa <= 0)
            return;
        auto mix = [&](uint8_t d, uint8_t s) { return uint8_t(std::lround((s * alpha + d * da * (1 - alpha)) / oa)); };
        p[0] = mix(p[0], c.b);
        p[1] = mix(p[1], c.g);
        p[2] = mix(p[2], c.r);
        p[3] = uint8_t(std::lround(oa * 255));
    }

    int m_w, m_h;
    std::vector<uint8_t> m_px;
};

} // namespace ui_bitmaps
