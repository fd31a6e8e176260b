#pragma once
// JPEG files: decoding at full size, at 1/2, 1/4 and 1/8 through the
// decoder's DCT scaling, and of the EXIF thumbnail; the display size, the
// EXIF tags of the APP1 "Exif" segment and the ICC profile of the APP2
// "ICC_PROFILE" segments; and writing JPEG files with a rebuilt EXIF block
// (with a 160 x 120 thumbnail), an embedded ICC profile and, when the maker
// note asks for it, a large preview appended after the image.
//
// Large-preview record, appended by the writer after the end of the image:
// 32 bytes of little-endian unsigned 32-bit fields, followed by a JPEG
// stream of the preview:
//   0 the JPEG stream's length, 4 width, 8 height, 12 0, 16 0,
//   20 width, 24 height, 28 0.
// Maker-note tag 0x2001 (UNDEFINED) then counts the record and the stream
// and points at the record, from the TIFF header inside the APP1 segment.

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpPixmap.h"

class XpAbstractFile;
class XpTiffTagIFD;
class XpTiffTagManager;

inline constexpr uint32_t XP_JPEG_LARGE_PREVIEW_RECORD_BYTES = 32;

// What a decode may cost is bounded by what the data can hold. After the
// frame header, before any pixel memory is taken:
// - a frame of CMYK or YCCK colours gives 0x8609 (XP_E_JPEG_CMYK): a valid
//   picture of a kind the suite does not show;
// - a frame of more than XP_JPEG_MAX_FRAME_PIXELS pixels (about 537
//   million, such as 26,800 x 20,000; beyond any camera) gives 0x8604;
// - a frame of more than XP_JPEG_MAX_PIXELS_PER_BYTE pixels for each byte of
//   data behind its header gives 0x8110. Huffman coding spends at least a
//   bit on each 8 x 8 block of a scan; files of a single flat colour from
//   the usual encoders hold no more than a few hundred pixels per byte.
// While decoding, data that ends before a quarter of the frame has arrived
// (in its first scan) gives 0x8110; a file cut short later still decodes,
// its missing part grey.
inline constexpr uint64_t XP_JPEG_MAX_FRAME_PIXELS = uint64_t(1) << 29;
inline constexpr uint64_t XP_JPEG_MAX_PIXELS_PER_BYTE = 1024;

// The decoder's DCT scaling also gives sizes in eighths: at `eighths` (1 to
// 8) a side of n pixels decodes to ceil(n x eighths / 8) pixels. A picture
// larger than what it is shown at is read at the smallest such size that
// still covers it, which costs a fraction of the memory and time of the
// full size.
//
// The eighths (1 to 8) of the smallest decoded size that covers `cover`
// (8 when nothing smaller does, or for an empty cover).
int32_t xpJpegCoveringEighths(const XpSize& image, const XpSize& cover);
// The eighths of the largest decoded size of at most `pixels` pixels (at
// least 1).
int32_t xpJpegEighthsWithin(const XpSize& image, uint64_t pixels);
// The size an image of `image` pixels decodes to at `eighths`.
XpSize xpJpegScaledSize(const XpSize& image, int32_t eighths);

// Takes the rows of a decode as the decoder delivers them, so that a picture
// can be converted into other storage without a whole decoded copy.
class XpJpegRowSink {
public:
    virtual ~XpJpegRowSink() = default;
    // The decoded size, before any row. A non-zero answer ends the decode
    // with it.
    virtual XpResult Begin(int32_t width, int32_t height) = 0;
    // `count` rows from row `first` on, 8-bit RGB (red first), each row
    // `stride` bytes after the previous. A non-zero answer ends the decode
    // with it.
    virtual XpResult Rows(int32_t first, int32_t count, const uint8_t* pixels, size_t stride) = 0;
};

class XpImageIoJpeg : public XpImageIo {
public:
    // Writes sRGB at quality 70 without a software name.
    XpImageIoJpeg() = default;
    // adobeRgb: the writer marks its output as Adobe RGB. quality: 1 to 100.
    XpImageIoJpeg(bool adobeRgb, int32_t quality, const XpString& softwareName);
    ~XpImageIoJpeg() override;

