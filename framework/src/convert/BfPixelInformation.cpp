/*
 * Computes the output colour and luminance of a single pixel from its 16-bit input components. The
 * constructor does all the work: it checks the colour space of the document, prepares the tone
 * curves of the image and runs the components through both. If a step fails, it returns before the
 * four results are assigned.
 */
#include "framework/convert/BfPixelInformation.h"

#include "framework/BfDocument.h"
#include "framework/convert/BfOutputTables.h"
#include "framework/convert/BfPixelToneCurve.h"
#include "framework/convert/BfWorkingSpaces.h"

namespace {

// Work supplies the conversion into the output space. It gets linearised components, and the tone
// curves are applied to its result, so the three steps can't be swapped.
template <class Work>
BfToned readout(const BfPixelToneCurve& tone, int16_t r, int16_t g, int16_t b)
{
    const BfOutputTables t = BfOutputTables::get();
    return tone.apply(Work::apply(t, t.linearise(r), t.linearise(g), t.linearise(b)));
}

} // namespace

BfPixelInformation::BfPixelInformation(const int32_t viewPoint[2], const int32_t imagePoint[2], int16_t inRed,
                                       int16_t inGreen, int16_t inBlue, XpSharedPtr<BfDocument> document,
                                       int32_t imageIndex)
    : m_valid(true), m_viewPoint(viewPoint[0], viewPoint[1]), m_imagePoint(imagePoint[0], imagePoint[1])
{
    if (!document)
        return;
    const int32_t space = document->imageInformation().colorSpace();
    // With other values turned away here, the default branch below stands for space 3 alone.
    if (space < 1 || space > 3)
        return;
    BfPixelToneCurve tone;
    if (tone.prepare(document->image(imageIndex)) != XP_OK)
        return;
    BfToned toned;
    switch (space) {
    case 1: toned = readout<BfWide65RGBtosRGB_fixed>(tone, inRed, inGreen, inBlue); break;
    case 2: toned = readout<BfWide65RGBtoAdobeRGB_fixed>(tone, inRed, inGreen, inBlue); break;
    default: toned = readout<BfWide65RGBtoWide50RGB_fixed>(tone, inRed, inGreen, inBlue); break;
    }
    // The tone tables hold 16-bit values.
    m_red = static_cast<uint16_t>(toned.r);
    m_green = static_cast<uint16_t>(toned.g);
    m_blue = static_cast<uint16_t>(toned.b);
    m_luminance = static_cast<uint16_t>(toned.y);
}
