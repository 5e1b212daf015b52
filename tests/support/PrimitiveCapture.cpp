/*
 * Draws into a 64-pixel off-screen context in feedback mode and decodes the feedback buffer into
 * points, lines and polygons, while CountKind tallies one kind. With an identity modelview and an
 * orthographic cube of half size extent, window coordinates map back to drawing coordinates
 * linearly.
 */
#include "support/PrimitiveCapture.h"

#include <gtest/gtest.h>

#include "support/GLTestSupport.h"

namespace vantor::test {

std::vector<TCapturedPrimitive> CapturePrimitives(const std::function<void()>& draw, float extent) {
    constexpr int kSize = 64;
    constexpr int kVertexSize = 11;  // x, y, z, RGBA, STRQ
    std::unique_ptr<TGLContext> context = NewOffscreenContext(kSize, kSize);
    TCurrent current(*context);
    // If draw emits more than 1 << 20 floats, glRenderMode returns a negative count and the
    // decoding loop does not run.
    std::vector<GLfloat> buffer(1 << 20);
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-extent, extent, -extent, extent, -extent, extent);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    // The buffer must be set before entering feedback mode; GL_3D_COLOR_TEXTURE gives 3 window
    // coordinates, 4 colour and 4 texture values per vertex.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint count = glRenderMode(GL_RENDER);
    EXPECT_GE(count, 0) << "feedback buffer overflow";
    std::vector<TCapturedPrimitive> result;
    GLint i = 0;
    auto vertex = [&](TCapturedPrimitive& p) {
        const GLfloat* v = &buffer[static_cast<std::size_t>(i)];
        // With extent 10, s is 0.3125: window x 32 gives 0, and depth 0 gives z = 10, depth 1
        // gives -10.
        const float s = 2 * extent / kSize;
        p.Points.push_back({v[0] * s - extent, v[1] * s - extent, -(2 * v[2] - 1) * extent});
        p.Colors.push_back({v[3], v[4], v[5], v[6]});
        p.TexCoords.push_back({v[7], v[8], v[9], v[10]});
        i += kVertexSize;
    };
    while (i < count) {
        const auto token = static_cast<GLint>(buffer[static_cast<std::size_t>(i++)]);
        TCapturedPrimitive p{};
        switch (token) {
        case GL_POINT_TOKEN:
            p.Kind = TPrimitiveKind::Point;
            vertex(p);
            break;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN:
            p.Kind = TPrimitiveKind::Line;
            vertex(p);
            vertex(p);
            break;
        case GL_POLYGON_TOKEN: {
            p.Kind = TPrimitiveKind::Polygon;
            // A polygon token is followed by its vertex count.
            const auto n = static_cast<int>(buffer[static_cast<std::size_t>(i++)]);
            for (int k = 0; k < n; ++k) vertex(p);
            break;
        }
        case GL_PASS_THROUGH_TOKEN:
            // A pass-through token carries one value, its marker.
            ++i;
            continue;
        default:  // bitmaps and pixel rectangles: one vertex, not geometry
            i += kVertexSize;
            continue;
        }
        result.push_back(std::move(p));
    }
    return result;
}

int CountKind(const std::vector<TCapturedPrimitive>& primitives, TPrimitiveKind kind) {
    int n = 0;
    for (const TCapturedPrimitive& p : primitives) n += p.Kind == kind ? 1 : 0;
    return n;
}

} // namespace vantor::test
