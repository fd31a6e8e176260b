#pragma once
// PixmapButton: a push button drawn wholly from the program's bitmaps, with
// one image each for the normal (0), pressed (1), disabled (2) and hover (3)
// look, composed once over the button face and drawn as they are; the
// button takes the size of its images and no style frame ever shows.
//
// The images come from one strip (the four stacked top to bottom, each a
// quarter of its height) or from four bitmaps. reloadImages composes them
// at once and sizes the button; asked for before the button is first shown
// it does so when it is shown.
//
// Look shown: disabled 2, else held down (pressed on the button and not yet
// released) 1, else under the pointer 3, else 0.
//
// Lives on the user-interface thread.

#include <array>
#include <cstdint>

#include <QAbstractButton>

#include "imaging/XpPixmap.h"

class PixmapButton : public QAbstractButton {
public:
    explicit PixmapButton(QWidget* parent = nullptr);
    ~PixmapButton() override;

    virtual void setBitmapStrip(uint32_t id);
    virtual void setBitmaps(uint32_t normal, uint32_t pressed, uint32_t disabled, uint32_t hover);
    virtual void reloadImages();

    // The image index the button shows now.
    int32_t lookIndex() const;
    bool isPressedDown() const { return m_pressed; }
    bool isHover() const { return m_hover; }
    bool needsLoading() const { return m_needsLoading; }
    const XpPixmapBgrBitmap& image(int32_t index) const { return m_images[size_t(index & 3)]; }

    QSize sizeHint() const override;

protected:
    // The image to draw now.
    virtual const XpPixmapBgrBitmap& shownImage() const;
    // The image that gives the button its size.
    virtual const XpPixmapBgrBitmap& normalImage() const;
    // Composes the images when needed.
    virtual void loadImages();
    virtual void onButtonUp(const QPoint& point);
    // Composes `count` images of equal height from the strip into `images`.
    bool composeStrip(uint32_t id, int32_t count, XpPixmapBgrBitmap* images) const;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    QColor faceColor() const;

    bool m_needsLoading = true;
    uint32_t m_stripId = 0;

private:
    bool m_pressed = false;
    bool m_hover = false;
    bool m_loadWhenShown = false;
    std::array<XpPixmapBgrBitmap, 4> m_images;
    std::array<uint32_t, 4> m_imageIds{};
};
