/*
 * A pixmap that stands for 16-bit, one-sample RAW data but keeps only its dimensions. Its storage
 * reports size, stride and pixel format like an allocated one, with no samples behind them.
 * Copying therefore allocates the target and carries over the attributes, but no bytes.
 */
#include "framework/BfPixmapQMT.h"

#include <new>

#include "imaging/XpPixel.h"
#include "imaging/XpPixmap.h"

namespace {

// One RAW sample.
struct BfPixelQMT : XpPixelTraits<uint16_t, 1, 0> {
    uint16_t sample;
};

// The data address of an allocated RAW-data storage: not null, so that the
// storage counts as allocated, and never read.
uint8_t g_placeholder;

class RawDataPlane final : public XpPlaneBase {
public:
    int32_t GetBitsPerPixel() const override { return BfPixelQMT::kBitsPerPixel; }
    int32_t GetBitsPerSample() const override { return BfPixelQMT::kBitsPerSample; }
    int32_t GetSamplesPerPixel() const override { return BfPixelQMT::kSamplesPerPixel; }
    uint32_t GetChannelMask() const override { return BfPixelQMT::kChannelMask; }

    // Size and stride only: the plane has no data.
    void SetSize(int32_t width, int32_t height, int32_t stride) { SetGeometry(nullptr, width, height, stride); }
};

// Records the RAW image's size without allocating anything.
class RawDataStorage final : public XpPixmapBase {
public:
    XpResult Allocate(int32_t width, int32_t height) override
    {
        // Released before the checks, so a rejected size leaves the storage unallocated.
        Release();
        if (width < 0 || height < 0)
            return XP_E_INVALID_ARG;
        // Two bytes a sample, worked out in 64 bits so that a width of 1073741824 or more is
        // refused instead of wrapping.
        const uint64_t stride = 2 * static_cast<uint64_t>(width);
        if (stride > INT32_MAX)
            return XP_E_INVALID_ARG;
        m_plane.SetSize(width, height, static_cast<int32_t>(stride));
        m_data = &g_placeholder;
        // The bytes the image would take, 48000000 for 6000 x 4000, although m_data leads to a
        // single byte.
        m_size = static_cast<size_t>(stride * static_cast<uint64_t>(height));
        m_width = width;
        m_height = height;
        return XP_OK;
    }

    void Release() override
    {
        m_plane.SetSize(0, 0, 0);
        m_data = nullptr;
        m_size = 0;
        m_width = 0;
        m_height = 0;
    }

    XpPixmapBase* Clone() const override
    {
        auto* copy = new (std::nothrow) RawDataStorage;
        // An unallocated storage gives an unallocated copy. The dimensions have passed Allocate's
        // checks before.
        if (copy && m_data)
            copy->Allocate(m_width, m_height);
        return copy;
    }

    int32_t GetPlaneCount() const override { return 1; }
    XpPlaneBase* GetPlane(int32_t index) const override
    {
        return index == 0 && m_data ? &m_plane : nullptr;
    }

private:
    // Mutable because the const GetPlane hands out a non-const pointer to it.
    mutable RawDataPlane m_plane;
};

} // namespace

BfPixmapQMT::BfPixmapQMT() = default;

BfPixmapQMT::~BfPixmapQMT() = default;

XpSharedPtr<BfPixmap> BfPixmapQMT::clone() const
{
    return copyTo(bfNewPixmap<BfPixmapQMT>());
}

XpResult BfPixmapQMT::createStorage()
{
    return adoptStorage(new (std::nothrow) RawDataStorage);
}

XpSharedPtr<BfPixmap> BfPixmapQMT::copyTo(const XpSharedPtr<BfPixmap>& target) const
{
    // The base class's copyTo would read GetSize() bytes from the one placeholder byte, so this
    // version leaves the data out.
    if (!target || target->allocate(width(), height()) != XP_OK)
        return XpSharedPtr<BfPixmap>();
    return copyAttributesTo(target);
}
