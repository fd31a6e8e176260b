#pragma once
// What an image window tells the main window.

class ImageWindowHost {
public:
    virtual ~ImageWindowHost() = default;
    // An image window became active (true), or the last one closed (false):
    // the palettes that edit images show or hide.
    virtual void setImageWindowActive(bool active) = 0;
};
