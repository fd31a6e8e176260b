#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "base/XpMemoryFile.h"
#include "imaging/XpImageIoJpeg.h"

// Decoding a 24-megapixel camera JPEG (6000 x 4000, with its EXIF block)
// in full and at 1/8 through the decoder's DCT scaling, once through the
// reader and once with the bare library calls that do the same work, so
// that the cost of the reader's own layer shows as the ratio of the two.

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// Made once: textured pixels written by the JPEG writer at quality 90.
const std::vector<uint8_t>& File()
{
    static const std::vector<uint8_t>* file = [] {
        auto* bytes = new std::vector<uint8_t>;
        XpPixmapRgb8 pixmap;
        if (pixmap.Allocate(kWidth, kHeight) != XP_OK)
            return bytes;
        uint32_t noise = 12345;
        for (int32_t y = 0; y < kHeight; ++y) {
            XpPixelRGB<uint8_t>* row = pixmap.GetPixelRow(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                noise = noise * 1664525u + 1013904223u;
                const uint8_t grain = uint8_t(noise >> 28);
                row[x].red = uint8_t(x / 24 + grain);
                row[x].green = uint8_t(y / 16 + grain);
                row[x].blue = uint8_t((x + y) / 40 + grain);
            }
        }
        XpImageIoJpeg writer(false, 90, XpString::FromUtf8("bench"));
        XpMemoryFile out;
        out.Open(XP_FILE_READ_WRITE, 0);
        if (writer.WriteImage(pixmap, {}, out, nullptr, {}, 0, nullptr, false) == XP_OK) {
            const auto* data = static_cast<const uint8_t*>(out.GetBuffer());
            bytes->assign(data, data + out.GetSize());
        }
        return bytes;
    }();
    return *file;
}

void Reader(benchmark::State& state, int32_t reduction)
{
    const std::vector<uint8_t>& file = File();
    if (file.empty()) {
        state.SkipWithError("no sample file");
        return;
    }
    XpImageIoJpeg reader;
    for (auto _ : state) {
        XpMemoryFile stream(const_cast<uint8_t*>(file.data()), file.size(), false);
        std::unique_ptr<XpPixmapBgra> image = reader.ReadImageReduced(stream, 0, reduction, nullptr, true, true);
        if (!image) {
            state.SkipWithError("decoding failed");
            return;
        }
        benchmark::DoNotOptimize(image->GetData());
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                                                benchmark::Counter::kIsRate);
}

// The library alone: memory source, the same output layout and settings,
// rows straight into one buffer that is allocated for each image, as the
// reader allocates its pixmap.
void Library(benchmark::State& state, int32_t reduction)
{
    const std::vector<uint8_t>& file = File();
    if (file.empty()) {
        state.SkipWithError("no sample file");
        return;
    }
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_EXT_BGRA;
        info.dct_method = JDCT_ISLOW;
        if (reduction > 1) {
            info.scale_num = 1;
            info.scale_denom = static_cast<unsigned int>(reduction);
            info.do_fancy_upsampling = FALSE;
            info.do_block_smoothing = FALSE;
        }
        jpeg_start_decompress(&info);
        const size_t stride = size_t(info.output_width) * 4;
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[stride * info.output_height]);
        while (info.output_scanline < info.output_height) {
            JSAMPROW rows[16];
            const JDIMENSION count = std::min<JDIMENSION>(16, info.output_height - info.output_scanline);
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = pixels.get() + (info.output_scanline + i) * stride;
            jpeg_read_scanlines(&info, rows, count);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.get());
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                                                benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK_CAPTURE(Reader, full, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Library, full, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reader, eighth, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Library, eighth, 8)->Unit(benchmark::kMillisecond);
