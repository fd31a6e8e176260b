/*
 * Works out where the parts of a tile lie, relative to the tile's own corner, for three view
 * modes, and keeps the columns of each mode with their rectangles and measured sizes. layoutTile
 * stores the tile size and line height, then runs the pass of the mode asked for; tiles later add
 * their bounds to the results. The thumbnail and histogram rectangles are shared by the modes, so
 * each pass overwrites those of the one before. initialize loads the columns from the settings and
 * shutdown writes them back. Nothing here takes a lock.
 */
#include "tessaro_browser/BbUIObjectLayout.h"

#include <algorithm>

#include "framework/BfApplicationServices.h"
#include "framework/BfStringsManager.h"
#include "tessaro_browser/BbCoreSettings.h"

namespace tessaro_browser {

// Uses only the size of r, not its position. An r larger than the area sticks out on both sides.
XpRect bbCentreIn(const XpRect& r, const XpRect& area)
{
    const int32_t left = area.left + (area.Width() - r.Width()) / 2;
    const int32_t top = area.top + (area.Height() - r.Height()) / 2;
    return XpRect(left, top, left + r.Width(), top + r.Height());
}

XpRect bbFitInto(int32_t w, int32_t h, const XpRect& area)
{
    int32_t width = 0;
    int32_t height = 0;
    // A zero size would divide by zero below; it gives an empty rectangle at the area's centre
    // instead.
    if (h != 0 && area.Height() != 0 && w != 0) {
        const int64_t aw = area.Width();
        const int64_t ah = area.Height();
        // Compares the two aspect ratios by cross-multiplying, in 64 bits so that large pictures
        // do not overflow. For 4000 by 3000 in 200 by 100, 400000 is less than 600000, so the
        // height limits and the result is 133 by 100.
        if (int64_t(w) * ah < int64_t(h) * aw) {
            width = static_cast<int32_t>(int64_t(w) * ah / h);
            height = static_cast<int32_t>(ah);
        } else {
            width = static_cast<int32_t>(aw);
            height = static_cast<int32_t>(int64_t(h) * aw / w);
        }
    }
    return bbCentreIn(XpRect(0, 0, width, height), area);
}

XpSize BbUIObjectLayout::layoutTile(int32_t mode, const XpSize& size, int32_t lineHeight, int32_t labelWidth)
{
    m_tileSize = size;
    m_lineHeight = lineHeight;
    if (mode == 0)
        layoutThumbnailMode();
    else if (mode == 1)
        layoutInfoMode(labelWidth);
    else if (mode == 2)
        layoutDetailsMode();
    // Mode 1 changes the width, so callers must use the returned size and not the one they passed
    // in.
    return m_tileSize;
}

void BbUIObjectLayout::layoutThumbnailMode()
{
    const int32_t w = m_tileSize.x;
    const int32_t h = m_tileSize.y;
    // Keeps 3 pixels free at the sides and a 4:3 shape: a tile 126 wide gives a thumbnail of 120
    // by 90.
    m_thumbnailRect = XpRect(3, 3, w - 3, (3 * w - 18) / 4 + 3);
    m_histogramRect = XpRect();
    XpRect cell = bbCentreIn(XpRect(0, 0, m_thumbnailRect.Width(), m_lineHeight),
                             XpRect(3, m_thumbnailRect.Height(), m_thumbnailRect.Width() + 3, h));
    // Negative when the caption ends less than 2 pixels above the tile's bottom; the cell then
    // moves up by what is lacking.
    const int32_t room = h - cell.bottom - 2;
    if (room < 0) {
        cell.top += room;
        cell.bottom += room;
    }
    resizeColumns(0);
    for (size_t i = 0; i < m_columnIds[0].size(); ++i) {
        m_labelRects[0][i] = XpRect();
        m_valueRects[0][i] = cell;
    }
}

void BbUIObjectLayout::layoutInfoMode(int32_t labelWidth)
{
    const int32_t w = m_tileSize.x;
    const int32_t h = m_tileSize.y;
    const int32_t l = m_lineHeight;
    m_thumbnailRect = XpRect(15, 15, 15 + 4 * (h - 30) / 3, h - 15);
    // The right edge is not known until the value column has been placed, and is filled in at the
    // end.
    m_textAreaRect = XpRect(m_thumbnailRect.right + 15, 15, 0, m_thumbnailRect.Height() + 15);
    m_histogramRect.left = m_textAreaRect.left + 10;
    m_histogramRect.top = 25;
    m_histogramRect.bottom = m_histogramRect.top + m_thumbnailRect.Height() - 20;
    m_histogramRect.right = m_histogramRect.left + m_histogramRect.Height() * 228 / 168;
    XpRect title(m_histogramRect.right + 21, m_histogramRect.top, m_histogramRect.right + 21 + labelWidth,
                 m_histogramRect.top + l);
    XpRect value(title.left + labelWidth + 20, title.top, title.left + labelWidth + 20 + 140, title.bottom);
    // The value column is 140 wide at least and stretches to the width given when there is more
    // room.
    if (value.right < w)
        value.right = w;
    resizeColumns(1);
    for (size_t i = 0; i < m_columnIds[1].size(); ++i) {
        // Rows that would end lower than 25 pixels above the bottom get empty rectangles, so
        // indices still match the columns. With a height of 150 and lines of 16, rows end at 41,
        // 62, 83, 104 and 125, and five fit.
        const bool fits = !(h - 25 < title.bottom);
        m_labelRects[1][i] = fits ? title : XpRect();
        m_valueRects[1][i] = fits ? value : XpRect();
        title.top += l + 5;
        title.bottom += l + 5;
        value.top += l + 5;
        value.bottom += l + 5;
    }
    m_textAreaRect.right = value.right + 15;
    // 15 pixels for the text area's border and 15 for the tile's margin.
    m_tileSize.x = value.right + 30;
}

void BbUIObjectLayout::layoutDetailsMode()
{
    const int32_t h = m_tileSize.y;
    const int32_t l = m_lineHeight;
    m_histogramRect = XpRect();
    m_thumbnailRect = XpRect();
    resizeColumns(2);
    bool thumbnailColumn = false;
    for (size_t i = 0; i < m_columnIds[2].size(); ++i) {
        m_labelRects[2][i] = XpRect();
        // Only top and bottom are set here; left and right hold the column positions from
        // initialize or setValueRects and must survive each layout.
        XpRect& cell = m_valueRects[2][i];
        cell.top = (h - l) / 2;
        cell.bottom = (h + l) / 2;
        // The first column with id 0 carries the thumbnail; a second one is treated like a text
        // column.
        if (m_columnIds[2][i] != 0 || thumbnailColumn)
            continue;
        thumbnailColumn = true;
        cell.top = 0;
        cell.bottom = h;
        const XpRect area(cell.left + 2, h / 14, cell.right - 2, h - h / 14);
        // In a column narrower than its insets the thumbnail stays empty.
        if (area.right >= area.left)
            m_thumbnailRect = bbFitInto(4 * h / 3, h, area);
    }
}

// Keeps the three vectors as long as the column list. Surviving entries keep their values and new
// ones start empty.
void BbUIObjectLayout::resizeColumns(int32_t mode)
{
    const size_t count = m_columnIds[mode].size();
    m_labelRects[mode].resize(count);
    m_valueRects[mode].resize(count);
    m_measuredSizes[mode].resize(count);
}

std::vector<int32_t> BbUIObjectLayout::columnIds(int32_t mode) const
{
    return valid(mode) ? m_columnIds[mode] : std::vector<int32_t>();
}

void BbUIObjectLayout::setColumnIds(int32_t mode, const std::vector<int32_t>& ids)
{
    if (!valid(mode))
        return;
    m_columnIds[mode] = ids;
    resizeColumns(mode);
}

std::vector<XpRect> BbUIObjectLayout::valueRects(int32_t mode) const
{
    return valid(mode) ? m_valueRects[mode] : std::vector<XpRect>();
}

void BbUIObjectLayout::setValueRects(int32_t mode, const std::vector<XpRect>& rects)
{
    if (!valid(mode))
        return;
    m_valueRects[mode] = rects;
    // Surplus rectangles are dropped and lacking ones added empty, so the count follows the
    // columns.
    m_valueRects[mode].resize(m_columnIds[mode].size());
}

XpRect BbUIObjectLayout::labelRect(int32_t mode, size_t index) const
{
    return valid(mode) && index < m_labelRects[mode].size() ? m_labelRects[mode][index] : XpRect();
}

XpRect BbUIObjectLayout::valueRect(int32_t mode, size_t index) const
{
    return valid(mode) && index < m_valueRects[mode].size() ? m_valueRects[mode][index] : XpRect();
}

XpSize BbUIObjectLayout::measuredSize(int32_t mode, size_t index) const
{
    return valid(mode) && index < m_measuredSizes[mode].size() ? m_measuredSizes[mode][index] : XpSize();
}

void BbUIObjectLayout::setMeasuredSize(int32_t mode, size_t index, const XpSize& size)
{
    if (!valid(mode) || index >= m_measuredSizes[mode].size())
        return;
    XpSize& kept = m_measuredSizes[mode][index];
    // Column 0 takes the latest size; the others only grow, on each axis by itself, until
    // resetMeasuredSizes.
    if (index == 0) {
        kept = size;
        return;
    }
    kept.x = std::max(kept.x, size.x);
    kept.y = std::max(kept.y, size.y);
}

void BbUIObjectLayout::resetMeasuredSizes()
{
    for (std::vector<XpSize>& sizes : m_measuredSizes)
        std::fill(sizes.begin(), sizes.end(), XpSize());
}

XpString BbUIObjectLayout::columnTitle(int32_t key)
{
    if (key == 0)
        return XpString();
    const auto cached = m_titles.find(key);
    if (cached != m_titles.end())
        return cached->second;
    XpString path;
    path.Format(u"%s/%d", u"FileBrowser", key);
    const XpString title = m_strings ? m_strings->getString(path) : bfGetString(path);
    // An empty title is not cached, so it is looked up again at the next call.
    if (!title.IsEmpty())
        m_titles[key] = title;
    return title;
}

void BbUIObjectLayout::initialize(const BbCoreSettings& settings)
{
    m_columnIds[0] = {3};
    m_columnIds[1] = {3, 36867, 33437, 37377, 34855, 37380, 272};
    std::vector<int32_t> widths;
    settings.columns(m_columnIds[2], widths);
    for (int32_t mode = 0; mode < kModes; ++mode) {
        m_labelRects[mode].assign(m_columnIds[mode].size(), XpRect());
        m_valueRects[mode].assign(m_columnIds[mode].size(), XpRect());
        m_measuredSizes[mode].assign(m_columnIds[mode].size(), XpSize());
    }
    // The value cells lie 10 pixels inside their header items, as the
    // header places them.
    int32_t x = 0;
    for (size_t i = 0; i < m_columnIds[2].size(); ++i) {
        // Columns without a stored width take the default one.
        const int32_t width = i < widths.size() ? widths[i] : BbCoreSettings::kDefaultColumnWidth;
        m_valueRects[2][i] = XpRect(x + 10, 0, x + width - 10, 0);
        x += width;
    }
}

void BbUIObjectLayout::shutdown(BbCoreSettings& settings)
{
    std::vector<int32_t> widths;
    // Adds back the 10 pixels initialize took off each side: a column of 100 has a cell of 80 and
    // is saved as 100. This must come before the vectors are cleared.
    for (const XpRect& cell : m_valueRects[2])
        widths.push_back(cell.Width() + 20);
    settings.setColumns(m_columnIds[2], widths);
    for (int32_t mode = 0; mode < kModes; ++mode) {
        m_columnIds[mode].clear();
        m_labelRects[mode].clear();
        m_valueRects[mode].clear();
        m_measuredSizes[mode].clear();
    }
    m_titles.clear();
}

BbUIObjectLayout& bbUIObjectLayout()
{
    static BbUIObjectLayout layout;
    return layout;
}

} // namespace tessaro_browser