    // The main image at 1/reduction (1, 2, 4 or 8; 0x8604 otherwise). Adobe
    // RGB files are converted to sRGB and the image is turned by its EXIF
    // Orientation whatever convertColors and applyOrientation say.
    // 0x8602 for data that is not a decodable JPEG stream; 0x8604 or 0x8110
    // for a frame beyond the limits above.
    std::unique_ptr<XpPixmapBgra> ReadImageReduced(XpAbstractFile& stream, int64_t offset, int32_t reduction,
                                                   XpImageIoProgressCallback* progress, bool convertColors,
                                                   bool applyOrientation) override;
    // The main image at eighths/8 of its size (1 to 8; 0x8604 otherwise),
    // converted and turned as ReadImageReduced.
    std::unique_ptr<XpPixmapBgra> ReadImageEighths(XpAbstractFile& stream, int64_t offset, int32_t eighths,
                                                   XpImageIoProgressCallback* progress);
    // The part `region` of the main image decoded at eighths/8 of its size
    // (1 to 8) and made upright, in the coordinates of the upright picture
    // at that size and cut to it: colour-converted and turned as
    // ReadImageEighths, pixel for pixel the same as the part of its picture.
    // Only the stored rows down to the part's last one are decoded, and only
    // its columns kept: the cost in memory is the region's. 0x8604 for an
    // empty region, one outside the picture or eighths outside 1 to 8;
    // 0x8607 once `cancel` (tested between batches of rows) is set; else
    // the codes of ReadImageReduced. A file cut short after a quarter of its
    // frame gives its missing part grey.
    std::unique_ptr<XpPixmapBgra> ReadRegion(XpAbstractFile& stream, int64_t offset, const XpRect& region,
                                             int32_t eighths, const std::atomic<bool>* cancel = nullptr);
    // An embedded JPEG stream (the preview of a RAW file) of `length` bytes
    // at `offset`, as ReadImageReduced; nothing behind those bytes feeds the
    // decode. A length of 0 reads up to the end of the stream.
    std::unique_ptr<XpPixmapBgra> ReadEmbeddedImage(XpAbstractFile& stream, int64_t offset, uint64_t length,
                                                    int32_t reduction);
    // The EXIF thumbnail (JPEGInterchangeFormat of IFD1, within the APP1
    // segment and JPEGInterchangeFormatLength). A 160 x 120 thumbnail of an
    // image of another aspect ratio is cut to the image's ratio (centred);
    // then turned and colour-converted like the main image. Null with last
    // result 0 when the file has no EXIF block or no IFD1; 0x8601 without
    // the offset; 0x8602 for an offset outside the segment.
    std::unique_ptr<XpPixmapBgra> ReadThumbnailFromStream(XpAbstractFile& stream, int64_t offset) override;
    // The profile from the APP2 "ICC_PROFILE" chunks, joined in the order
    // of their chunk numbers. 0x8601 without such a chunk; 0x8602 when the
    // chunks do not make a complete sequence 1 to n (the profile is dropped).
    std::unique_ptr<XpMemoryFile> ReadIccProfileDataFromStream(XpAbstractFile& stream, int64_t offset) override;
    // The markers up to the APP1 "Exif" segment must all be APP0 to APP15
    // (0x8601 otherwise); the stream is left at the TIFF header inside it.
    XpResult CheckSignature(XpAbstractFile& stream, int64_t offset) override;
    // The frame header's size; exchanged for EXIF Orientation 5 to 8 unless
    // ignoreOrientation.
    XpResult GetStoredSize(XpAbstractFile& stream, int64_t offset, XpSize& size, bool ignoreOrientation) override;

