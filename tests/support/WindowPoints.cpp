/*
 * Maps world points to window positions through the view and projection matrices and viewport a
 * buffer kept from its last frame, and reads depth values back. PixelOf and DepthAt both flip
 * between OpenGL's bottom-up rows and the image's top-row-first rows, so a pixel from PixelOf can
 * be passed straight to DepthAt.
 */
#include "support/WindowPoints.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "support/GLTestSupport.h"

namespace vantor::test {

TVec3 ProjectToWindow(const TVantorBuffer& buffer, const TVec4& world) {
    GLdouble model[16], proj[16];
    std::copy(buffer.ViewTransform().data(), buffer.ViewTransform().data() + 16, model);
    std::copy(buffer.ProjectionTransform().data(), buffer.ProjectionTransform().data() + 16, proj);
    const TRectangle& v = buffer.Viewport();
    const GLint viewport[4] = {v.Left, v.Top, v.Width, v.Height};
    GLdouble x = 0, y = 0, z = 0;
    gluProject(world.x, world.y, world.z, model, proj, viewport, &x, &y, &z);
    return {float(x), float(y), float(z)};
}

TPixel PixelOf(const TVantorBuffer& buffer, const TVec4& world) {
    const TVec3 w = ProjectToWindow(buffer, world);
    // Example: with a viewport 64 high, a window y of 10.3 floors to 10 and becomes row 64 - 1 -
    // 10 = 53.
    return {int(std::floor(w.x)), buffer.Viewport().Height - 1 - int(std::floor(w.y))};
}

float DepthAt(TVantorBuffer& buffer, TPixel pixel) {
    TCurrent current(*buffer.RenderingContext());
    GLfloat depth = -1;
    // The row is flipped back here so it addresses the same pixel that PixelOf returned.
    glReadPixels(pixel.x, buffer.Viewport().Height - 1 - pixel.y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT,
                 &depth);
    return depth;
}

} // namespace vantor::test
