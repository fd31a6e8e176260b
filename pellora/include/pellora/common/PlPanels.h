#pragma once
// The panels and buttons every pellora toolbar and bar is made of:
//
// - PlColorPanel: a panel filled with one colour: its own, or a shared one
//   (such as a system colour) whose later changes show at the next paint.
//   A click on it gives the keyboard focus to its focus target, when that
//   view is still alive.
// - PlPixmapPanel: shows one state image (a bitmap centred with an offset,
//   over an optional frame) on the button-face colour.
// - PlToggleControl: a bitmap button with normal, hover, on, pressed and
//   disabled looks; `toggled` is its on state and `clicked` fires after a
//   click (a release anywhere after a press on it: the press captures the
//   mouse) with that state. A disabled button does not click.
// - PlButton: a push button; its owner listens to `clicked`.
// - PlLinkButton<V>: a button bound to an observable value (bind its
//   linkedValue to the model's): it is on while the value is what it stands
//   for, and a click on a button that is off sets the value.
// - PlValueButton<V>: the radio-style link button that stands for one fixed
//   value.
// - PlText: a text panel in shared colours (the system colours).
//
// Button pictures are pellora's bitmaps, looked up by name (without
// ".bmp") in the bitmap folder (pellora/browser/PlUIDrawVisitorTile.h). The
// disabled look is a greyed copy: grey = trunc(0.3 red + 0.59 green +
// 0.11 blue), shown as grey / 2 + 127 in all three, alpha kept.
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "imaging/XpPixmap.h"
#include "uikit/LfContainer.h"
#include "uikit/LfLink.h"
#include "uikit/LfText.h"
#include "uikit/LfValue.h"

namespace pellora {

// One look of a bitmap control.
struct StateImage {
    XpSharedPtr<XpPixmapBase> pixmap;  // 32-bit BGRA; may be empty
    XpPoint offset;                    // added to the centred position
    bool framed = false;
    XpColor frameColour;
    XpColor fillColour;

    // Equal when the pixmap, offset and frame flag are, and, for a framed
    // image, the two colours too.
    bool operator==(const StateImage& other) const;
};

// The bitmap `name` as a 32-bit BGRA pixmap (a 24-bit file gets opaque
// alpha); empty when there is no such bitmap.
XpSharedPtr<XpPixmapBase> loadButtonBitmap(const XpString& name);
// The greyed copy of a 32-bit BGRA pixmap; empty for an empty one.
XpSharedPtr<XpPixmapBase> makeDisabledImage(const XpSharedPtr<XpPixmapBase>& pixmap);

class PlColorPanel : public LfPanel {
public:
    // Paints the shared colour (not owned; it outlives the panel).
    explicit PlColorPanel(const XpColor* shared);
    // Paints a copy of the colour.
    explicit PlColorPanel(const XpColor& colour = XpColor(0, 0, 0));

    const XpColor& colour() const { return *m_colour; }
    // Paints a copy of the colour from now on.
    void setColour(const XpColor& colour)
    {
        m_ownColour = colour;
        m_colour = &m_ownColour;
    }
    void setFocusTarget(const XpSharedPtr<LfView>& view) { m_focusTarget = view; }

    void onLeftDown(LfMouseMessage& message) override;
    void onRightDown(LfMouseMessage& message) override;
    void onMiddleDown(LfMouseMessage& message) override;
    void paintContents(LfPainter* painter) override;

protected:
    // Hands the keyboard focus to the focus target while it lives.
    void giveFocus();

private:
    XpColor m_ownColour;
    const XpColor* m_colour;
    XpWeakPtr<LfView> m_focusTarget;
};

class PlPixmapPanel : public PlColorPanel {
public:
    explicit PlPixmapPanel(bool transparent);

    const StateImage& displayedImage() const { return m_displayed; }
    void setDisplayedImage(const StateImage& image) { m_displayed = image; }
    void setMargins(const XpRect& margins) { m_margins = margins; }
    void setFixedSize(const XpSize& size, bool use)
    {
        m_fixedSize = size;
        m_useFixedSize = use;
    }

    // The fixed size when used; else the pixmap's size (22 x 22 without
    // one) plus the margins; plus the insets.
    XpSize contentSize() override;
    void paintContents(LfPainter* painter) override;

private:
    StateImage m_displayed;
    XpRect m_margins{2, 2, 2, 2};
    XpSize m_fixedSize{22, 22};
    bool m_useFixedSize = false;
};

class PlToggleControl : public PlPixmapPanel {
public:
    enum Look { Normal, Hover, On, Pressed, Disabled, LookCount };

    PlToggleControl();

    // Puts the bitmap into every look (the disabled one greyed).
    void loadPixmap(const XpString& name);
    // Shows the look the state calls for; repaints when it changed.
    void refreshState();
    const StateImage& image(Look look) const { return m_images[look]; }
    // Replaces one look (shown at the next refreshState).
    void setImage(Look look, const StateImage& image) { m_images[look] = image; }
    bool isHover() const { return m_hover; }

    void setEnabled(bool enabled) override;
    void onLeftDown(LfMouseMessage& message) override;
    void onLeftUp(LfMouseMessage& message) override;
    void onMouseMove(LfMouseMessage& message) override;
    void onMouseEnter() override;
    void onMouseLeave() override;

    virtual void onClicked() = 0;
    virtual const StateImage& currentImage() const;

    LfValue<bool, 0, 1> toggled;
    LfLinkList<bool> clicked;

private:
    void refreshOnToggle(const bool&) { refreshState(); }

    bool m_hover = false;
    std::array<StateImage, LookCount> m_images;
};

class PlButton : public PlToggleControl {
public:
    void onClicked() override {}
};

template <class V>
class PlLinkButton : public PlToggleControl {
public:
    using Value = std::remove_cvref_t<decltype(std::declval<V>().get())>;

    PlLinkButton() { linkedValue.changeLinks().add(LfDelegate<PlLinkButton, Value, &PlLinkButton::updateFromLinkValue>(this)); }

    void onClicked() override
    {
        if (toggled.get())
            return;
        linkedValue.set(valueOnClick(linkedValue.get()));
    }
    void updateFromLinkValue(const Value& value) { toggled.set(isOnFor(value)); }

    virtual Value valueOnClick(const Value& current) const = 0;
    virtual bool isOnFor(const Value& value) const = 0;

    V linkedValue;
};

template <class V>
class PlValueButton : public PlLinkButton<V> {
public:
    using Value = typename PlLinkButton<V>::Value;

    explicit PlValueButton(const Value& fixed) : m_fixed(fixed) {}

    Value valueOnClick(const Value&) const override { return m_fixed; }
    bool isOnFor(const Value& value) const override { return value == m_fixed; }
    const Value& fixedValue() const { return m_fixed; }

private:
    Value m_fixed;
};

class PlText : public LfText {
public:
    // The colours are shared (not owned; they outlive the panel).
    PlText(const XpString& text, int32_t fontFlags, uint32_t alignment, const XpColor* textColour,
           const XpRect& margins, bool transparent, const XpColor* backgroundColour);

    XpColor textColor() const override { return *m_textColour; }
    XpColor backgroundColor() const override { return *m_backgroundColour; }

private:
    const XpColor* m_textColour;
    const XpColor* m_backgroundColour;
};

} // namespace pellora
