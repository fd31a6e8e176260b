#pragma once
// TWPlane: one engine plane seen through the pixmap library's plane
// interface.
//
// A view of a PlaneBuffer (not owned) that the output converters read row by
// row: row(y) is the address of sample (0, y), one call per source row. The
// plane answers 16 bits per pixel and per sample, one sample per pixel and
// the channel code of its tag type (1 red, 2 green, 4 blue). Like every
// plane of the pixmap library it reports its data, size and stride (in
// bytes) through XpPlaneBase, so generic pixel code addresses it the usual
// way; stride() gives the same stride in samples.
//
// The stride is taken from the buffer when the plane is attached: a buffer
// allocated anew must be attached again.

#include <cstdint>

#include "engine/core/PlaneBuffer.h"
#include "imaging/XpPixel.h"
#include "imaging/XpPixmap.h"

namespace vize_moriva {

struct TWPixelR {
    static constexpr uint32_t kChannelCode = XP_CHANNEL_RED;
};
struct TWPixelG {
    static constexpr uint32_t kChannelCode = XP_CHANNEL_GREEN;
};
struct TWPixelB {
    static constexpr uint32_t kChannelCode = XP_CHANNEL_BLUE;
};

template <class Pixel>
class TWPlane final : public XpPlaneBase {
public:
    // No buffer, stride 0.
    TWPlane() = default;

    int32_t GetBitsPerPixel() const override { return 16; }
    int32_t GetBitsPerSample() const override { return 16; }
    int32_t GetSamplesPerPixel() const override { return 1; }
    uint32_t GetChannelMask() const override { return Pixel::kChannelCode; }

    // Views buffer (null: nothing), taking its stride, origin and size.
    void attach(PlaneBuffer* buffer)
    {
        m_buffer = buffer;
        if (buffer)
            SetGeometry(reinterpret_cast<uint8_t*>(buffer->origin()), buffer->width(), buffer->height(),
                        buffer->stride() * 2);
        else
            SetGeometry(nullptr, 0, 0, 0);
    }
    // Stops viewing and answers the buffer, which is not freed.
    PlaneBuffer* detach()
    {
        PlaneBuffer* buffer = m_buffer;
        attach(nullptr);
        return buffer;
    }

    PlaneBuffer* buffer() const { return m_buffer; }
    // Samples from one row to the next.
    int32_t stride() const { return m_stride / 2; }
    // Sample (0, 0); null without a buffer.
    int16_t* data() const { return reinterpret_cast<int16_t*>(m_data); }
    // Sample (0, y) and sample (x, y); no bounds check.
    int16_t* row(int32_t y) const { return data() + static_cast<int64_t>(y) * stride(); }
    int16_t* pixel(int32_t x, int32_t y) const { return row(y) + x; }

private:
    PlaneBuffer* m_buffer = nullptr;
};

} // namespace vize_moriva
