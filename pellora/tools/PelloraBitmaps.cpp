// Writes pellora's button and badge bitmaps: 32-bit bitmap files with
// alpha, drawn here from simple shapes, so that the program ships pictures
// of its own. Usage: pellora_bitmaps <folder>; writes "<name>.bmp" for every
// picture below (the folder pellora/resources/bitmaps holds the result).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Colour {
    uint8_t r, g, b;
};

struct Point {
    double x, y;
};

using Polygon = std::vector<Point>;

// Writes the bytes to a temporary file beside the path and renames it over
// the path.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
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

    // Blends the colour at the polygon's coverage (4 x 4 samples a pixel).
    void fill(const Polygon& poly, Colour c, double opacity = 1.0)
    {
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                int inside = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        inside += Contains(poly, x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
                if (inside)
                    blend(x, y, c, opacity * inside / 16.0);
            }
    }
    void rect(double x0, double y0, double x1, double y1, Colour c, double opacity = 1.0)
    {
        fill({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, c, opacity);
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
        le(uint32_t(m_h), 4);  // bottom-up
        le(1, 2);
        le(32, 2);
        le(0, 4);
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

    // Source-over with straight alpha.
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

constexpr Colour kInk{0x3A, 0x3A, 0x3A};
constexpr Colour kPaper{0xFA, 0xFA, 0xF5};
constexpr Colour kFolder{0xE8, 0xB8, 0x4A};
constexpr Colour kBlue{0x2E, 0x6C, 0xC0};
constexpr Colour kGreen{0x2E, 0x9A, 0x4A};
constexpr Colour kRed{0xC8, 0x36, 0x2E};
constexpr Colour kStar{0xF4, 0xC0, 0x20};
constexpr Colour kGrey{0x90, 0x90, 0x90};

Polygon Star(double cx, double cy, double outer, double inner)
{
    Polygon poly;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? inner : outer;
        const double a = -M_PI / 2 + i * M_PI / 5;
        poly.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return poly;
}

// A sheet of paper with a folded corner.
void Sheet(Canvas& c, double x0, double y0, double x1, double y1)
{
    c.fill({{x0, y0}, {x1 - 5, y0}, {x1, y0 + 5}, {x1, y1}, {x0, y1}}, kInk);
    c.fill({{x0 + 1, y0 + 1}, {x1 - 5.5, y0 + 1}, {x1 - 1, y0 + 5.5}, {x1 - 1, y1 - 1}, {x0 + 1, y1 - 1}}, kPaper);
    c.fill({{x1 - 5, y0}, {x1 - 5, y0 + 5}, {x1, y0 + 5}}, kInk);
}

void Folder(Canvas& c, double x0, double y0, double x1, double y1)
{
    c.fill({{x0, y0 + 2}, {x0 + 7, y0 + 2}, {x0 + 9, y0 + 4}, {x1, y0 + 4}, {x1, y1}, {x0, y1}}, kInk);
    c.fill({{x0 + 1, y0 + 3}, {x0 + 6.5, y0 + 3}, {x0 + 8.5, y0 + 5}, {x1 - 1, y0 + 5}, {x1 - 1, y1 - 1}, {x0 + 1, y1 - 1}},
           kFolder);
}

void Plus(Canvas& c, double cx, double cy, Colour colour)
{
    c.disc(cx, cy, 5, colour);
    c.rect(cx - 3, cy - 0.8, cx + 3, cy + 0.8, kPaper);
    c.rect(cx - 0.8, cy - 3, cx + 0.8, cy + 3, kPaper);
}

// A stack of thumbnails: the workspace.
void Collection(Canvas& c)
{
    for (int i = 0; i < 3; ++i) {
        const double o = i * 3;
        c.rect(3 + o, 9 - o, 17 + o, 21 - o, kInk);
        c.rect(4 + o, 10 - o, 16 + o, 20 - o, i == 2 ? kBlue : kPaper);
    }
}

void Arrow(Canvas& c, Point from, Point to, Colour colour)
{
    c.line(from, to, 2.5, colour);
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    const double ux = dx / len, uy = dy / len;
    c.fill({{to.x + ux * 3, to.y + uy * 3}, {to.x - uy * 4, to.y + ux * 4}, {to.x + uy * 4, to.y - ux * 4}}, colour);
}

// The rotation arrow: most of a ring with a head at its upper right end,
// turning to the left (mirrored: to the right).
void Rotation(Canvas& c, bool left)
{
    const double cx = 12, cy = 13, r = 7, w = 2.5;
    const double a0 = -M_PI / 3, a1 = M_PI * 7 / 6;
    auto place = [left](Point p) { return left ? p : Point{24 - p.x, p.y}; };
    Polygon ring;
    const int steps = 32;
    for (int i = 0; i <= steps; ++i) {
        const double a = a0 + (a1 - a0) * i / steps;
        ring.push_back(place({cx + (r + w / 2) * std::cos(a), cy + (r + w / 2) * std::sin(a)}));
    }
    for (int i = steps; i >= 0; --i) {
        const double a = a0 + (a1 - a0) * i / steps;
        ring.push_back(place({cx + (r - w / 2) * std::cos(a), cy + (r - w / 2) * std::sin(a)}));
    }
    c.fill(ring, kInk);
    // The head at the arc's start, pointing against the arc's direction.
    const Point at{cx + r * std::cos(a0), cy + r * std::sin(a0)};
    const Point d{std::sin(a0), -std::cos(a0)};
    const Point n{std::cos(a0), std::sin(a0)};
    c.fill({place({at.x + d.x * 5, at.y + d.y * 5}), place({at.x + n.x * 4.5, at.y + n.y * 4.5}),
            place({at.x - n.x * 4.5, at.y - n.y * 4.5})},
           kBlue);
}

// A magnifier with an optional plus or minus.
void Magnifier(Canvas& c, int sign)
{
    c.arc(8.5, 8.5, 5.5, 2, 0, 2 * M_PI, kInk);
    c.line({12.5, 12.5}, {18, 18}, 3, kInk);
    if (sign != 0)
        c.rect(6, 7.8, 11, 9.2, kInk);
    if (sign > 0)
        c.rect(7.8, 6, 9.2, 11, kInk);
}

// The panes of a preview layout: count panes side by side.
void Panes(Canvas& c, int count)
{
    c.rect(2, 4, 18, 16, kInk);
    const double w = 14.0 / count;
    for (int i = 0; i < count; ++i)
        c.rect(3 + i * w + (i ? 0.5 : 0), 5, 3 + (i + 1) * w - 0.5, 15, kPaper);
}

struct Picture {
    const char* name;
    int w, h;
    std::function<void(Canvas&)> draw;
};

std::vector<Picture> Pictures()
{
    return {
        // The main toolbar, 24 x 24.
        {"ButtonOpenCollection", 24, 24,
         [](Canvas& c) {
             Folder(c, 1, 6, 23, 22);
             for (int i = 0; i < 2; ++i) {
                 c.rect(6 + i * 5, 2 + i * 3, 16 + i * 5, 12 + i * 3, kInk);
                 c.rect(7 + i * 5, 3 + i * 3, 15 + i * 5, 11 + i * 3, i ? kBlue : kPaper);
             }
         }},
        {"ButtonSaveCollection", 24, 24,
         [](Canvas& c) {
             c.rect(3, 3, 21, 21, kInk);
             c.rect(4, 4, 20, 20, kBlue);
             c.rect(7, 4, 17, 10, kPaper);
             c.rect(6, 13, 18, 20, kPaper);
         }},
        {"ButtonAddDirectory", 24, 24,
         [](Canvas& c) {
             Folder(c, 1, 3, 19, 18);
             Plus(c, 17, 17, kGreen);
         }},
        {"ButtonAddFile", 24, 24,
         [](Canvas& c) {
             Sheet(c, 4, 2, 17, 20);
             Plus(c, 17, 17, kGreen);
         }},
        {"ButtonCopy", 24, 24,
         [](Canvas& c) {
             Sheet(c, 3, 2, 14, 16);
             Sheet(c, 9, 7, 20, 21);
         }},
        {"ButtonRemoveFromCollection", 24, 24,
         [](Canvas& c) {
             Collection(c);
             c.line({13, 11}, {21, 19}, 2.5, kRed);
             c.line({21, 11}, {13, 19}, 2.5, kRed);
         }},
        {"ButtonOpenByTessaro", 24, 24,
         [](Canvas& c) {
             c.rect(2, 5, 22, 19, kInk);
             c.rect(3, 6, 21, 18, kPaper);
             c.fill({{3, 18}, {9, 10}, {13, 15}, {16, 12}, {21, 18}}, kGreen);
             c.disc(17, 9, 2, kStar);
         }},
        {"ButtonDevelop", 24, 24,
         [](Canvas& c) {
             for (int i = 0; i < 3; ++i) {
                 c.rect(2 + i * 3, 3 + i * 3, 14 + i * 3, 13 + i * 3, kInk);
                 c.rect(3 + i * 3, 4 + i * 3, 13 + i * 3, 12 + i * 3, i == 2 ? kGreen : kPaper);
             }
             Arrow(c, {15, 20}, {20, 20}, kBlue);
         }},
        {"ButtonRotateLeft", 24, 24, [](Canvas& c) { Rotation(c, true); }},
        {"ButtonRotateRight", 24, 24, [](Canvas& c) { Rotation(c, false); }},
        {"ButtonLayoutPreview", 24, 24,
         [](Canvas& c) {
             c.rect(2, 3, 22, 21, kInk);
             c.rect(3, 4, 21, 16, kPaper);
             for (int i = 0; i < 4; ++i)
                 c.rect(3.5 + i * 4.5, 17, 7 + i * 4.5, 20, kGrey);
         }},
        {"ButtonLayoutThumbnail", 24, 24,
         [](Canvas& c) {
             for (int y = 0; y < 3; ++y)
                 for (int x = 0; x < 3; ++x)
                     c.rect(3 + x * 6.5, 3 + y * 6.5, 8 + x * 6.5, 8 + y * 6.5, kInk);
         }},
        // The preview toolbar, 20 x 20.
        {"ButtonZoomIn", 20, 20, [](Canvas& c) { Magnifier(c, 1); }},
        {"ButtonZoomOut", 20, 20, [](Canvas& c) { Magnifier(c, -1); }},
        {"ButtonPreviewZoom", 20, 20,
         [](Canvas& c) {
             Magnifier(c, 0);
             c.rect(7.8, 6, 9.2, 11, kInk);
         }},
        {"ButtonPreviewFitInside", 20, 20,
         [](Canvas& c) {
             c.outline(2, 2, 18, 18, 1.2, kInk);
             Arrow(c, {10, 10}, {5, 5}, kBlue);
             Arrow(c, {10, 10}, {15, 15}, kBlue);
         }},
        {"ButtonPreview1", 20, 20, [](Canvas& c) { Panes(c, 1); }},
        {"ButtonPreview2", 20, 20, [](Canvas& c) { Panes(c, 2); }},
        {"ButtonPreview3", 20, 20, [](Canvas& c) { Panes(c, 3); }},
        {"ButtonPreview4", 20, 20,
         [](Canvas& c) {
             c.rect(2, 2, 18, 18, kInk);
             for (int y = 0; y < 2; ++y)
                 for (int x = 0; x < 2; ++x)
                     c.rect(3 + x * 7.5, 3 + y * 7.5, 9.5 + x * 7.5, 9.5 + y * 7.5, kPaper);
         }},
        {"ButtonPreviewLayoutVert", 20, 20,
         [](Canvas& c) {
             c.rect(2, 3, 18, 17, kInk);
             c.rect(3, 4, 7, 16, kGrey);
             c.rect(8, 4, 17, 16, kPaper);
         }},
        {"ButtonPreviewLayoutHorz", 20, 20,
         [](Canvas& c) {
             c.rect(2, 3, 18, 17, kInk);
             c.rect(3, 4, 17, 12, kPaper);
             c.rect(3, 13, 17, 16, kGrey);
         }},
        // The thumbnail view's version buttons, 20 x 20.
        {"ButtonVersionShow", 20, 20,
         [](Canvas& c) {
             for (int i = 2; i >= 0; --i) {
                 c.rect(3 + i * 3, 3 + i * 2, 13 + i * 3, 13 + i * 2, kInk);
                 c.rect(4 + i * 3, 4 + i * 2, 12 + i * 3, 12 + i * 2, kPaper);
             }
         }},
        {"ButtonVersionHide", 20, 20,
         [](Canvas& c) {
             c.rect(5, 5, 15, 15, kInk);
             c.rect(6, 6, 14, 14, kPaper);
         }},
        // The information bar's rating marks, 14 x 14, on black.
        {"RateStar", 14, 14, [](Canvas& c) { c.fill(Star(7, 7.5, 6.5, 2.7), kStar); }},
        {"RateDot", 14, 14, [](Canvas& c) { c.disc(7, 7, 1.6, kGrey); }},
    };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    for (const Picture& picture : Pictures()) {
        Canvas canvas(picture.w, picture.h);
        picture.draw(canvas);
        if (!canvas.write(folder + "/" + picture.name + ".bmp")) {
            std::fprintf(stderr, "cannot write %s\n", picture.name);
            return 1;
        }
    }
    return 0;
}
