#pragma once
// PaletteButton: the large skinned toggle button of the master palette, and
// PaletteButtonSkin, the images it is drawn from.
//
// The skin holds three images (left cap 303, middle 305, right cap 304),
// each composed over the button face and holding five looks stacked top to
// bottom, one per drawing state: 0 normal, 1 hover, 2 checked or pressed,
// 3 disabled, 4 checked or pressed with hover. A button draws its left cap
// at x 0, the middle band at every x from 2 to width - 3 and the right cap
// ending at the right edge; an icon (a strip of five looks made over the
// middle band of each state) at (4, (height - icon height) / 2) with the
// text from icon width + 7, single line, vertically centred; text black, or
// RGB(200, 200, 200) when disabled.
//
// A click sends the button's command; its check is set from outside.
//
// Display modes: 0 icon only (the text becomes the button's tooltip), 1 text
// only, 2 icon and text. A button without a skin draws nothing.
//
// Lives on the user-interface thread.

#include <cstdint>

#include <QAbstractButton>
#include <QColor>

#include "imaging/XpPixmap.h"

class QPainter;

class PaletteButtonSkin {
public:
    static constexpr uint32_t kLeftCap = 303;
    static constexpr uint32_t kRightCap = 304;
    static constexpr uint32_t kMiddle = 305;
    static constexpr int32_t kStates = 5;

    // Loads the three bitmaps over the face colour; a missing one stays
    // empty.
    explicit PaletteButtonSkin(const QColor& face);

    const XpPixmapBgrBitmap& leftCap() const { return m_leftCap; }
    const XpPixmapBgrBitmap& middle() const { return m_middle; }
    const XpPixmapBgrBitmap& rightCap() const { return m_rightCap; }
    const QColor& face() const { return m_face; }

    // Draws a button of the rectangle's size at the rectangle.
    void paint(QPainter& painter, const QRect& rect, int32_t state, const QString& text,
               const XpPixmapBgrBitmap* iconStrip) const;
    // Makes the icon's five looks over the middle band of each state, for a
    // button of the rectangle's height. False without memory or icon.
    bool makeIconStrip(XpPixmapBgrBitmap& strip, const XpPixmapBase& icon, const QRect& buttonRect) const;

private:
    static void drawPart(QPainter& painter, const XpPixmapBgrBitmap& part, int32_t x, int32_t y, int32_t state);

    QColor m_face;
    XpPixmapBgrBitmap m_leftCap;
    XpPixmapBgrBitmap m_middle;
    XpPixmapBgrBitmap m_rightCap;
};

class PaletteButton : public QAbstractButton {
public:
    enum DisplayMode : int32_t { iconOnly = 0, textOnly = 1, iconAndText = 2 };

    explicit PaletteButton(QWidget* parent = nullptr);

    // Not owned; shared by the master palette's buttons.
    void setSkin(const PaletteButtonSkin* skin);
    // The icon bitmap; one that does not load leaves the icon as it was.
    void setIcon(uint32_t bitmapId);
    void setDisplayMode(int32_t mode);
    int32_t displayMode() const { return m_displayMode; }

    int32_t drawingState() const;
    bool isHover() const { return m_hover; }
    bool isPressedDown() const { return m_pressed; }
    const XpPixmapBgrBitmap& iconStrip() const { return m_iconStrip; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    // A click does not toggle the check: the update pass sets it.
    void nextCheckState() override {}

private:
    void refreshToolTip();

    const PaletteButtonSkin* m_skin = nullptr;
    int32_t m_displayMode = iconAndText;
    bool m_hover = false;
    bool m_pressed = false;
    XpPixmapBgrBitmap m_iconStrip;
};
