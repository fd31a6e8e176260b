#pragma once
// BfPixelInformation: what the information palette prints for the pixel the
// user points at. The document controller makes one per pointed pixel and
// attaches it to the pixel-information notification.
//
// From one engine pixel (working RGB, Q14, power-encoded) it computes the
// values the display shows once the pixel has gone through the document's
// working colour space and its tone curves, on the 16-bit scale (0 to
// 65535): red, green and blue after their curves, and the luminance after
// the master curve. The steps are those of the output converters' tone path
// (BfWorkingSpaces.h, BfPixelToneCurve.h), so the readout matches the
// picture: linearise, into the working space (1 sRGB, 2 Adobe RGB, 3 wide
// gamut), split into luma and chroma, master curve on the luma, merge, and
// the red, green and blue curves.
//
// A document whose working space is none of the three gives a valid object
// with all four values 0; so does a tone table that cannot be made. The
// constructor reads the document's image information and development
// parameters without locking the document: the caller holds whatever lock
// its operation needs. The object is immutable once made and may be read
// from any thread.

#include <cstdint>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "framework/BfObject.h"

class BfDocument;

class BfPixelInformation : public BfObject {
public:
    // The empty readout: not valid, points and values 0.
    BfPixelInformation() = default;
    // The readout of the engine pixel (inRed, inGreen, inBlue) of image slot
    // imageIndex of the document; viewPoint is where the user points in the
    // view, imagePoint the pixel's position in the image.
    BfPixelInformation(const int32_t viewPoint[2], const int32_t imagePoint[2], int16_t inRed, int16_t inGreen,
                       int16_t inBlue, XpSharedPtr<BfDocument> document, int32_t imageIndex);

    bool isValid() const { return m_valid; }
    const XpPoint& viewPoint() const { return m_viewPoint; }
    const XpPoint& imagePoint() const { return m_imagePoint; }
    uint16_t red() const { return m_red; }
    uint16_t green() const { return m_green; }
    uint16_t blue() const { return m_blue; }
    uint16_t luminance() const { return m_luminance; }

private:
    bool m_valid = false;
    XpPoint m_viewPoint;
    XpPoint m_imagePoint;
    uint16_t m_red = 0;
    uint16_t m_green = 0;
    uint16_t m_blue = 0;
    uint16_t m_luminance = 0;
};
