#pragma once
// What a piece of drawing code sends to OpenGL, read back through feedback mode: each point,
// line and polygon with its vertices (in the drawing's own coordinates), colours and texture
// coordinates.

#include <GL/gl.h>

#include <functional>
#include <vector>

#include "math/VectorGeometry.h"

namespace vantor::test {

enum class TPrimitiveKind { Point, Line, Polygon };

struct TCapturedPrimitive {
    TPrimitiveKind Kind;
    std::vector<TVec3> Points;
    std::vector<TVec4> Colors;
    std::vector<TVec4> TexCoords;
};

// Runs draw with an off-screen context current, lighting off and an orthographic box of half
// size extent around the origin (nothing inside it is clipped), and returns what reached the
// feedback buffer, in drawing order.
std::vector<TCapturedPrimitive> CapturePrimitives(const std::function<void()>& draw, float extent = 10);

int CountKind(const std::vector<TCapturedPrimitive>& primitives, TPrimitiveKind kind);

} // namespace vantor::test
