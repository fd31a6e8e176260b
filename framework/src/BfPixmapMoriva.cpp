#include "framework/BfPixmapMoriva.h"

#include <new>

#include "imaging/XpPixel.h"
#include "imaging/XpPixmap.h"

namespace {

constexpr int32_t kWideGamutRgb = 3;

template <class T>
struct EngineRed : XpPixelTraits<T, 1, XP_CHANNEL_RED> {
    T red;
};

template <class T>
struct EngineGreen : XpPixelTraits<T, 1, XP_CHANNEL_GREEN> {
    T green;
};

template <class T>
struct EngineBlue : XpPixelTraits<T, 1, XP_CHANNEL_BLUE> {
    T blue;
};

// Red, green and blue planes of signed 16-bit samples in one block, rows
// packed.
using EnginePlanes =
    XpPixmap<XpPixmapDesc<XpDefaultAllocator, XpPlaneDesc<EngineRed<int16_t>, 1, 1, 1>,
                          XpPlaneDesc<EngineGreen<int16_t>, 1, 1, 1>, XpPlaneDesc<EngineBlue<int16_t>, 1, 1, 1>,
                          XpPlaneDescNull<int16_t, 1>>>;

XpPixmapBase* makeEnginePixels()
{
    return new (std::nothrow) EnginePlanes;
}

XpPixmapBase* cloneEnginePixels(const XpPixmapBase* pixels)
{
    return pixels ? pixels->Clone() : makeEnginePixels();
}

} // namespace

BfPixmapMoriva::BfPixmapMoriva()
{
    setColorSpace(kWideGamutRgb);
}

BfPixmapMoriva::BfPixmapMoriva(XpPixmapBase* enginePixels)
{
    setColorSpace(kWideGamutRgb);
    setPixels(enginePixels);
}

BfPixmapMoriva::~BfPixmapMoriva() = default;

XpSharedPtr<BfPixmap> BfPixmapMoriva::clone() const
{
    XpSharedPtr<BfPixmap> copy = bfNewPixmap<BfPixmapMoriva>();
    XpPixmapBase* planes = copy ? cloneEnginePixels(pixels()) : nullptr;
    if (!planes)
        return XpSharedPtr<BfPixmap>();
    static_cast<BfPixmapMoriva*>(copy.get())->setPixels(planes);
    return copyTo(copy);
}

XpResult BfPixmapMoriva::createStorage()
{
    return adoptStorage(makeEnginePixels());
}

XpSharedPtr<BfPixmap> BfPixmapMoriva::copyTo(const XpSharedPtr<BfPixmap>& target) const
{
    return copyAttributesTo(target);
}
