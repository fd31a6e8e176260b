#pragma once
// GrayButton: the white-balance palette's pick button, a push button that
// shows one of the program's bitmaps composed over the button face, in a
// frame of its own drawing.
//
// setImage makes two images of the bitmap: the normal one and a disabled
// one at half opacity, and sizes the button to the image plus 6 pixels
// each way. Pushed (held down, or checked by the program with setCheck)
// the frame is drawn sunken and the image one pixel right and down;
// disabled, a flat frame holds the disabled image. The button never checks
// itself on a click: the palette decides.
//
// Lives on the user-interface thread.

#include <cstdint>

#include <QAbstractButton>

#include "imaging/XpPixmap.h"

class GrayButton : public QAbstractButton {
public:
    explicit GrayButton(QWidget* parent = nullptr);

    // Loads the bitmap (ControlImages.h); nothing changes when it is missing.
    void setImage(uint32_t bitmapId);
    void setCheck(bool checked);
    bool isCheckSet() const { return m_checked; }

    const XpPixmapBgrBitmap& normalImage() const { return m_normal; }
    const XpPixmapBgrBitmap& disabledImage() const { return m_disabled; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    XpPixmapBgrBitmap m_normal;
    XpPixmapBgrBitmap m_disabled;
    bool m_checked = false;
};
