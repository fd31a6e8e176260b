#pragma once
// How the windows of one document show it: the zoom factor with the stack of
// earlier factors, the fit and 1:1 modes, the part of the image on screen,
// comparison, grey-point picking and the display option bits.
//
// A member of the document: its values are read and changed under the
// document's access lock, except the view mode, which the command processor
// resets and the views read on their own threads without it.

#include <atomic>
#include <cstdint>
#include <deque>

#include "base/XpGeometry.h"

class BfViewSettings {
public:
    static constexpr double kMinZoom = 0.125;
    static constexpr double kMaxZoom = 4.0;
    static constexpr double kDefaultZoom = 0.2;
    // A picture fitted to its window may be shown smaller than the smallest
    // step of the zoom list (a tall picture or a long panorama), down to this.
    static constexpr double kMinFitZoom = 1.0 / 1024;

    // Zoom modes.
    static constexpr int32_t kZoomFree = 0;
    static constexpr int32_t kZoomFit = 1;
    static constexpr int32_t kZoomActualPixels = 2;

    // Display option bits; the display converters take them as their option
    // flags.
    static constexpr int32_t kDisplayMarkOutOfRange = 4;

    BfViewSettings() = default;
    virtual ~BfViewSettings() = default;
    BfViewSettings(const BfViewSettings&) = delete;
    BfViewSettings& operator=(const BfViewSettings&) = delete;

    double zoom() const { return m_zoom; }
    // Stores the factor held to floor .. 4 (floor 1/8 unless the factor fits
    // a picture to its window); a factor that is not a number leaves the zoom
    // as it was.
    void setZoom(double factor, double floor = kMinZoom);
    bool canZoomIn() const { return m_zoom < kMaxZoom; }
    bool canZoomOut() const { return m_zoom > kMinZoom; }

    // Remembers the current zoom, then sets the factor as setZoom does.
    void pushZoom(double factor);
    // Takes back the last remembered factor; 0 when nothing is remembered
    // (the caller then keeps the current zoom). The zoom itself is not
    // changed.
    double popZoom();

    int32_t zoomMode() const { return m_zoomMode; }
    void setZoomMode(int32_t mode) { m_zoomMode = mode; }

    // The part of the image the image window shows, in image coordinates.
    const XpRect& visibleRect() const { return m_visibleRect; }
    void setVisibleRect(const XpRect& rect) { m_visibleRect = rect; }

    // True while the comparison image (slot 1) is shown. Set where the
    // notification arrives and read by the menus and the converters on
    // their own threads.
    bool isCompareMode() const { return m_compareMode.load(std::memory_order_acquire); }
    void setCompareMode(bool on) { m_compareMode.store(on, std::memory_order_release); }

    // 0 the normal view, 1 while the grey point of a custom white balance is
    // being picked. The command processor returns to 0 after every command
    // it runs; the views read the mode on their own threads.
    int32_t viewMode() const { return m_viewMode.load(std::memory_order_acquire); }
    void setViewMode(int32_t mode) { m_viewMode.store(mode, std::memory_order_release); }

    int32_t displayFlags() const { return m_displayFlags; }
    void setDisplayFlags(int32_t flags) { m_displayFlags = flags; }

private:
    std::deque<double> m_zoomHistory;
    double m_zoom = kDefaultZoom;
    int32_t m_zoomMode = kZoomFree;
    XpRect m_visibleRect;
    std::atomic<bool> m_compareMode{false};
    std::atomic<int32_t> m_viewMode{0};
    int32_t m_displayFlags = 0;
};
