#pragma once
// LfText: a panel that shows one line of text, bound to an observable text
// value: setting the value (from any holder bound to it, on the
// user-interface thread) shows the new text at the next paint.
//
// Its look is fixed when it is made: the font (a pixel height of the text
// manager's screen font; 0 takes the manager's own height, the
// application's font), the alignment (the text manager's drawing flags: 1
// centre horizontally, 2 right, 4 centre vertically, 8 bottom, 0x100
// shorten with an ellipsis), the text and background colours, the margins
// between the client area and the text's box, and whether it paints a
// background at all (a transparent one leaves what lies below). A fixed
// size, when given, is what the panel asks a layout for whatever its text;
// otherwise it asks for its text's size plus the margins.
//
// Subclasses may take their colours from elsewhere (textColor,
// backgroundColor are asked at every paint).
//
// User-interface thread only.

#include <cstdint>

#include "base/XpGeometry.h"
#include "base/XpString.h"
#include "uikit/LfContainer.h"
#include "uikit/LfValue.h"

class LfText : public LfPanel {
public:
    LfText(const XpString& text, int32_t fontHeight, uint32_t alignment, const XpColor& textColor,
           const XpRect& margins, bool transparent, const XpColor& backgroundColor);
    ~LfText() override;

    // The bound text; bind other holders to it to drive the panel.
    LfValue<XpString, 1, 1>& textValue() { return m_textValue; }
    // Sets the bound value.
    void setTextValue(const XpString& text) { m_textValue.set(text); }

    int32_t fontHeight() const;
    uint32_t alignment() const { return m_alignment; }
    XpRect margins() const { return m_margins; }
    // The box the text is drawn in: the client area less the margins.
    XpRect textRect() const;
    void setFixedSize(const XpSize& size);
    XpSize fixedSize() const { return m_fixedSize; }
    // The size of a text in the panel's font.
    XpSize measure(const XpString& text) const;

    virtual XpColor textColor() const { return m_textColor; }
    virtual XpColor backgroundColor() const { return m_backgroundColor; }
    // The change link of the text value: shows the text.
    virtual void updateText(const XpString& text);

    // LfView / LfContainer.
    XpSize contentSize() override;
    void paintContents(LfPainter* painter) override;

private:
    LfValue<XpString, 1, 1> m_textValue;
    int32_t m_fontHeight;
    uint32_t m_alignment;
    XpColor m_textColor;
    XpRect m_margins;
    XpColor m_backgroundColor;
    XpSize m_fixedSize{-1, -1};
};
