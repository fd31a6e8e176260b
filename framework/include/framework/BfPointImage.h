#pragma once
// BfPointImage: what notification 20015 carries: the image slot of the pane
// under the pointer and the full-size image pixel the pointer is over, or
// (-1, -1) once the pointer has left the pane. The document controller
// answers it with the pixel's readout (20017).

#include <cstdint>

#include "framework/BfObject.h"

class BfPointImage final : public BfObject {
public:
    BfPointImage(int32_t imageIndex, int32_t x, int32_t y) : m_imageIndex(imageIndex), m_x(x), m_y(y) {}

    int32_t imageIndex() const { return m_imageIndex; }
    int32_t x() const { return m_x; }
    int32_t y() const { return m_y; }

private:
    const int32_t m_imageIndex;
    const int32_t m_x;
    const int32_t m_y;
};
