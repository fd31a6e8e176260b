// Reads arbitrary bytes as a JPEG file from memory the way callers do: the
// signature and the EXIF tags, the stored and displayed sizes, the full
// image, reduced and scaled images, the RGB image, the EXIF thumbnail and
// the ICC profile (bytes and parsed).
//
// Images are decoded only when their frame header asks for at most
// kMaxPixels pixels: a few bytes can ask for gigabytes of pixels, which is
// a memory limit of the fuzzer, not a fault of the reader.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>

#include "base/XpMemoryFile.h"
#include "base/XpThread.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpTiffTagManager.h"

namespace {

constexpr int64_t kMaxPixels = 1 << 20;

bool smallEnough(XpImageIoJpeg& io, XpAbstractFile& stream, int64_t offset)
{
    XpSize size;
    if (io.GetStoredImageSizeFromStream(stream, offset, size) != XP_OK)
        return true; // refused before any pixel is allocated
    return int64_t(size.x) * size.y <= kMaxPixels;
}

struct HeaderErrors {
    jpeg_error_mgr library;
    std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<HeaderErrors*>(info->err)->jump, 1);
}

void quiet(j_common_ptr) {}

// Copies the first APP1 "Exif" 00 segment, found as the reader finds it:
// by the library's own header reading. Nothing with a destructor in here.
bool findExifSegment(const uint8_t* data, size_t size, uint8_t* segment, size_t* length)
{
    HeaderErrors errors;
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = jumpOut;
    errors.library.output_message = quiet;
    *length = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif", 5) == 0) {
            std::memcpy(segment, m->data, m->data_length);
            *length = m->data_length;
            break;
        }
    }
    jpeg_destroy_decompress(&info);
    return *length > 0;
}

// The thumbnail lies inside the EXIF segment at its IFD1 offset.
bool thumbnailSmallEnough(XpImageIoJpeg& io, const uint8_t* data, size_t size)
{
    static uint8_t segment[65536];
    size_t length = 0;
    if (!findExifSegment(data, size, segment, &length))
        return true;
    XpMemoryFile tiff(segment + 6, length - 6, false);
    XpTiffTagManager tags;
    if (!tags.Load(tiff, XP_TIFF_READ_MAKER_NOTE_IF_HEADER))
        return true;
    uint32_t offset = 0;
    if (xpGetLongTag(tags.IfdAt(1), 513, offset, false) != XP_OK || offset >= length - 6)
        return true;
    XpMemoryFile thumbnail(segment + 6 + offset, length - 6 - offset, false);
    return smallEnough(io, thumbnail, 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xpInitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XpMemoryFile file(const_cast<uint8_t*>(data), size, false);
    XpImageIoJpeg io;

    io.CheckSignature(file, 0);
    XpSharedPtr<XpTiffTagManager> tags = io.ReadTagManagerFromStream(file, 0);
    XpSize shown;
    io.GetImageSizeFromStream(file, 0, shown);

    if (smallEnough(io, file, 0)) {
        io.ReadImageReduced(file, 0, 1, nullptr, true, true);
        io.ReadImageReduced(file, 0, 8, nullptr, true, true);
        io.ReadRgbImageReduced(file, 0, nullptr, 2);
        io.ReadImageScaledFromStream(file, 0, 160, 120, nullptr, true, true);
    }
    if (thumbnailSmallEnough(io, data, size))
        io.ReadThumbnailFromStream(file, 0);

    std::unique_ptr<XpMemoryFile> profile = io.ReadIccProfileDataFromStream(file, 0);
    if (profile)
        io.ReadIccProfileFromStream(file, 0);
    return 0;
}
