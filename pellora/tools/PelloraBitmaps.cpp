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

#include "UiBitmapCanvas.h"

namespace {

using namespace ui_bitmaps;

// The palette the pictures share. Most shapes are painted twice: the full shape in kInk, then the
// same shape drawn in by one unit in a lighter colour, so what stays visible of the first is the
// outline. Swapping the two steps would hide the lighter one.
constexpr Colour kInk{0x3A, 0x3A, 0x3A};
constexpr Colour kPaper{0xFA, 0xFA, 0xF5};
constexpr Colour kFolder{0xE8, 0xB8, 0x4A};
constexpr Colour kBlue{0x2E, 0x6C, 0xC0};
constexpr Colour kGreen{0x2E, 0x9A, 0x4A};
constexpr Colour kRed{0xC8, 0x36, 0x2E};
constexpr Colour kStar{0xF4, 0xC0, 0x20};
constexpr Colour kGrey{0x90, 0x90, 0x90};

// Builds the outline as ten corners that alternate between the outer and the inner radius, 36
// degrees apart.
Polygon Star(double cx, double cy, double outer, double inner)
{
    Polygon poly;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? inner : outer;
        // Starts at -90 degrees, which is straight up because y grows downwards. Star(7, 7.5, 6.5,
        // 2.7) has its top point at (7, 1) and its two lowest points near y = 12.8, so the centre
        // at 7.5 leaves similar margins in a picture 14 high.
        const double a = -M_PI / 2 + i * M_PI / 5;
        poly.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return poly;
}

// A sheet of paper with a folded corner.
void Sheet(Canvas& c, double x0, double y0, double x1, double y1)
{
    c.fill({{x0, y0}, {x1 - 5, y0}, {x1, y0 + 5}, {x1, y1}, {x0, y1}}, kInk);
    // The slanted edge moves in by 1.5 measured along x, which is about 1.06 across the slant, so
    // the cut corner gets nearly the same outline width as the straight sides.
    c.fill({{x0 + 1, y0 + 1}, {x1 - 5.5, y0 + 1}, {x1 - 1, y0 + 5.5}, {x1 - 1, y1 - 1}, {x0 + 1, y1 - 1}}, kPaper);
    // The fold goes on last, as it lies partly over the paper.
    c.fill({{x1 - 5, y0}, {x1 - 5, y0 + 5}, {x1, y0 + 5}}, kInk);
}

// The tab starts at y0 + 2 and the body at y0 + 4, so the two units below y0 stay unpainted: a
// folder given y0 = 6 shows its tab from 8 and its body from 10.
void Folder(Canvas& c, double x0, double y0, double x1, double y1)
{
    c.fill({{x0, y0 + 2}, {x0 + 7, y0 + 2}, {x0 + 9, y0 + 4}, {x1, y0 + 4}, {x1, y1}, {x0, y1}}, kInk);
    c.fill({{x0 + 1, y0 + 3}, {x0 + 6.5, y0 + 3}, {x0 + 8.5, y0 + 5}, {x1 - 1, y0 + 5}, {x1 - 1, y1 - 1}, {x0 + 1, y1 - 1}},
           kFolder);
}

// A round badge that reaches 5 units from its centre. Callers draw it after the picture it marks,
// so that it lies on top.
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
        // Each card sits 3 further right and 3 higher than the one before: the first covers (3, 9)
        // to (17, 21), the last (9, 3) to (23, 15). The last is painted over the others and is the
        // blue one.
        const double o = i * 3;
        c.rect(3 + o, 9 - o, 17 + o, 21 - o, kInk);
        c.rect(4 + o, 10 - o, 16 + o, 20 - o, i == 2 ? kBlue : kPaper);
    }
}

void Arrow(Canvas& c, Point from, Point to, Colour colour)
{
    c.line(from, to, 2.5, colour);
    const double dx = to.x - from.x, dy = to.y - from.y;
    // The two points must differ, since the direction is divided by their distance.
    const double len = std::sqrt(dx * dx + dy * dy);
    const double ux = dx / len, uy = dy / len;
    // The head's base lies at `to`, 4 units to either side, and its tip 3 units beyond, so the
    // arrow ends further out than `to` says.
    c.fill({{to.x + ux * 3, to.y + uy * 3}, {to.x - uy * 4, to.y + ux * 4}, {to.x + uy * 4, to.y - ux * 4}}, colour);
}

