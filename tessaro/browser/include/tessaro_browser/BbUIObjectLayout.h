#pragma once
// Where thumbnail, histogram box and text cells lie inside a tile, per view
// mode (0 thumbnails, 1 information, 2 details), computed once per layout
// pass for every tile of the mode. One instance serves the process; the
// free functions below reach it. All arithmetic is 32-bit integer arithmetic
// truncating toward zero. A mode above 2 or an index out of range gives
// empty values.

#include <map>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpString.h"

class BfStringsManager;

namespace tessaro_browser {

class BbCoreSettings;

class BbUIObjectLayout {
public:
    static constexpr int32_t kModes = 3;

    BbUIObjectLayout() = default;
    virtual ~BbUIObjectLayout() = default;

    // Lays the mode's tile out for that size and line height; the tile size
    // after layout (information mode computes its width).
    virtual XpSize layoutTile(int32_t mode, const XpSize& size, int32_t lineHeight, int32_t labelWidth);

    std::vector<int32_t> columnIds(int32_t mode) const;
    virtual void setColumnIds(int32_t mode, const std::vector<int32_t>& ids);
    std::vector<XpRect> valueRects(int32_t mode) const;
    virtual void setValueRects(int32_t mode, const std::vector<XpRect>& rects);
    XpRect labelRect(int32_t mode, size_t index) const;
    XpRect valueRect(int32_t mode, size_t index) const;
    XpSize measuredSize(int32_t mode, size_t index) const;
    // Column 0's size is replaced, the others' only grow.
    void setMeasuredSize(int32_t mode, size_t index, const XpSize& size);
    // Every measured size of every mode back to (0, 0).
    void resetMeasuredSizes();

    // "FileBrowser/<key>" of the string table; empty for 0 and for a key
    // without text (asked again next time).
    virtual XpString columnTitle(int32_t key);
    void setStrings(const BfStringsManager* strings) { m_strings = strings; }

    // The columns of each mode, the details columns and widths from the
    // settings.
    void initialize(const BbCoreSettings& settings);
    // Stores the details columns with their widths in the settings and
    // forgets every column.
    void shutdown(BbCoreSettings& settings);

    const XpSize& tileSize() const { return m_tileSize; }
    const XpRect& thumbnailRect() const { return m_thumbnailRect; }
    const XpRect& histogramRect() const { return m_histogramRect; }
    const XpRect& textAreaRect() const { return m_textAreaRect; }
    int32_t lineHeight() const { return m_lineHeight; }

protected:
    virtual void layoutThumbnailMode();
    virtual void layoutInfoMode(int32_t labelWidth);
    virtual void layoutDetailsMode();

private:
    static bool valid(int32_t mode) { return mode >= 0 && mode < kModes; }
    void resizeColumns(int32_t mode);

    XpSize m_tileSize;
    XpRect m_thumbnailRect;
    XpRect m_histogramRect;
    XpRect m_textAreaRect;
    std::vector<int32_t> m_columnIds[kModes];
    std::vector<XpSize> m_measuredSizes[kModes];
    std::map<int32_t, XpString> m_titles;
    std::vector<XpRect> m_labelRects[kModes];
    std::vector<XpRect> m_valueRects[kModes];
    int32_t m_lineHeight = 0;
    const BfStringsManager* m_strings = nullptr;
};

// The process's layout.
BbUIObjectLayout& bbUIObjectLayout();

// Centres a rectangle of r's size in the area.
XpRect bbCentreIn(const XpRect& r, const XpRect& area);
// The largest rectangle of w x h's aspect inside the area, centred.
XpRect bbFitInto(int32_t w, int32_t h, const XpRect& area);

} // namespace tessaro_browser
