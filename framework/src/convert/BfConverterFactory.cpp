/*
 * Picks the converter for one step between two pixmap types and prepares it. createConverter
 * gathers colour spaces, tone curves, flags and orientation into a request. Raw data to engine has
 * one fixed converter, while an engine source passes the request to the chooser for the
 * destination type. An unsupported pair, an unknown colour space or a failed allocation gives an
 * empty pointer, which callers have to check.
 */
#include "framework/convert/BfConverterFactory.h"

#include <new>

#include "BfConverterChoice.h"
#include "framework/convert/BfConverter_RawQmt_To_Moriva.h"

namespace {

// Both output policies are BfNoOutput, so this instance serves the histogram alone. It uses the
// general tone curve policy, whether the curves are straight or not.
template <class Work>
using SelectedArea =
    BfConverterPixmap<BfPixmapMoriva, BfPixmapCache,
                      BfPixelConverter<Work, BfNoOutput<XpPixelBGRA<uint8_t>>, BfNoOutput<XpPixelBGRA<uint8_t>>,
                                       BfPixelSelectedAreaHistogram, BfPixelToneCurve,
                                       BfPixelOobCheckerNoCheck<XpPixelBGRA<uint8_t>>, BfInternalOutputNoValue>>;

// Takes over the result of a nothrow new; a null one becomes an empty pointer.
template <class T>
XpSharedPtr<BfConverter> made(T* converter)
{
    return converter ? XpSharedPtr<BfConverter>(converter) : XpSharedPtr<BfConverter>();
}

} // namespace

XpSharedPtr<BfConverter> createConverter(XpSharedPtr<BfDocument> document, int32_t imageIndex,
                                         XpSharedPtr<BfPixmap> source, XpSharedPtr<BfPixmap> destination,
                                         bool histogram, int32_t optionFlags, bool noRotation)
{
    if (!document || !source || !destination)
        return XpSharedPtr<BfConverter>();
    const int32_t sourceType = source->type();
    const int32_t destinationType = destination->type();

    BfConverterRequest request;
    request.orientation = noRotation ? 0 : destination->orientation();
    // kBfDocumentDisplayFlags is a marker that stands for the flags in the document's view
    // settings; other values are used as passed.
    request.optionFlags =
        optionFlags == kBfDocumentDisplayFlags ? document->viewSettings().displayFlags() : optionFlags;
    request.workingSpace = document->imageInformation().colorSpace();
    request.outputSpace = destination->colorSpace();
    request.straight = bfAreStraightToneCurves(document->image(imageIndex).developmentParameters());
    // This matters for cache destinations alone: the RGB instances are built without a histogram.
    request.histogram = histogram;

    XpSharedPtr<BfConverter> converter;
    XpSharedPtr<BfTransaction> awaited;
    const void* parameters = nullptr;
    if (sourceType == BfPixmap::kTypeRawData) {
        // Raw data converts to the engine type and nothing else, so reaching an output pixmap
        // takes two steps with two converters.
        if (destinationType != BfPixmap::kTypeEngine)
            return converter;
        converter = made(new (std::nothrow) BfConverter_RawQmt_To_Moriva);
        // Image 0 beside a comparison image it is not linked to is rendered
        // after the comparison image's running conversion.
        if (imageIndex == 0 && !document->image(0).hasPartner() && document->viewSettings().isCompareMode()) {
            // parameters points at a local variable, so the address is valid only until this
            // function returns; prepare has to copy what it needs.
            awaited = document->image(1).conversionTransaction();
            parameters = &awaited;
        }
    } else if (sourceType == BfPixmap::kTypeEngine) {
        if (destinationType == BfPixmap::kTypeRgb8)
            converter = bfChooseRgb8Converter(request);
        else if (destinationType == BfPixmap::kTypeRgb16)
            converter = bfChooseRgb16Converter(request);
        else if (destinationType >= BfPixmap::kTypeDisplay && destinationType <= BfPixmap::kTypeLastCache)
            converter = bfChooseCacheConverter(request);
    }
    // parameters is still null here except in the comparison case above.
    if (converter)
        converter->prepare(document, imageIndex, parameters);
    return converter;
}

// The working space alone decides the instance. The destination is not used, and the converter is
// handed back without a prepare call.
XpSharedPtr<BfConverter> createSelectedAreaHistogramConverter(XpSharedPtr<BfDocument> document,
                                                              XpSharedPtr<BfPixmap> source, XpSharedPtr<BfPixmap>)
{
    if (!document || !source || source->type() != BfPixmap::kTypeEngine)
        return XpSharedPtr<BfConverter>();
    switch (document->imageInformation().colorSpace()) {
    case 1: return made(new (std::nothrow) SelectedArea<BfWide65RGBtosRGB_fixed>(0, 0));
    case 2: return made(new (std::nothrow) SelectedArea<BfWide65RGBtoAdobeRGB_fixed>(0, 0));
    case 3: return made(new (std::nothrow) SelectedArea<BfWide65RGBtoWide50RGB_fixed>(0, 0));
    default: return XpSharedPtr<BfConverter>();
    }
}