// The rotation arrow: most of a ring with a head at its upper right end,
// turning to the left (mirrored: to the right).
void Rotation(Canvas& c, bool left)
{
    const double cx = 12, cy = 13, r = 7, w = 2.5;
    // From -60 to 210 degrees, three quarters of a turn. With y growing downwards, rising angles
    // run clockwise on the picture.
    const double a0 = -M_PI / 3, a1 = M_PI * 7 / 6;
    // Mirrors about x = 12, the middle of a 24-wide picture. Every point of ring and head must
    // pass through it, or the right-turning version would come apart.
    auto place = [left](Point p) { return left ? p : Point{24 - p.x, p.y}; };
    Polygon ring;
    const int steps = 32;
    for (int i = 0; i <= steps; ++i) {
        const double a = a0 + (a1 - a0) * i / steps;
        ring.push_back(place({cx + (r + w / 2) * std::cos(a), cy + (r + w / 2) * std::sin(a)}));
    }
    // The inner edge runs backwards from where the outer one ended, so the points form one closed
    // band that doesn't cross itself.
    for (int i = steps; i >= 0; --i) {
        const double a = a0 + (a1 - a0) * i / steps;
        ring.push_back(place({cx + (r - w / 2) * std::cos(a), cy + (r - w / 2) * std::sin(a)}));
    }
    c.fill(ring, kInk);
    // The head at the arc's start, pointing against the arc's direction.
    const Point at{cx + r * std::cos(a0), cy + r * std::sin(a0)};
    // d is the tangent turned against rising angles, here up and to the left; n points outwards
    // along the radius and spans the head's base.
    const Point d{std::sin(a0), -std::cos(a0)};
    const Point n{std::cos(a0), std::sin(a0)};
    c.fill({place({at.x + d.x * 5, at.y + d.y * 5}), place({at.x + n.x * 4.5, at.y + n.y * 4.5}),
            place({at.x - n.x * 4.5, at.y - n.y * 4.5})},
           kBlue);
}

// A magnifier with an optional plus or minus.
void Magnifier(Canvas& c, int sign)
{
    // The handle below starts about 5.66 from the lens centre, close to the ring's radius of 5.5,
    // so the two join.
    c.arc(8.5, 8.5, 5.5, 2, 0, 2 * M_PI, kInk);
    c.line({12.5, 12.5}, {18, 18}, 3, kInk);
    if (sign != 0)
        c.rect(6, 7.8, 11, 9.2, kInk);
    // A plus is the minus bar with this upright added; a sign of 0 leaves the lens empty.
    if (sign > 0)
        c.rect(7.8, 6, 9.2, 11, kInk);
}

// The panes of a preview layout: count panes side by side.
void Panes(Canvas& c, int count)
{
    c.rect(2, 4, 18, 16, kInk);
    // Shares out the 14 units between x = 3 and 17. With two panes w is 7: the first covers 3 to
    // 9.5, the second 10.5 to 16.5, with one unit of ink between them.
    const double w = 14.0 / count;
    for (int i = 0; i < count; ++i)
        c.rect(3 + i * w + (i ? 0.5 : 0), 5, 3 + (i + 1) * w - 0.5, 15, kPaper);
}

// The name becomes the file name, so it must be unique in the table. The draw function works in
// absolute coordinates for this w and h: changing the size doesn't scale the drawing.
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
             // The two pictures are painted over the folder, the blue one last and overlapping the
             // first.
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
             // The tip lands at x = 23 and the base corners at y = 16 and 24, right at the lower
             // edge of the picture.
             Arrow(c, {15, 20}, {20, 20}, kBlue);
         }},
        {"ButtonRotateLeft", 24, 24, [](Canvas& c) { Rotation(c, true); }},
        {"ButtonRotateRight", 24, 24, [](Canvas& c) { Rotation(c, false); }},
        {"ButtonLayoutPreview", 24, 24,
         [](Canvas& c) {
             c.rect(2, 3, 22, 21, kInk);
             c.rect(3, 4, 21, 16, kPaper);
             // The boxes are 3.5 wide in steps of 4.5, from 3.5 to 20.5, and lie on the ink band
             // left below the paper.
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
             // The same upright as in the plus, without the crossbar.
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
             // Panes of 6.5 in steps of 7.5 leave one unit of ink between them and around them.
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
             // Counts down so that the frontmost sheet, at the upper left, is painted last.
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
        // The thumbnails' rating marks, drawn pixel by pixel: at 10 x 10 a
        // sampled star would blur into a blot.
        {"RateStarSmall", 10, 10,
         [](Canvas& c) {
             constexpr Colour kMark{0x40, 0x40, 0x40};
             // The arguments are left, top, width and height in whole pixels. The star is
             // symmetric about column 4 and takes 9 columns and 8 rows, so column 9 and the last
             // two rows stay empty.
             c.fillRect(4, 0, 1, 3, kMark, 1.0);
             c.fillRect(0, 3, 9, 1, kMark, 1.0);
             c.fillRect(1, 4, 7, 1, kMark, 1.0);
             c.fillRect(3, 5, 3, 1, kMark, 1.0);
             c.fillRect(2, 6, 5, 1, kMark, 1.0);
             c.fillRect(2, 7, 1, 1, kMark, 1.0);
             c.fillRect(6, 7, 1, 1, kMark, 1.0);
         }},
        {"RateDotSmall", 10, 10, [](Canvas& c) { c.fillRect(4, 4, 2, 2, Colour{0xA0, 0xA0, 0xA0}, 1.0); }},
    };
}

} // namespace

// Draws each table entry on a canvas of its own and writes it before going on to the next. Answers
// 2 for a wrong call and 1 at the first file that can't be written; pictures written before that
// stay in the folder.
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
