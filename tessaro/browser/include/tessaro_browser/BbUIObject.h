#pragma once
// One shown file of the browser: its contents record, tile rectangle,
// selection, the rectangles painted for it and the texts drawn in its cells.
//
// Column identifiers, also the sort keys: 0 the thumbnail column of details
// mode, 2 the file-type label, 3 the display name, 7 the file date, every
// other one the TIFF/EXIF tag whose property is shown.
//
// Bounds, selection and hit rectangles change under the view's lock or on
// the user-interface thread; the cell cache has a lock of its own.

#include <map>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "base/XpSyncObject.h"
#include "tessaro_browser/BbContents.h"

class BfStringsManager;

namespace tessaro_browser {

class BbUIObject {
public:
    // Texts 3 (display name) and 2 (type label) are filled now; the labels
    // come from `strings` (the application's table unless given).
    explicit BbUIObject(const XpSharedPtr<BbContents>& contents);
    BbUIObject(const XpSharedPtr<BbContents>& contents, const BfStringsManager* strings);
    virtual ~BbUIObject() = default;

    XpSharedPtr<BbContents> contents() const { return m_contents; }
    XpString identity() const;
    bool isRaw() const;

    const XpRect& bounds() const { return m_bounds; }
    void setBounds(const XpRect& bounds) { m_bounds = bounds; }
    // The layout's rectangles moved to this tile.
    XpRect thumbnailRect() const;
    XpRect histogramRect() const;
    XpRect textAreaRect() const;

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }

    // The whole tile until hit rectangles are recorded (or when asked for),
    // then only those. Left and top edges are inside, right and bottom not.
    bool hitTest(const XpPoint& point, bool wholeTile) const;
    bool intersects(const XpRect& rect) const;
    void addHitRect(const XpRect& rect) { m_hitRects.push_back(rect); }
    void clearHitRects() { m_hitRects.clear(); }

    // The object's own text of the column, else the property's text.
    XpString text(int32_t key) const;

    // The text drawn in a cell of that size (found only for the same width
    // and height; the cached cell then moves to rect's position).
    bool cachedText(int32_t key, const XpRect& rect, XpString& text);
    XpSize cachedSize(int32_t key);
    void cacheCell(int32_t key, const XpString& text, const XpRect& rect, const XpSize& size);
    void clearCellCache();

    // The string-table key of a file type's label; empty for others.
    static const char16_t* typeLabelKey(int32_t fileType);

private:
    struct Cell {
        XpString text;
        XpRect rect;
        XpSize size;
    };

    const XpSharedPtr<BbContents> m_contents;
    std::map<int32_t, XpString> m_texts;
    bool m_selected = false;
    XpRect m_bounds;
    std::vector<XpRect> m_hitRects;
    std::map<int32_t, Cell> m_cells;
    XpCriticalSection m_lock;
};

using BbUIObjectPtr = XpSharedPtr<BbUIObject>;

// Orders two objects by a column key for the view's stable sort; equal
// values answer false both ways.
class BbUIObjectCompareBinary {
public:
    BbUIObjectCompareBinary(int32_t key, bool ascending) : m_key(key), m_ascending(ascending) {}
    virtual ~BbUIObjectCompareBinary() = default;
    bool operator()(const BbUIObjectPtr& a, const BbUIObjectPtr& b) const;

private:
    int32_t m_key;
    bool m_ascending;
};

// Tests one object: by the name of its record (3) or by a point (5).
class BbUIObjectCompareUnary {
public:
    static constexpr int32_t kNameTest = 3;
    static constexpr int32_t kHitTest = 5;

    explicit BbUIObjectCompareUnary(const XpString& name) : m_test(kNameTest), m_name(name) {}
    BbUIObjectCompareUnary(const XpPoint& point, bool wholeTile)
        : m_test(kHitTest), m_point(point), m_wholeTile(wholeTile)
    {
    }
    virtual ~BbUIObjectCompareUnary() = default;
    bool operator()(const BbUIObjectPtr& object) const;

private:
    int32_t m_test;
    XpString m_name;
    XpPoint m_point;
    bool m_wholeTile = false;
};

} // namespace tessaro_browser
