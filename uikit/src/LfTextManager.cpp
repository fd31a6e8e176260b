/*
 * Measures and draws text through a backend, keeping fonts by height and finished layouts by a
 * packed key. measureText and the aligned path of drawText both go through layout, which answers
 * from the cache where it can. Texts shortened for an owner are also recorded, so that the full
 * text can be looked up by owner key.
 */
#include "uikit/LfTextManager.h"

#include "uikit/LfQtTextBackend.h"

namespace {

// points × dpi / 72, rounded to nearest (halves away from zero).
int32_t pointsToPixels(int32_t points, int32_t dpi)
{
    const int64_t product = int64_t(points) * dpi;
    // Integer division cuts toward zero, so half of 72 is added or taken away by sign: 11 points
    // at 96 dpi are 1056, plus 36 makes 1092, and 1092 / 72 gives 15.
    const int64_t rounded = product >= 0 ? (product + 36) / 72 : (product - 36) / 72;
    return static_cast<int32_t>(rounded);
}

} // namespace

LfTextManager::LfTextManager()
    : LfTextManager(std::make_unique<LfQtTextBackend>())
{
}

// m_face is read from m_backend, so the class must declare m_backend first and the backend passed
// in must not be null.
LfTextManager::LfTextManager(std::unique_ptr<LfTextBackend> backend)
    : m_backend(std::move(backend))
    , m_face(m_backend->defaultFace())
{
}

LfTextManager::~LfTextManager() = default;

bool LfTextManager::setFont(const XpString& face, int32_t points)
{
    const int32_t pixels = pointsToPixels(points, m_backend->logicalDpiY());
    if (pixels > 0)
        m_height = pixels;
    // A positive new height is already in force even when the face is unknown and the call returns
    // false.
    if (!m_backend->hasFace(face))
        return false;
    XpSingleLock lock(&m_fontLock);
    m_face = face;
    return true;
}

XpString LfTextManager::face() const
{
    XpSingleLock lock(&m_fontLock);
    return m_face;
}

XpSharedPtr<LfTextFont> LfTextManager::font()
{
    return fontOfHeight(m_height);
}

XpSharedPtr<LfTextFont> LfTextManager::fontOfHeight(int32_t height)
{
    XpSingleLock lock(&m_fontLock);
    auto found = m_fonts.find(height);
    if (found != m_fonts.end())
        return found->second;
    // A font that cannot be made is kept as empty too: it is not tried again.
    XpSharedPtr<LfTextFont> made = height > 0 ? m_backend->createFont(m_face, height) : XpSharedPtr<LfTextFont>();
    m_fonts.emplace(height, made);
    return made;
}

// Packs the shorten flag into bit 63, the height from bit 24 up, and the low bytes of the last,
// middle and first characters below it: "abc" at height 12 gives 0x0C636261. "abbc" gives the same
// key, so a bucket still tells its layouts apart by the full text.
uint64_t LfTextManager::cacheKey(const XpString& text, int32_t height, uint32_t flags)
{
    const int32_t length = text.GetLength();
    const char16_t* units = text.GetString();
    const uint32_t first = length > 0 ? units[0] & 0xFF : 0;
    const uint32_t middle = length > 0 ? units[length / 2] & 0xFF : 0;
    const uint32_t last = length > 0 ? units[length - 1] & 0xFF : 0;
    const uint64_t shorten = (flags & LF_TEXT_SHORTEN) ? 1 : 0;
    return shorten << 63 | uint64_t(uint32_t(height)) << 24 | last << 16 | middle << 8 | first;
}

XpSharedPtr<LfTextManager::Layout> LfTextManager::layout(const XpString& text, const XpRect& rect, int32_t height,
                                                         uint32_t flags)
{
    const uint64_t key = cacheKey(text, height, flags);
    const bool shorten = (flags & LF_TEXT_SHORTEN) != 0;
    {
        XpSingleLock lock(&m_textLock);
        if (Bucket* bucket = m_texts.get(key)) {
            if (XpSharedPtr<Layout>* cached = bucket->get(text)) {
                // The width is not part of the key. It matters only when shortening, so those
                // layouts are reused just at the width they were made for.
                if (!shorten || (*cached)->layoutWidth == rect.Width())
                    return *cached;
            }
        }
    }

    XpSharedPtr<LfTextFont> textFont = fontOfHeight(height);
    auto made = xpMakeShared<Layout>();
    made->layoutWidth = rect.Width();
    const XpSize whole = m_backend->measure(textFont.get(), text);
    if (shorten && rect.Width() < whole.x) {
        made->shownText = m_backend->shorten(textFont.get(), text, rect.Width());
        made->size = m_backend->measure(textFont.get(), made->shownText);
    } else {
        made->shownText = text;
        made->size = whole;
    }

    XpSingleLock lock(&m_textLock);
    // m_textLock was not held while measuring, so another thread may have added the bucket; it is
    // looked up again.
    Bucket* bucket = m_texts.get(key);
    if (!bucket) {
        m_texts.put(key, Bucket(BUCKET_SIZE));
        bucket = m_texts.get(key);
    }
    bucket->put(text, made);
    return made;
}

