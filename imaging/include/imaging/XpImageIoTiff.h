#pragma once
// TIFF files.
//
// Reading: baseline, uncompressed, chunky TIFF images of 8 or 16 bits per
// sample in gray (either polarity), RGB or CMYK, into a 32-bit BGRA pixmap
// for browsing or a 16-bit RGB pixmap for documents; the stored size, the
// tags and the uncompressed thumbnail of IFD1. Every other layout answers
// 0x8603. A file whose strips reach a few bytes past its end (1 to 19) can be
// repaired with the user's consent (XpImageRepair.h).
//
// Writing: uncompressed RGB of 8 or 16 bits per sample in strips of at most
// 64 KiB (whole rows), with the source's tags, a rebuilt EXIF IFD, the
// colour-space marking (sRGB, or Adobe RGB with white point, primaries,
// gamma and interoperability "R03") and an embedded ICC profile. The pixel
// data follows the tag structure directly.
//
// Layout checks happen before any pixel is read, sizes are computed in 64
// bits, and a strip that cannot deliver its rows makes the read fail with
// 0x8110 instead of leaving rows undefined.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageRepair.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpTiffTagManager.h"

class XpAbstractFile;
class XpMemoryFile;

// Most bytes a written strip holds.
inline constexpr uint32_t XP_TIFF_STRIP_BYTES = 65536;

// How many bytes short a file may be for a repair to be offered.
inline constexpr uint64_t XP_TIFF_MAX_REPAIR_SHORTFALL = 19;

// The strip layout of a written image.
struct XpTiffStripLayout {
    uint64_t rowBytes = 0;       // width x 3 samples x bytes per sample
    uint32_t rowsPerStrip = 0;   // whole rows in 64 KiB, at least 1
    uint64_t stripBytes = 0;     // rowBytes x rowsPerStrip
    uint32_t stripCount = 0;     // ceil(height / rowsPerStrip)
    uint64_t lastStripBytes = 0; // the rows of the last strip x rowBytes
};

// The layout for width x height at 8 or 16 bits per sample. False for a
// size below 1 or a strip count that does not fit 32 bits.
bool xpTiffStripLayout(int32_t width, int32_t height, int32_t bitsPerSample, XpTiffStripLayout& layout);

class XpImageIoTiff : public XpImageIo {
public:
    // Writer settings: sRGB output, 8 bits per sample, no software name.
    XpImageIoTiff();
    // bitsPerSample 8 or 16; the software name goes into Software (305),
    // and into Model (272) when the source tags have none.
    XpImageIoTiff(bool adobeRgb, int32_t bitsPerSample, const XpString& softwareName);
    ~XpImageIoTiff() override;

    // --- XpImageIo --------------------------------------------------------

    // The image fitted into width x height (a smaller one is enlarged), then
    // turned by its Orientation with applyOrientation and converted from
    // Adobe RGB with convertColors.
    std::unique_ptr<XpPixmapBgra> ReadImageScaled(const XpString& path, int32_t width, int32_t height,
                                                  XpImageIoProgressCallback* progress, bool convertColors,
                                                  bool applyOrientation) override;
    // The thumbnail of IFD1: an uncompressed TIFF structure of its own at
    // JPEGInterchangeFormat (counted from the offset), colour-converted and
    // turned by the outer file's IFD0.
    std::unique_ptr<XpPixmapBgra> ReadThumbnailFromStream(XpAbstractFile& stream, int64_t offset) override;
    // "II" or "MM" at the offset, else 0x8602; the stream is left at the
    // offset.
    XpResult CheckSignature(XpAbstractFile& stream, int64_t offset) override;
    // ImageWidth x ImageLength of IFD0, exchanged for Orientation 5 to 8
    // unless ignoreOrientation. 0x8602 without tags, 0x8601 without IFD0 or
    // a size.
    XpResult GetStoredSize(XpAbstractFile& stream, int64_t offset, XpSize& size, bool ignoreOrientation) override;

    // --- Reading ------------------------------------------------------------
    //
    // The TIFF that starts at the stream's position. Null on failure with
    // the last result: 0x8601 missing tags, 0x8602 inconsistent strips,
    // 0x8603 an unsupported layout, 0x8110 strips beyond the end of the
    // stream or unreadable, 0x8401 no memory, 0x8604 an image too large for
    // a pixmap. With both callbacks a file on disk whose strips end 1 to 19
    // bytes past its end is offered for repair and read when repaired.