    // The main image as 8-bit RGB at 1/reduction, neither colour-converted
    // nor turned.
    std::unique_ptr<XpPixmapRgb8> ReadRgbImageReduced(XpAbstractFile& stream, int64_t offset,
                                                      XpImageIoProgressCallback* progress, int32_t reduction);
    // The main image as 8-bit RGB at eighths/8 of its size, neither
    // colour-converted nor turned, handed to the sink a few rows at a time:
    // no decoded copy of the whole picture is made. 0, the sink's first
    // non-zero answer, 0x8604 for eighths outside 1 to 8, or the codes of
    // ReadRgbImageReduced; also the last result.
    XpResult ReadRgbRows(XpAbstractFile& stream, int64_t offset, XpImageIoProgressCallback* progress,
                         int32_t eighths, XpJpegRowSink& sink);

    // Writes the part `crop` of the pixmap ((0, 0, 0, 0): all of it) as a
    // JPEG stream at the stream's position. The pixels are written as they
    // are; `rotation` (quarter turns counter-clockwise, 0 to 3) becomes the
    // EXIF Orientation that turns them for display.
    //   sourceTags: the tags to carry over (may be empty); they are copied,
    //     never changed. iccProfile: embedded when given and not empty (the
    //     output is then not marked sRGB). removeDisplaySize: drop the
    //     maker note's display size (0xB02C).
    // The EXIF block is left out when it does not fit one segment. When the
    // maker note asks for a large preview (display width up to 1920) the
    // preview is appended at the end of the stream and the maker note
    // pointed at it in place: the stream must then be readable and hold
    // nothing after the written JPEG.
    // 0x8604 for a crop outside the pixmap or an empty image, 0x8606 without
    // software name, 0x8607 when the progress callback cancels, 0x8600 for a
    // library failure, else the stream's code. A failed write leaves a
    // partial stream.
    XpResult WriteImage(const XpPixmapRgb8& pixmap, const XpSharedPtr<XpTiffTagManager>& sourceTags,
                        XpAbstractFile& output, XpImageIoProgressCallback* progress, const XpRect& crop,
                        int32_t rotation, XpAbstractFile* iccProfile, bool removeDisplaySize);

    bool IsAdobeRgb() const { return m_adobeRgb; }
    int32_t GetQuality() const { return m_quality; }
    const XpString& GetSoftwareName() const { return m_softwareName; }

    // Facts of the last read (ReadImageReduced, ReadThumbnailFromStream):
    // the EXIF Orientation (0 without), the main image's size when the file
    // has an EXIF block (else 0), and whether its ColorSpace is 0xFFFF.
    uint16_t GetOrientation() const { return m_orientation; }
    int32_t GetMainWidth() const { return m_mainWidth; }
    int32_t GetMainHeight() const { return m_mainHeight; }
    bool IsAdobeRgbFile() const { return m_adobeFile; }

private:
    void ClearReadFacts();
    std::unique_ptr<XpPixmapBgra> ReadImage(XpAbstractFile& stream, int64_t offset, uint64_t length,
                                            int32_t eighths, XpImageIoProgressCallback* progress);

    bool m_adobeRgb = false;
    int32_t m_quality = 70;
    XpString m_softwareName;

    uint16_t m_orientation = 0;
    int32_t m_mainWidth = 0;
    int32_t m_mainHeight = 0;
    bool m_adobeFile = false;
};

// A baseline JPEG of the whole pixmap (alpha ignored); the stream is flushed.
// 0x8600 for a library failure, else the stream's code.
XpResult xpEncodeJpeg(const XpPixmapBgra& pixmap, XpAbstractFile& output, int32_t quality);
// The same at quality 93 for an RGB pixmap; not flushed.
XpResult xpEncodeRgbJpeg(XpAbstractFile& output, const XpPixmapRgb8& pixmap);

// The size of the large preview of an image: the maker note's 0xB02C (two
// LONGs: height, width) when present; else 1080 high and as wide as the
// image's ratio gives, snapped to 1616 (1600 to 1632) or 1920 (1900 to
// 1940), else rounded up to a multiple of 16.
XpSize xpGetDisplaySize(const XpPixmapBase& pixmap, const XpTiffTagIFD* makerNote);

// At the stream's position: FF D8, then APP0 to APP15 segments up to the
// first other marker. 0x8602 when that does not hold, a read's code for a
// stream that ends first. The position is restored.
XpResult xpCheckJpegHeader(XpAbstractFile& stream);