XpSize LfTextManager::measureText(const XpString& text, int32_t height)
{
    if (text.IsEmpty() || height == 0)
        return XpSize(0, 0);
    return layout(text, XpRect(0, 0, 0x7FFFFFFF, 0x7FFFFFFF), height, 0)->size;
}

void LfTextManager::drawText(int32_t ownerKey, QPainter& painter, const XpString& text, const XpRect& rect,
                             int32_t height, const XpColor& color, uint32_t flags)
{
    if (text.IsEmpty() || height == 0)
        return;
    XpSharedPtr<LfTextFont> textFont = fontOfHeight(height);
    constexpr uint32_t layoutFlags = LF_TEXT_CENTER | LF_TEXT_RIGHT | LF_TEXT_VCENTER | LF_TEXT_BOTTOM | LF_TEXT_SHORTEN;
    // Without any of these flags the text goes to the top left corner unclipped, and no layout is
    // made or cached.
    if ((flags & layoutFlags) == 0) {
        m_backend->draw(painter, textFont.get(), rect.left, rect.top, nullptr, text, color);
        return;
    }

    XpSharedPtr<Layout> laid = layout(text, rect, height, flags);
    const bool clip = (flags & LF_TEXT_NOCLIP) == 0 && rect.Width() < laid->size.x;
    int32_t x = rect.left;
    int32_t y = rect.top;
    // Right beats center, and bottom beats vertical center. In a rectangle from 10 to 110 a text
    // 40 wide starts at 70 on the right and at 40 in the center.
    if (flags & LF_TEXT_RIGHT)
        x = rect.right - laid->size.x;
    else if (flags & LF_TEXT_CENTER)
        x = rect.left + (rect.Width() - laid->size.x) / 2;
    if (flags & LF_TEXT_BOTTOM)
        y = rect.bottom - laid->size.y;
    else if (flags & LF_TEXT_VCENTER)
        y = rect.top + (rect.Height() - laid->size.y) / 2;
    m_backend->draw(painter, textFont.get(), x, y, clip ? &rect : nullptr, laid->shownText, color);

    // Each such draw adds a record; they stay until resetOwner or clearOwner drops them.
    if (ownerKey != 0 && (flags & LF_TEXT_SHORTEN) && laid->shownText != text) {
        auto record = xpMakeShared<LfTextData>();
        record->text = text;
        record->shownText = laid->shownText;
        record->rect = XpRect(x, y, x + laid->size.x, y + laid->size.y);
        record->font = textFont;
        XpSingleLock lock(&m_recordLock);
        m_records[ownerKey].push_back(record);
    }
}

int32_t LfTextManager::resetOwner(int32_t key)
{
    XpSingleLock lock(&m_recordLock);
    if (key != 0) {
        m_records.erase(key);
        return key;
    }
    // Finds the lowest unused key, which needs m_records in ascending key order: with keys 1, 2
    // and 4 taken, free climbs to 3 and the loop stops at 4. An owner with an empty list counts as
    // unused.
    int32_t free = 1;
    for (const auto& [owner, list] : m_records) {
        if (owner < free || list.empty())
            continue;
        if (owner != free)
            break;
        ++free;
    }
    return free;
}

void LfTextManager::clearOwner(int32_t key)
{
    if (key == 0)
        return;
    XpSingleLock lock(&m_recordLock);
    m_records.erase(key);
}

std::vector<XpSharedPtr<LfTextData>> LfTextManager::records(int32_t key) const
{
    XpSingleLock lock(&m_recordLock);
    auto found = m_records.find(key);
    // Hands out a copy of the list, so the caller can walk it after the lock is gone.
    return found == m_records.end() ? std::vector<XpSharedPtr<LfTextData>>() : found->second;
}

std::size_t LfTextManager::bucketCount() const
{
    XpSingleLock lock(&m_textLock);
    return m_texts.size();
}

std::size_t LfTextManager::fontCount() const
{
    XpSingleLock lock(&m_fontLock);
    return m_fonts.size();
}
