#pragma once
// The out-of-gamut policies of the output converters: warning colours
// painted over display pixels whose working-space values lie at the edge of
// the working space, as the option flags ask:
//
//   bfOobGamutMark (4)      a channel at either end of the range: grey
//                           (128, 128, 128);
//   bfOobHighlightMark (2)  a blown highlight, all three channels at least
//                           250 and two of them at least 254: magenta
//                           (255, 0, 255);
//   bfOobShadowMark (1)     a blocked shadow, all three at most 5 and two
//                           of them at most 1: yellow (255, 255, 0).
//
// The tested values are the channels of the tone step (the values the
// histogram counts) >> 8, limited to 0..255, so a mark is decided in the
// working space whatever the output space, and the mark colours are written
// as they are, unconverted. The tests run in this order, each on the tested
// values (never on the pixel), a later mark replacing an earlier one; other
// bits mean nothing. Only the three colour channels are written: the alpha
// byte keeps its value.
//
// BfPixelOobChecker<Pixel> holds a copy of the converter's option flags for
// one convert call; BfPixelOobCheckerNoCheck<Pixel> marks nothing.

#include <cstdint>

#include "framework/convert/BfOutputTables.h"

inline constexpr int32_t bfOobShadowMark = 1;
inline constexpr int32_t bfOobHighlightMark = 2;
inline constexpr int32_t bfOobGamutMark = 4;

template <class Pixel>
class BfPixelOobCheckerNoCheck {
public:
    static constexpr bool kMarks = false;

    void setFlags(int32_t) {}
    void mark(int32_t, int32_t, int32_t, Pixel&) const {}
};

template <class Pixel>
class BfPixelOobChecker {
public:
    static constexpr bool kMarks = true;

    void setFlags(int32_t flags) { m_flags = flags; }
    int32_t flags() const { return m_flags; }

    void mark(int32_t tr, int32_t tg, int32_t tb, Pixel& p) const
    {
        if ((m_flags & bfOobGamutMark) && (tr == 0 || tr == 255 || tg == 0 || tg == 255 || tb == 0 || tb == 255))
            paint(128, 128, 128, p);
        if ((m_flags & bfOobHighlightMark) && tr >= 250 && tg >= 250 && tb >= 250 &&
            (tr >= 254) + (tg >= 254) + (tb >= 254) >= 2)
            paint(255, 0, 255, p);
        if ((m_flags & bfOobShadowMark) && tr <= 5 && tg <= 5 && tb <= 5 && (tr <= 1) + (tg <= 1) + (tb <= 1) >= 2)
            paint(255, 255, 0, p);
    }

private:
    // An 8-bit colour (x 257 on the 16-bit scale).
    static void paint(int32_t r, int32_t g, int32_t b, Pixel& p) { bfStorePixel(r * 257, g * 257, b * 257, p); }

    int32_t m_flags = 0;
};
