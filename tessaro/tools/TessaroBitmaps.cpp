// Writes the converter's button bitmaps: 32-bit bitmap files with alpha,
// drawn here from simple shapes, so that the program ships images of its
// own. Usage: tessaro_bitmaps <folder>; writes "<id>.bmp" for every id below,
// and the cursors as PNG files.
//
// Strips of the pixmap buttons hold four looks stacked top to bottom:
// normal, pressed, disabled, hover. Single images are the pick buttons'.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "UiBitmapCanvas.h"

namespace {

using namespace ui_bitmaps;

constexpr Colour kGlyph{0x3A, 0x3A, 0x3A};
constexpr Colour kHoverGlyph{0x1E, 0x5A, 0xB4};
constexpr Colour kShade{0x00, 0x00, 0x00};

using Shape = std::vector<std::vector<Point>>;

Shape Moved(const Shape& shape, double dx, double dy)
{
    Shape out = shape;
    for (auto& poly : out)
        for (Point& p : poly) {
            p.x += dx;
            p.y += dy;
        }
    return out;
}

// A strip of four looks of a glyph in a size x size cell.
Canvas Strip(int size, const Shape& glyph)
{
    Canvas c(size, size * 4);
    for (const auto& poly : glyph)
        c.fill(poly, kGlyph, 1.0, 0);
    // Pressed: a soft shade behind the glyph, which moves one pixel.
    c.fillRect(1, size + 1, size - 2, size - 2, kShade, 0.18);
    for (const auto& poly : Moved(glyph, 1, 1))
        c.fill(poly, kGlyph, 1.0, size);
    for (const auto& poly : glyph)
        c.fill(poly, kGlyph, 0.35, 2 * size);
    c.fillRect(1, 3 * size + 1, size - 2, size - 2, kHoverGlyph, 0.12);
    for (const auto& poly : glyph)
        c.fill(poly, kHoverGlyph, 1.0, 3 * size);
    return c;
}

// A strip of two button states of four looks each: the plain state, then
// the latched one, whose every look has the pressed shade.
Canvas TwoStateStrip(int size, const Shape& glyph)
{
    Canvas c(size, size * 8);
    for (int state = 0; state < 2; ++state) {
        for (int look = 0; look < 4; ++look) {
            const int top = (state * 4 + look) * size;
            const bool down = state == 1 || look == 1;
            if (down)
                c.fillRect(1, top + 1, size - 2, size - 2, kShade, 0.25);
            if (look == 3)
                c.fillRect(1, top + 1, size - 2, size - 2, kHoverGlyph, 0.12);
            const Colour ink = look == 3 ? kHoverGlyph : kGlyph;
            for (const auto& poly : down ? Moved(glyph, 1, 1) : glyph)
                c.fill(poly, ink, look == 2 ? 0.35 : 1.0, top);
        }
    }
    return c;
}

// An eyedropper pointing to the lower left, with a swatch of the colour it
// picks in the upper right.
Canvas Pipette(Colour swatch)
{
    Canvas c(20, 20);
    // The tube, a slanted bar from (4, 16) to (13, 7).
    c.fill({{3, 15.5}, {12, 6.5}, {14, 8.5}, {5, 17.5}}, kGlyph, 1.0, 0);
    // The bulb.
    c.fill({{11.5, 5}, {14.5, 2}, {18, 5.5}, {15, 8.5}}, kGlyph, 1.0, 0);
    // The tip.
    c.fill({{3, 15.5}, {5, 17.5}, {2, 18.5}}, kGlyph, 1.0, 0);
    c.fillRect(1, 1, 7, 7, kGlyph, 1.0);
    c.fillRect(2, 2, 5, 5, swatch, 1.0);
    return c;
}

// One part of the master palette's skinned buttons: five looks of 24 rows
// stacked top to bottom (normal, hover, checked, disabled, checked with
// hover). part 0 is the left cap, 1 the middle band, 2 the right cap.
Canvas SkinPart(int part)
{
    constexpr int kBand = 24;
    const int w = part == 1 ? 1 : 3;
    Canvas c(w, kBand * 5);
    struct Look {
        Colour top, bottom, frame;
    };
    const Look looks[5] = {
        {{0xF4, 0xF4, 0xF4}, {0xD6, 0xD6, 0xD6}, {0x8C, 0x8C, 0x8C}},
        {{0xF6, 0xFA, 0xFF}, {0xD4, 0xE2, 0xF4}, {0x5A, 0x82, 0xB8}},
        {{0xB8, 0xCC, 0xE6}, {0xD8, 0xE4, 0xF2}, {0x3C, 0x5E, 0x96}},
        {{0xEC, 0xEC, 0xEC}, {0xE2, 0xE2, 0xE2}, {0xBC, 0xBC, 0xBC}},
        {{0xA6, 0xC2, 0xEA}, {0xCE, 0xDE, 0xF4}, {0x2A, 0x50, 0x90}},
    };
    for (int s = 0; s < 5; ++s) {
        const Look& l = looks[s];
        const int top = s * kBand;
        // The rounded end: the outer column of a cap is framed, its corners
        // open; the rest holds the gradient between two frame rows.
        const int edge = part == 0 ? 0 : part == 2 ? w - 1 : -1;
        const int inner = part == 0 ? 1 : w - 2;
        for (int x = 0; x < w; ++x) {
            if (x == edge) {
                c.fillRect(x, top + 2, 1, kBand - 4, l.frame, 1.0);
                c.fillRect(x, top + 1, 1, 1, l.frame, 0.4);
                c.fillRect(x, top + kBand - 2, 1, 1, l.frame, 0.4);
                continue;
            }
            for (int y = 1; y < kBand - 1; ++y) {
                const double t = double(y - 1) / (kBand - 3);
                const Colour g{uint8_t(l.top.r + (l.bottom.r - l.top.r) * t),
                               uint8_t(l.top.g + (l.bottom.g - l.top.g) * t),
                               uint8_t(l.top.b + (l.bottom.b - l.top.b) * t)};
                c.fillRect(x, top + y, 1, 1, g, 1.0);
            }
            c.fillRect(x, top, 1, 1, l.frame, 1.0);
            c.fillRect(x, top + kBand - 1, 1, 1, l.frame, 1.0);
            if (edge >= 0 && x == inner) {
                c.fillRect(x, top + 1, 1, 1, l.frame, 1.0);
                c.fillRect(x, top + kBand - 2, 1, 1, l.frame, 1.0);
            }
        }
    }
    return c;
}

// A 16 x 16 icon of the master palette's buttons.
Canvas Icon(const Shape& shape, Colour colour)
{
    Canvas c(16, 16);
    for (const auto& poly : shape)
        c.fill(poly, colour, 1.0, 0);
    return c;
}

std::vector<Point> Box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Three sheets stacked from the back to the front, each framed.
Canvas Sheets()
{
    Canvas c(16, 16);
    for (int i = 0; i < 3; ++i) {
        const int x = 5 - 2 * i;
        const int y = 1 + 3 * i;
        c.fillRect(x, y, 10, 8, kGlyph, 1.0);
        c.fillRect(x + 1, y + 1, 8, 6, {0xFF, 0xFF, 0xFF}, 1.0);
    }
    return c;
}

// The main toolbar's strip: one 32 x 32 cell per button, in the toolbar's
// order: open, save as, undo, redo, hand, zoom, select area, zoom in, zoom
// out, fit, 100 %, rotate left, rotate right, and the three palette groups.
Canvas ToolBarStrip()
{
    const Colour blue{0x1E, 0x5A, 0xB4};
    const Colour paper{0xFF, 0xFF, 0xFF};
    const Colour folder{0xE8, 0xB8, 0x40};
    std::vector<std::pair<Shape, Colour>> cells[16];
    auto frame = [](double x0, double y0, double x1, double y1, double w) {
        return Shape{Box(x0, y0, x1, y0 + w), Box(x0, y1 - w, x1, y1), Box(x0, y0, x0 + w, y1), Box(x1 - w, y0, x1, y1)};
    };
    cells[0] = {{{{{3, 8}, {12, 8}, {14, 11}, {29, 11}, {29, 26}, {3, 26}}}, folder}, {frame(3, 8, 29, 26, 1.5), kGlyph}};
    cells[1] = {{{Box(5, 4, 27, 28)}, blue}, {{Box(9, 4, 23, 13)}, paper}, {{Box(9, 19, 23, 28)}, paper}};
    cells[2] = {{{{{4, 14}, {13, 6}, {13, 11}, {26, 11}, {26, 24}, {21, 24}, {21, 17}, {13, 17}, {13, 22}}}, blue}};
    cells[3] = {{{{{28, 14}, {19, 6}, {19, 11}, {6, 11}, {6, 24}, {11, 24}, {11, 17}, {19, 17}, {19, 22}}}, blue}};
    cells[4] = {{{Box(8, 14, 24, 28), Box(8, 6, 11, 14), Box(12, 4, 15, 14), Box(16, 4, 19, 14), Box(20, 6, 23, 14),
                  {{4, 16}, {8, 14}, {8, 22}}},
                 {0xE0, 0xA8, 0x8A}},
                {frame(8, 14, 24, 28, 1), kGlyph}};
    cells[5] = {{frame(4, 4, 20, 20, 3), kGlyph}, {{{{18, 20}, {20, 18}, {29, 27}, {27, 29}}}, kGlyph}};
    Shape dashes;
    for (int i = 0; i < 6; ++i) {
        dashes.push_back(Box(4 + 4 * i, 6, 6 + 4 * i, 8));
        dashes.push_back(Box(4 + 4 * i, 24, 6 + 4 * i, 26));
        dashes.push_back(Box(4, 6 + 3.3 * i, 6, 7.6 + 3.3 * i));
        dashes.push_back(Box(26, 6 + 3.3 * i, 28, 7.6 + 3.3 * i));
    }
    cells[6] = {{dashes, kGlyph}};
    cells[7] = {{frame(4, 4, 20, 20, 3), kGlyph}, {{{{18, 20}, {20, 18}, {29, 27}, {27, 29}}}, kGlyph},
                {{Box(8, 11, 16, 13), Box(11, 8, 13, 16)}, blue}};
    cells[8] = {{frame(4, 4, 20, 20, 3), kGlyph}, {{{{18, 20}, {20, 18}, {29, 27}, {27, 29}}}, kGlyph},
                {{Box(8, 11, 16, 13)}, blue}};
    cells[9] = {{{Box(4, 4, 12, 6), Box(4, 4, 6, 12), Box(20, 4, 28, 6), Box(26, 4, 28, 12), Box(4, 26, 12, 28),
                  Box(4, 20, 6, 28), Box(20, 26, 28, 28), Box(26, 20, 28, 28)},
                 kGlyph},
                {{Box(10, 10, 22, 22)}, blue}};
    cells[10] = {{{Box(6, 8, 9, 24), Box(4, 8, 9, 11), Box(14, 12, 17, 15), Box(14, 18, 17, 21), Box(23, 8, 26, 24),
                   Box(21, 8, 26, 11)},
                  kGlyph}};
    cells[11] = {{{Box(12, 14, 28, 28)}, blue},
                 {{{{4, 10}, {10, 4}, {10, 8}, {20, 8}, {20, 12}, {10, 12}, {10, 16}}}, kGlyph}};
    cells[12] = {{{Box(4, 14, 20, 28)}, blue},
                 {{{{28, 10}, {22, 4}, {22, 8}, {12, 8}, {12, 12}, {22, 12}, {22, 16}}}, kGlyph}};
    for (int g = 0; g < 3; ++g) {
        Shape bars;
        for (int b = 0; b <= g; ++b)
            bars.push_back(Box(9, 11 + 5 * b, 23, 13 + 5 * b));
        cells[13 + g] = {{{Box(5, 4, 27, 28)}, kGlyph}, {{Box(6, 5, 26, 27)}, paper}, {bars, blue}};
    }
    Canvas c(32 * 16, 32);
    for (int k = 0; k < 16; ++k)
        for (const auto& part : cells[k])
            for (const auto& poly : part.first)
                c.fill(Moved({poly}, 32.0 * k, 0)[0], part.second, 1.0, 0);
    return c;
}

// The tone-curve palette's cursors are PNG files: a window's cursors need
// the alpha that the desktop's bitmap reader does not take from a bitmap
// file. Written uncompressed (stored deflate blocks).
bool WritePng(const Canvas& c, const std::string& path)
{
    uint32_t table[256];
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t v = n;
        for (int k = 0; k < 8; ++k)
            v = (v & 1) ? 0xEDB88320u ^ (v >> 1) : v >> 1;
        table[n] = v;
    }
    std::vector<uint8_t> raw;
    for (int y = 0; y < c.height(); ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < c.width(); ++x) {
            const uint8_t* p = &c.pixels()[(size_t(y) * c.width() + x) * 4];
            raw.insert(raw.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    std::vector<uint8_t> z{0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + n >= raw.size();
        z.push_back(last ? 1 : 0);
        z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + ptrdiff_t(at), raw.begin() + ptrdiff_t(at + n));
        at += n;
        if (last)
            break;
    }
    const uint32_t adler = (b << 16) | a;
    z.insert(z.end(), {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)});

    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto be32 = [](std::vector<uint8_t>& to, uint32_t v) {
        to.insert(to.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        be32(out, uint32_t(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        uint32_t crc = 0xFFFFFFFFu;
        for (uint8_t v : body)
            crc = table[(crc ^ v) & 0xFF] ^ (crc >> 8);
        out.insert(out.end(), body.begin(), body.end());
        be32(out, crc ^ 0xFFFFFFFFu);
    };
    std::vector<uint8_t> header;
    be32(header, uint32_t(c.width()));
    be32(header, uint32_t(c.height()));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA
    chunk("IHDR", header);
    chunk("IDAT", z);
    chunk("IEND", {});
    return WriteFile(path, out);
}

constexpr Colour kBlack{0, 0, 0};
constexpr Colour kWhite{0xFF, 0xFF, 0xFF};

// The shape in white grown by about a pixel, then in black: readable on
// dark and light pictures alike.
void Outlined(Canvas& c, const Shape& shape)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            for (const auto& poly : Moved(shape, dx, dy))
                c.fill(poly, kWhite, 1.0, 0);
    for (const auto& poly : shape)
        c.fill(poly, kBlack, 1.0, 0);
}

// A 24 x 24 cursor of the tone-curve palette.
Canvas Cursor(const Shape& shape)
{
    Canvas c(24, 24);
    Outlined(c, shape);
    return c;
}

// Four arrows around the hot spot (11.5, 11.5), for moving a point.
Shape MoveArrows()
{
    return {Box(5, 10.5, 8.5, 12.5),           Box(14.5, 10.5, 18, 12.5),
            Box(10.5, 5, 12.5, 8.5),           Box(10.5, 14.5, 12.5, 18),
            {{2, 11.5}, {6, 7.5}, {6, 15.5}},  {{21, 11.5}, {17, 7.5}, {17, 15.5}},
            {{11.5, 2}, {7.5, 6}, {15.5, 6}},  {{11.5, 21}, {7.5, 17}, {15.5, 17}}};
}

// --- The image windows' cursors (32 x 32): black shapes with a white edge.

std::vector<Point> Disc(double cx, double cy, double r)
{
    std::vector<Point> poly;
    for (int i = 0; i < 32; ++i) {
        const double a = i * 3.14159265358979 / 16;
        poly.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return poly;
}

// A magnifier: a ring around (12, 12) and a handle to the lower right;
// sign 1 a plus, -1 a minus, 0 a bar across (no further zoom).
Canvas Magnifier(int sign)
{
    Canvas c(32, 32);
    Outlined(c, {Disc(12, 12, 9), {{17, 19}, {19, 17}, {28, 26}, {26, 28}}});
    c.fill(Disc(12, 12, 7), kWhite, 1.0, 0);
    if (sign != 0)
        c.fill(Box(8, 11, 16, 13), kBlack, 1.0, 0);
    if (sign > 0)
        c.fill(Box(11, 8, 13, 16), kBlack, 1.0, 0);
    return c;
}

// An open hand (the fingers spread up) or a closed one (curled fingers).
Canvas Hand(bool closed)
{
    Canvas c(32, 32);
    Shape shape = {Box(9, 14, 24, 26), {{9, 22}, {24, 22}, {21, 29}, {12, 29}}};
    const double top = closed ? 11 : 4;
    for (int i = 0; i < 4; ++i)
        shape.push_back(Box(9.5 + i * 3.6, top + (i == 0 || i == 3 ? 2 : 0), 12 + i * 3.6, 16));
    if (closed)
        shape.push_back({{8, 17}, {10, 16}, {11, 21}, {9, 22}});
    else
        shape.push_back({{3, 14}, {5, 12}, {10, 17}, {9, 21}});
    Outlined(c, shape);
    // The gaps between the fingers.
    for (int i = 1; i < 4; ++i)
        c.fill(Box(11.8 + (i - 1) * 3.6, top + 3, 12.6 + (i - 1) * 3.6, 15), kWhite, 1.0, 0);
    return c;
}

Canvas CrossHair()
{
    Canvas c(32, 32);
    Outlined(c, {Box(15, 3, 17, 13), Box(15, 19, 17, 29), Box(3, 15, 13, 17), Box(19, 15, 29, 17)});
    return c;
}

// A pipette whose point is the lower-left pixel (1, 30).
Canvas PickPipette()
{
    Canvas c(32, 32);
    Outlined(c, {{{1.5, 30.5}, {3, 25}, {19, 9}, {23, 13}, {7, 29}},
                 {{18, 7}, {24, 1.5}, {30.5, 8}, {25, 14}},
                 Box(16, 9, 18, 11)});
    c.fill({{5, 26}, {19, 12}, {20, 13}, {6, 27}}, kWhite, 1.0, 0);
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    struct Item {
        int id;
        Canvas canvas;
    };
    const Item items[] = {
        // A child palette's caption button: shown (331, pointing down) and
        // hidden (330, pointing right).
        {330, Strip(12, {{{4, 2.5}, {9, 6}, {4, 9.5}}})},
        {331, Strip(12, {{{2.5, 4}, {9.5, 4}, {6, 9}}})},
        // Make smaller (320, a chevron up over a bar) and larger (321, down).
        {320, Strip(16, {{{3, 10}, {8, 5}, {13, 10}, {11, 12}, {8, 9}, {5, 12}}, {{3, 2}, {13, 2}, {13, 4}, {3, 4}}})},
        {321, Strip(16, {{{3, 6}, {8, 11}, {13, 6}, {11, 4}, {8, 7}, {5, 4}}, {{3, 12}, {13, 12}, {13, 14}, {3, 14}}})},
        // The white-balance palette's pick buttons: grey point, skin tone.
        {323, Pipette({0x9A, 0x9A, 0x9A})},
        {324, Pipette({0xE0, 0xA8, 0x8A})},
        // The master palette's skinned buttons: left cap, right cap, middle.
        {303, SkinPart(0)},
        {304, SkinPart(2)},
        {305, SkinPart(1)},
        // Its icons: histogram (bars), navigator (a frame within a picture),
        // information (an i), version stack (stacked sheets).
        {306, Icon({Box(2, 10, 4, 14), Box(5, 6, 7, 14), Box(8, 3, 10, 14), Box(11, 8, 13, 14), Box(1, 14, 15, 15)},
                   kGlyph)},
        {307, Icon({Box(1, 2, 15, 3), Box(1, 13, 15, 14), Box(1, 2, 2, 14), Box(14, 2, 15, 14), Box(5, 5, 11, 6),
                    Box(5, 10, 11, 11), Box(5, 5, 6, 11), Box(10, 5, 11, 11)},
                   {0x1E, 0x5A, 0xB4})},
        {310, Icon({Box(7, 3, 9, 5), Box(7, 6.5, 9, 13), Box(6, 6.5, 7, 7.5), Box(6, 12, 10, 13)}, {0x1E, 0x5A, 0xB4})},
        {319, Sheets()},
        // The main toolbar's button images.
        {300, ToolBarStrip()},
        // The file browser: choose a folder (322, a folder), and the view
        // modes thumbnails (327, four squares), information (328, a square
        // beside lines) and details (329, rows).
        {322, Strip(16, {{{2, 4}, {6, 4}, {7, 5.5}, {14, 5.5}, {14, 13}, {2, 13}}})},
        {327, TwoStateStrip(16, {{{2, 2}, {7, 2}, {7, 7}, {2, 7}}, {{9, 2}, {14, 2}, {14, 7}, {9, 7}},
                                 {{2, 9}, {7, 9}, {7, 14}, {2, 14}}, {{9, 9}, {14, 9}, {14, 14}, {9, 14}}})},
        {328, TwoStateStrip(16, {{{2, 3}, {7, 3}, {7, 8}, {2, 8}}, {{9, 3}, {14, 3}, {14, 4.5}, {9, 4.5}},
                                 {{9, 6.5}, {14, 6.5}, {14, 8}, {9, 8}}, {{2, 10}, {7, 10}, {7, 15}, {2, 15}},
                                 {{9, 10}, {14, 10}, {14, 11.5}, {9, 11.5}}})},
        {329, TwoStateStrip(16, {{{2, 2.5}, {14, 2.5}, {14, 4}, {2, 4}}, {{2, 6}, {14, 6}, {14, 7.5}, {2, 7.5}},
                                 {{2, 9.5}, {14, 9.5}, {14, 11}, {2, 11}}, {{2, 13}, {14, 13}, {14, 14.5}, {2, 14.5}}})},
    };
    for (const Item& item : items) {
        const std::string path = folder + "/" + std::to_string(item.id) + ".bmp";
        if (!item.canvas.write(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    // The tone-curve palette's cursors: over a point (the arrows around an
    // open point), dragging it (around a filled point), and adding a point
    // (a pointer with a plus).
    Shape over = MoveArrows();
    for (const auto& side : {Box(9, 9, 14, 10), Box(9, 13, 14, 14), Box(9, 9, 10, 14), Box(13, 9, 14, 14)})
        over.push_back(side);
    Shape held = MoveArrows();
    held.push_back(Box(9, 9, 14, 14));
    const struct {
        const char* name;
        Canvas canvas;
    } cursors[] = {
        {"ToneCurvePoint.png", Cursor(over)},
        {"ToneCurveDrag.png", Cursor(held)},
        {"ToneCurveAdd.png", Cursor({{{1, 1}, {1, 17}, {5, 13}, {8, 20}, {10, 19}, {7, 12}, {12, 12}},
                                     Box(14, 17, 22, 19),
                                     Box(17, 14, 19, 22)})},
    };
    for (const auto& cursor : cursors) {
        const std::string path = folder + "/" + cursor.name;
        if (!WritePng(cursor.canvas, path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    // The image windows' cursors.
    const Item imageCursors[] = {
        {280, CrossHair()}, {281, Magnifier(0)}, {282, Hand(true)}, {283, PickPipette()},
        {284, Hand(false)}, {285, Magnifier(1)}, {286, Magnifier(-1)},
    };
    for (const Item& item : imageCursors) {
        const std::string path = folder + "/" + std::to_string(item.id) + ".png";
        if (!WritePng(item.canvas, path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
