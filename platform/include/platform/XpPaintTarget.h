#pragma once
// A drawing surface for pixmaps: the device context that windows, off-screen
// surfaces and print previews hand to the pixmap drawing functions.
//
// The surface is 32 bits per pixel, rows top-first, each pixel the bytes
// blue, green, red and a fourth byte that the surface keeps at 255 (it has no
// transparency, like a window). It either owns its pixels or draws straight
// into rows the caller holds (an off-screen bitmap, a window's back buffer).
//
// Drawing copies a source rectangle of 32-bit blue-green-red rows (a
// pixmap's rows, used in place without copying) into a target rectangle,
// stretching it when the sizes differ; the source's fourth byte is not
// used, and the pixels of the target are replaced, never blended. Only the
// part inside the clip box changes.
//
// A target is used by one thread at a time.

#include <cstdint>
#include <memory>

// How StretchBits resamples when the sizes differ.
inline constexpr int32_t XP_STRETCH_COLORONCOLOR = 3; // nearest pixel, fast
inline constexpr int32_t XP_STRETCH_HALFTONE = 4;     // filtered (bilinear)

// left <= x < right, top <= y < bottom.
struct XpPaintRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool IsEmpty() const { return !(left < right && top < bottom); }
    bool operator==(const XpPaintRect&) const = default;
};

// 32-bit rows read in place: `height` rows of `width` pixels, top row first,
// `stride` bytes apart.
struct XpPixelRows {
    const uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

class XpPaintTarget {
public:
    // A surface of its own, cleared to black. Not valid (and drawing does
    // nothing) when the size is not positive or memory runs out.
    XpPaintTarget(int32_t width, int32_t height);
    // A surface over the caller's rows (stride a multiple of 4, at least
    // width x 4), which must outlive the target. Drawing sets the fourth
    // byte of the pixels it changes to 255.
    XpPaintTarget(uint8_t* bits, int32_t width, int32_t height, int32_t stride);
    ~XpPaintTarget();

    XpPaintTarget(const XpPaintTarget&) = delete;
    XpPaintTarget& operator=(const XpPaintTarget&) = delete;

    bool IsValid() const;
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    int32_t GetStride() const;
    // The pixels; null when not valid.
    const uint8_t* GetBits() const;
    uint8_t* GetBits();

    // The part of the surface drawing may change: the whole surface unless
    // narrowed. The clip is always inside the surface.
    XpPaintRect GetClipBox() const;
    void SetClipRect(const XpPaintRect& rect);
    void ResetClip();

    // Sets the resampling of StretchBits and answers the previous mode.
    // Modes other than the two above are taken as XP_STRETCH_COLORONCOLOR.
    int32_t SetStretchMode(int32_t mode);
    int32_t GetStretchMode() const;

    // Copies the source rectangle (sx, sy, sw, sh), counted from the top row
    // of the source, into the target rectangle (x, y, w, h). False when a
    // size is not positive, the source rectangle does not lie inside the
    // source rows, or the target is not valid; nothing is drawn then.
    bool StretchBits(int32_t x, int32_t y, int32_t w, int32_t h, const XpPixelRows& source, int32_t sx, int32_t sy,
                     int32_t sw, int32_t sh);

    // Copies the surface's pixels of the rectangle whose top-left corner is
    // (x, y) and whose size is that of the destination rows into them; the
    // pixels outside the surface are left as they are.
    void ReadBits(int32_t x, int32_t y, uint8_t* bits, int32_t width, int32_t height, int32_t stride) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
