#pragma once
// Drawing a region of a pixmap into a 24-bit buffer (the off-screen buffer
// of a double-buffered control, the browser's screen), scaled to a
// destination rectangle and mixed in with a constant opacity and, for
// 32-bit sources, each pixel's own alpha. All integer; blends divide by
// shifting (8 for one weight of 0 to 255, 16 for two), never by 255, so
// full weight never quite reaches the source:
//
// - copy:                    d' = s
// - constant opacity o:      d' = d + ((o × (s − d)) >> 8)
// - source alpha a:          a = 0 leaves d, a = 255 copies, else
//                            d' = d + ((a × (s − d)) >> 8)
// - alpha times opacity:     d' = d + ((a × o × (s − d)) >> 16)
//
// Only the opacity's low byte counts: 0 (or 256) draws nothing, 255 takes
// the opaque rule (copy, source alpha), any other value the blending one.
//
// The destination must be a 24-bit pixmap (three bytes blue, green, red);
// a source is 32-bit (blue, green, red, alpha) or 24-bit (three bytes,
// each mixed into the same byte of the destination); other pixmaps are not
// drawn. Rectangles are (x, y, width, height), right and bottom exclusive;
// the destination is in buffer pixels, the source in source pixels.
//
// Scaling: nearest-neighbour with 16.16 fixed-point steps
// (step = size × 65,536 / destination size; source x = sx + (((x − dx) ×
// stepX) >> 16)), or bilinear (position p = i × step + 8, index and 16-bit
// fraction, the last column and row reached only as second samples).
// Steps and positions are computed in 64 bits, so sources of any size are
// drawn as a 64-bit computation says. Only the part of the destination
// rectangle that lies in the buffer and maps into the source is written;
// equal sizes (dw = sw, dh = sh) go to the same-size routines.
//
// The routines keep no state and take no lock; neither pixmap may change
// during a call.

#include <cstdint>

class XpPixmapBase;

// Chooses as a painter does: bilinear when dw is below the whole source
// pixmap's width and dh below its height, else nearest; 32- or 24-bit by
// the source's plane 0.
void lfDrawPixmap(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                  const XpPixmapBase& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity);

// The dispatchers: by the opacity's low byte.
void lfDrawPixmap24(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                    const XpPixmapBase& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity);
void lfDrawPixmap24Smooth(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                          const XpPixmapBase& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity);
void lfDrawPixmap32(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                    const XpPixmapBase& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity);
void lfDrawPixmap32Smooth(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                          const XpPixmapBase& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity);

// The scaling routines (the opacity is used by the blending ones only).
#define LF_DECLARE_SCALING(name)                                                                                      \
    void name(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const XpPixmapBase& source, \
              int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity)
LF_DECLARE_SCALING(lfStretchCopy24);
LF_DECLARE_SCALING(lfStretchBlend24);
LF_DECLARE_SCALING(lfStretchAlpha32);
LF_DECLARE_SCALING(lfStretchAlphaBlend32);
LF_DECLARE_SCALING(lfSmoothCopy24);
LF_DECLARE_SCALING(lfSmoothBlend24);
LF_DECLARE_SCALING(lfSmoothAlpha32);
LF_DECLARE_SCALING(lfSmoothAlphaBlend32);
#undef LF_DECLARE_SCALING

// The same-size routines: a width × height block from (sx, sy) to (dx, dy).
void lfCopy24(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t width, int32_t height,
              const XpPixmapBase& source, int32_t sx, int32_t sy);
void lfBlend24(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t width, int32_t height,
               const XpPixmapBase& source, int32_t sx, int32_t sy, int32_t opacity);
void lfAlpha32(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t width, int32_t height,
               const XpPixmapBase& source, int32_t sx, int32_t sy);
void lfAlphaBlend32(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t width, int32_t height,
                    const XpPixmapBase& source, int32_t sx, int32_t sy, int32_t opacity);
