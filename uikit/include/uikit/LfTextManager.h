#pragma once
// LfTextManager measures and draws the texts of the toolkit and of the tile
// views: one screen-font face, fonts per pixel height made on demand and
// kept, and a two-level least-recently-used cache of laid-out texts (512
// buckets of up to 12 texts), so that captions redrawn on every scroll are
// not measured again. Drawing aligns a text in a rectangle and can shorten
// it with an ellipsis to the rectangle's width; texts shown shortened are
// recorded per owner key (for tooltips that show the whole text).
//
// Heights are pixel sizes, always positive: the default is 12, and setFont
// turns points into pixels at the screen's logical dots per inch. A layout
// is cached under its full height, so texts at different heights never
// answer each other's sizes.
//
// The manager measures and draws through a backend (LfTextBackend); the Qt
// backend (LfQtTextBackend) is the default, tests of the cache rules use a
// fake one. Drawing goes to a painter the caller hands in (a widget's
// painter or one over a pixmap's pixels).
//
// Threads: the manager may be used from several threads. The fonts, the
// text cache and the shortened-text records each have a lock of their own;
// the cache's lock is not held while the backend measures, so two threads
// may measure one text and the later result is kept. setFont is called at
// start-up, before any drawing.
//
// Drawing flags: 1 centre horizontally, 2 align right, 4 centre vertically,
// 8 align bottom, 0x100 shorten with an ellipsis to the rectangle's width
// (recording the shortened text under the owner key), 0x200 never clip.

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "base/XpSyncObject.h"
#include "uikit/LfLruCacheMap.h"

class QPainter;

inline constexpr uint32_t LF_TEXT_CENTER = 0x1;
inline constexpr uint32_t LF_TEXT_RIGHT = 0x2;
inline constexpr uint32_t LF_TEXT_VCENTER = 0x4;
inline constexpr uint32_t LF_TEXT_BOTTOM = 0x8;
inline constexpr uint32_t LF_TEXT_SHORTEN = 0x100;
inline constexpr uint32_t LF_TEXT_NOCLIP = 0x200;

// One font made by a backend; what it holds is the backend's business.
class LfTextFont {
public:
    virtual ~LfTextFont() = default;
};

class LfTextBackend {
public:
    virtual ~LfTextBackend() = default;

    // The screen's logical dots per inch, vertically.
    virtual int32_t logicalDpiY() = 0;
    // The face of the template font (the stock interface font).
    virtual XpString defaultFace() = 0;
    // Whether the system has a face of exactly that name.
    virtual bool hasFace(const XpString& face) = 0;
    // A font of the face at the pixel size; empty when it cannot be made
    // (texts are then measured and drawn in the backend's default font).
    virtual XpSharedPtr<LfTextFont> createFont(const XpString& face, int32_t pixelSize) = 0;
    // The size (width, height) of one line of the text.
    virtual XpSize measure(const LfTextFont* font, const XpString& text) = 0;
    // The text shortened to at most the width: a prefix followed by an
    // ellipsis.
    virtual XpString shorten(const LfTextFont* font, const XpString& text, int32_t width) = 0;
    // Draws the text with its top-left corner at (x, y), clipped to the
    // rectangle when one is given.
    virtual void draw(QPainter& painter, const LfTextFont* font, int32_t x, int32_t y, const XpRect* clip,
                      const XpString& text, const XpColor& color) = 0;
};

// A text that was drawn shortened.
struct LfTextData {
    XpString text;
    XpString shownText;
    // Where the shown text went: (x, y, x + width, y + height).
    XpRect rect;
    XpSharedPtr<LfTextFont> font;
};

class LfTextManager {
public:
    // One laid-out text.
    struct Layout {
        XpString shownText;
        XpSize size;
        // The width of the rectangle the text was laid out for.
        int32_t layoutWidth = 0;
    };

    static constexpr int32_t DEFAULT_HEIGHT = 12;
    static constexpr uint32_t BUCKET_COUNT = 512;
    static constexpr uint32_t BUCKET_SIZE = 12;

    // With the Qt backend (which needs a QGuiApplication).
    LfTextManager();
    explicit LfTextManager(std::unique_ptr<LfTextBackend> backend);
    virtual ~LfTextManager();
    LfTextManager(const LfTextManager&) = delete;
    LfTextManager& operator=(const LfTextManager&) = delete;

    // The screen font: the face (refused, keeping the previous one, unless
    // the system has it under exactly that name) and the height in pixels
    // of the points at the screen's dots per inch (rounded to nearest).
    // Fonts made before keep their face. False when the face was refused.
    bool setFont(const XpString& face, int32_t points);
    XpString face() const;
    int32_t height() const { return m_height; }
    LfTextBackend* backend() const { return m_backend.get(); }

    // The font of the manager's height / of a pixel height.
    XpSharedPtr<LfTextFont> font();
    XpSharedPtr<LfTextFont> fontOfHeight(int32_t height);

    // (0, 0) for an empty text or height 0.
    XpSize measureText(const XpString& text, int32_t height);
    // Nothing for an empty text or height 0.
    void drawText(int32_t ownerKey, QPainter& painter, const XpString& text, const XpRect& rect, int32_t height,
                  const XpColor& color, uint32_t flags);

    // The layout of the text for the rectangle's width (only the shorten
    // flag matters), from the cache when it holds one.
    XpSharedPtr<Layout> layout(const XpString& text, const XpRect& rect, int32_t height, uint32_t flags);

    // A non-zero key: forgets its records and answers it. 0: answers the
    // smallest key from 1 up that has no records (nothing is reserved).
    int32_t resetOwner(int32_t key);
    void clearOwner(int32_t key);
    std::vector<XpSharedPtr<LfTextData>> records(int32_t key) const;

    // For tests: the buckets and fonts held.
    std::size_t bucketCount() const;
    std::size_t fontCount() const;

private:
    using Bucket = LfUtil::LRUCacheMap<XpString, XpSharedPtr<Layout>>;

    static uint64_t cacheKey(const XpString& text, int32_t height, uint32_t flags);

    std::unique_ptr<LfTextBackend> m_backend;

    mutable XpCriticalSection m_fontLock;
    XpString m_face;
    std::unordered_map<int32_t, XpSharedPtr<LfTextFont>> m_fonts;

    mutable XpCriticalSection m_textLock;
    LfUtil::LRUCacheMap<uint64_t, Bucket> m_texts{BUCKET_COUNT};

    mutable XpCriticalSection m_recordLock;
    std::map<int32_t, std::vector<XpSharedPtr<LfTextData>>> m_records;

    int32_t m_height = DEFAULT_HEIGHT;
};
