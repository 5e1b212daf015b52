#pragma once
// Window positions of world points, through the matrices a buffer set up for its last frame.

#include "math/VectorGeometry.h"
#include "scene/Buffer.h"

namespace vantor::test {

// The window point (x, y upwards from the bottom, depth) of a world point, by gluProject.
TVec3 ProjectToWindow(const TVantorBuffer& buffer, const TVec4& world);

// The same as a pixel of a frame image: column and row (top row first).
struct TPixel {
    int x, y;
};
TPixel PixelOf(const TVantorBuffer& buffer, const TVec4& world);

// The depth buffer value at a pixel of the buffer's last frame (top row first).
float DepthAt(TVantorBuffer& buffer, TPixel pixel);

} // namespace vantor::test
