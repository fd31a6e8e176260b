#pragma once
// BfConverterPixmap<Src, Dst, Conv>: the output converters, which turn the
// engine's result (Src, always BfPixmapMoriva) into the pixels that the
// programs show, print and save: a display or print cache (Dst
// BfPixmapCache, BGRA pixels), or an 8-bit or 16-bit RGB pixmap
// (BfPixmapRGB_8, BfPixmapRGB_16) for the document writers. Conv is a
// BfPixelConverter, whose policies fix the working space, the output space
// and the histogram, tone-curve and out-of-gamut behaviour; the factories
// (BfConverterFactory.h) choose one instance per conversion step.
//
// Object: the image index (0 the current image, 1 the comparison image; 0
// until prepare), the orientation (0 to 3 quarter turns anticlockwise of the
// destination against the engine pixmap) and the option flags (the
// out-of-gamut marks, read only by instances with BfPixelOobChecker). It
// never changes after prepare and keeps nothing between calls, so one
// object serves every tile of its step, on any number of worker threads at
// once; it takes no lock of its own.
//
// convert(document, source tile, destination tile) locks both tiles'
// pixmaps for the call, takes the image slot of its index, prepares the
// histogram targets and tone tables of that slot afresh, and converts the
// source tile's rectangle into the destination tile's rectangle. Results:
//   0       the tile was converted (a source rectangle without rows or
//           columns, right <= left or bottom <= top, converts nothing and
//           is no error);
//   0x8402  a tile's pixmap is gone (or the call lacked a document or a
//           tile): nothing is changed;
//   0x8401  memory for a tone table ran out: nothing is changed;
//   0x8102  the request is unusable: an orientation outside 0..3, pixmaps
//           of other classes than the instance's, a rectangle outside its
//           pixmap, or, for a source with pixels, a destination rectangle
//           that is inverted or whose size is not the source's turned by
//           the orientation. Nothing is changed: no histogram is counted
//           or cleared, no pixel written.
// cancel answers 0 and does nothing: a tile conversion runs to its end.

#include <cstddef>
#include <cstdint>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "framework/BfConverter.h"
#include "framework/BfDocument.h"
#include "framework/BfPixmap.h"
#include "framework/BfPixmapMoriva.h"
#include "framework/BfTile.h"

// The request named a rectangle, orientation or pixmap that cannot be
// converted.
inline constexpr XpResult BF_CONVERT_INVALID_ARG = static_cast<XpResult>(0x8102);

// What every instance shares: the object's fields, prepare, and finding and
// checking the two tiles of a convert call.
class BfConverterPixmapBase : public BfConverter {
public:
    BfConverterPixmapBase(int32_t orientation, int32_t optionFlags);
    ~BfConverterPixmapBase() override;

    // Stores the image index; the transaction argument is not used.
    XpResult prepare(XpSharedPtr<BfDocument> document, int32_t imageIndex, const void* parameters) override;

    int32_t imageIndex() const { return m_imageIndex; }
    int32_t orientation() const { return m_orientation; }
    int32_t optionFlags() const { return m_optionFlags; }

protected:
    // The two tiles of one convert call, locked and checked.
    struct TileJob {
        XpSharedPtr<BfPixmap> source;
        XpSharedPtr<BfPixmap> destination;
        const vize_moriva::TWPixmap* planes = nullptr;
        uint8_t* data = nullptr; // destination plane, row 0
        ptrdiff_t stride = 0;    // in bytes
        XpRect sourceRect;
        XpRect destinationRect;
        bool empty = false; // nothing to convert
    };

    // Locks the tiles' pixmaps: 0, or 0x8402.
    static XpResult lockTiles(const XpSharedPtr<BfTile>& source, const XpSharedPtr<BfTile>& destination,
                              TileJob& job);
    // Checks the orientation, the source planes and, when the instance
    // writes pixels, the destination plane (pixels of pixelBytes bytes,
    // aligned to pixelAlign) against the rectangles: 0, or 0x8102.
    XpResult checkTile(const BfPixmapMoriva& source, const XpPixmapBase* destination, int32_t pixelBytes,
                       int32_t pixelAlign, TileJob& job) const;

private:
    int32_t m_imageIndex = 0;
    const int32_t m_orientation;
    const int32_t m_optionFlags;
};

template <class Src, class Dst, class Conv>
class BfConverterPixmap final : public BfConverterPixmapBase {
public:
    using Converter = Conv;

    BfConverterPixmap(int32_t orientation, int32_t optionFlags) : BfConverterPixmapBase(orientation, optionFlags) {}

    XpResult convert(XpSharedPtr<BfDocument> document, XpSharedPtr<BfTile> source,
                     XpSharedPtr<BfTile> destination) override
    {
        if (!document)
            return XP_E_MISSING_OBJECT;
        TileJob job;
        XpResult result = lockTiles(source, destination, job);
        if (result != XP_OK)
            return result;
        const auto* from = dynamic_cast<const Src*>(job.source.get());
        const auto* to = dynamic_cast<const Dst*>(job.destination.get());
        if (!from || !to)
            return BF_CONVERT_INVALID_ARG;
        using Pixel = typename Conv::Pixel;
        result = checkTile(*from, Conv::kWrites ? to->pixels() : nullptr, static_cast<int32_t>(sizeof(Pixel)),
                           static_cast<int32_t>(alignof(Pixel)), job);
        if (result != XP_OK)
            return result;

        BfImage& image = document->image(imageIndex());
        Conv state;
        result = state.prepare(image, optionFlags());
        if (result != XP_OK)
            return result;
        if (!job.empty)
            state.convertRect(*job.planes, job.data, job.stride, job.sourceRect, job.destinationRect, orientation());
        state.finish(image);
        return XP_OK;
    }
};