    std::unique_ptr<XpPixmapBgra> ReadImageBgra(XpAbstractFile& stream, XpImageIoProgressCallback* progress,
                                                const XpAskRepairCallback& askRepair = nullptr,
                                                const XpRepairedCallback& repaired = nullptr);
    std::unique_ptr<XpPixmapRgb16> ReadImageRgb16(XpAbstractFile& stream, XpImageIoProgressCallback* progress,
                                                  const XpAskRepairCallback& askRepair = nullptr,
                                                  const XpRepairedCallback& repaired = nullptr);
    // Seeks to the offset first.
    std::unique_ptr<XpPixmapRgb16> ReadImageRgb16At(XpAbstractFile& stream, int64_t offset,
                                                    XpImageIoProgressCallback* progress,
                                                    const XpAskRepairCallback& askRepair = nullptr,
                                                    const XpRepairedCallback& repaired = nullptr);

    // Checks IFD0 of a file against the readable layouts and its strips
    // against the bytes available from the start of the TIFF structure.
    // 0x8110 when a strip reaches past them; GetShortfall then tells by how
    // many bytes (the first such strip decides).
    XpResult ValidateLayout(const XpTiffTagIFD* ifd, uint64_t availableBytes);

    // Scratch state of the last read.
    uint16_t GetOrientation() const { return m_orientation; }
    uint64_t GetShortfall() const { return m_shortfall; }
    bool IsAdobeRgb() const { return m_adobeFlag; }

    // --- Writing ------------------------------------------------------------

    // Writes the rectangle of the pixmap (all of it for (0, 0, 0, 0)),
    // turned by `rotation` quarter turns through its Orientation tag, as a
    // TIFF file at the stream's position. The pixmap's depth must be the
    // writer's (an RGB8 pixmap for 8 bits, RGB16 for 16). sourceTags may be
    // empty; the ICC profile stream may be null. 0x8604 for a rectangle
    // outside the pixmap or a pixmap of the other depth, 0x8606 without
    // software name, 0x8607 when the progress callback cancels, 0x8401 no
    // memory, else the stream's codes.
    XpResult WriteImage(const XpPixmapRgb8& pixmap, const XpSharedPtr<XpTiffTagManager>& sourceTags,
                        XpAbstractFile& output, XpImageIoProgressCallback* progress, const XpRect& crop,
                        int32_t rotation, XpAbstractFile* iccProfile);
    XpResult WriteImage(const XpPixmapRgb16& pixmap, const XpSharedPtr<XpTiffTagManager>& sourceTags,
                        XpAbstractFile& output, XpImageIoProgressCallback* progress, const XpRect& crop,
                        int32_t rotation, XpAbstractFile* iccProfile);

    // The tag structure of a written file into the memory stream: the tags
    // reduced to IFD0 and filled in for an uncompressed RGB image of
    // width x height (Orientation from the rotation, strips of
    // XpTiffStripLayout, EXIF and colour-space tags), with StripOffsets
    // pointing right behind the structure. `tags` is changed.
    // colorSpace: what the tags describe (xpWrittenColorSpace); profile:
    // the bytes to embed (none when empty).
    XpResult BuildHeader(XpMemoryFile& header, int32_t width, int32_t height, int32_t bitsPerSample,
                         int32_t colorSpace, XpTiffTagManager& tags, int32_t rotation,
                         const std::vector<uint8_t>& profile);

    bool GetAdobeRgb() const { return m_adobeRgb; }
    int32_t GetBitsPerSample() const { return m_bitsPerSample; }
    const XpString& GetSoftwareName() const { return m_softwareName; }

private:
    template <class Pixmap>
    std::unique_ptr<Pixmap> ReadImage(XpAbstractFile& stream, XpImageIoProgressCallback* progress,
                                      const XpAskRepairCallback& askRepair, const XpRepairedCallback& repaired,
                                      XpSharedPtr<XpTiffTagManager>* tagsOut = nullptr);
    template <class Pixmap>
    XpResult Write(const Pixmap& pixmap, const XpSharedPtr<XpTiffTagManager>& sourceTags, XpAbstractFile& output,
                   XpImageIoProgressCallback* progress, const XpRect& crop, int32_t rotation,
                   XpAbstractFile* iccProfile);
    // Orientation and Adobe flag of a file's IFD0.
    void TakeScratchState(const XpTiffTagManager& tags);

    bool m_adobeRgb = false;
    int32_t m_bitsPerSample = 8;
    XpString m_softwareName;
    uint16_t m_orientation = 0;
    uint64_t m_shortfall = 0;
    bool m_adobeFlag = false;
};
