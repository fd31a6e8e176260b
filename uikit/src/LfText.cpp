/*
 * Shows one piece of text and sizes itself to fit it. The text is kept both in the control and in
 * m_textValue; a change to that value reaches updateText, which sets the text and asks for a
 * repaint. Measuring goes through the application's text manager, with fallbacks when there is
 * none.
 */
#include "uikit/LfText.h"

#include "uikit/LfApplication.h"
#include "uikit/LfControlPainter.h"
#include "uikit/LfLink.h"
#include "uikit/LfTextManager.h"

namespace {

LfTextManager* textManager()
{
    LfApplication* application = LfApplication::instance();
    return application ? application->textManager() : nullptr;
}

} // namespace

LfText::LfText(const XpString& text, int32_t fontHeight, uint32_t alignment, const XpColor& textColor,
               const XpRect& margins, bool transparent, const XpColor& backgroundColor)
    : m_fontHeight(fontHeight)
    , m_alignment(alignment)
    , m_textColor(textColor)
    , m_margins(margins)
    , m_backgroundColor(backgroundColor)
{
    setTransparent(transparent);
    setText(text);
    m_textValue.store(text);
    // Linked after the store, so the initial text does not come back through updateText.
    m_textValue.changeLinks().add(LfDelegate<LfText, XpString, &LfText::updateText>(this));
}

LfText::~LfText() = default;

int32_t LfText::fontHeight() const
{
    // A height of 0 or less means the text manager's current height, or 12 without a manager.
    if (m_fontHeight > 0)
        return m_fontHeight;
    LfTextManager* texts = textManager();
    return texts ? texts->height() : 12;
}

XpRect LfText::textRect() const
{
    const XpRect client = clientRect();
    return XpRect(client.left + m_margins.left, client.top + m_margins.top, client.right - m_margins.right,
                  client.bottom - m_margins.bottom);
}

void LfText::setFixedSize(const XpSize& size)
{
    m_fixedSize = size;
    setPreferredSize(size);
    setNeedsLayout(false);
}

XpSize LfText::measure(const XpString& text) const
{
    LfTextManager* texts = textManager();
    return texts ? texts->measureText(text, fontHeight()) : XpSize(0, 0);
}

void LfText::updateText(const XpString& text)
{
    setText(text);
    invalidate();
}

XpSize LfText::contentSize()
{
    // One non-negative axis is enough for the fixed size to replace the measured one.
    if (m_fixedSize.x >= 0 || m_fixedSize.y >= 0)
        return m_fixedSize;
    // Text of 40 × 12 with margins of 2 and insets of 1 on each side gives 46 × 18.
    const XpSize size = measure(text());
    const XpRect in = insets();
    return XpSize(size.x + m_margins.left + m_margins.right + in.left + in.right,
                  size.y + m_margins.top + m_margins.bottom + in.top + in.bottom);
}

void LfText::paintContents(LfPainter* painter)
{
    auto* own = dynamic_cast<LfControlPainter*>(painter);
    if (!own)
        return;
    if (!isTransparent())
        own->fillAll(backgroundColor());
    const XpString shown = text();
    if (!shown.IsEmpty())
        own->drawText(shown, textRect(), fontHeight(), textColor(), m_alignment);
}
