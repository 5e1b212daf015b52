// Drawing a node collection as one filled polygon through a GLU tessellator.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <GL/glu.h>

#include "context/XOpenGL.h"
#include "scene/GLMisc.h"

namespace vantor {

namespace {

// What the tessellator's callbacks share while one polygon is drawn.
struct TTessPolygon {
    // Vertices made by the combine callback; a deque keeps each one in place until the polygon
    // is closed, however many intersections the outline has.
    std::deque<TVec3> combined;
    GLenum error = 0;
};

void GLAPIENTRY TessBegin(GLenum mode) { glBegin(mode); }
void GLAPIENTRY TessEnd() { glEnd(); }
void GLAPIENTRY TessVertex(void* data) { glVertex3fv(static_cast<const GLfloat*>(data)); }

// The texture coordinate of a vertex is its X and Y, sent to the units the routing chose.
void GLAPIENTRY TessVertexTextured(void* data) {
    const auto* v = static_cast<const GLfloat*>(data);
    TexCoordDispatch.glTexCoord2fv(v);
    glVertex3fv(v);
}

void GLAPIENTRY TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* polygon) {
    auto* p = static_cast<TTessPolygon*>(polygon);
    p->combined.push_back({static_cast<float>(coords[0]), static_cast<float>(coords[1]),
                           static_cast<float>(coords[2])});
    *out = &p->combined.back().x;
}

// An error is only recorded here: raising it would unwind through the library's own frames.
void GLAPIENTRY TessError(GLenum error, void* polygon) {
    auto* p = static_cast<TTessPolygon*>(polygon);
    if (p->error == 0) p->error = error;
}

using TessCallback = _GLUfuncptr;

} // namespace

void TGLNodes::DrawTessellatedPolygon(bool textured, const TVec3* normal, int splineDivisions,
                                      bool invertOrder) const {
    const int n = Count();
    if (n < 3) return;

    // Deleted on every way out, an exception from the spline or its storage included.
    const std::unique_ptr<GLUtesselator, void (*)(GLUtesselator*)> owner(gluNewTess(), [](GLUtesselator* t) {
        gluDeleteTess(t);
    });
    GLUtesselator* tess = owner.get();
    Assert(tess != nullptr, kGLMiscUnit);
    gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<TessCallback>(&TessBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX,
                    reinterpret_cast<TessCallback>(textured ? &TessVertexTextured : &TessVertex));
    gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<TessCallback>(&TessEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(&TessCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<TessCallback>(&TessError));
    if (normal != nullptr) {
        glNormal3fv(&normal->x);
        gluTessNormal(tess, normal->x, normal->y, normal->z);
    }

    TTessPolygon polygon;
    std::vector<TVec3> splinePoints;
    // Points that are not finite are left out: the tessellator cannot order them.
    auto feed = [&](const float* v) {
        if (!Vec3IsFinite({v[0], v[1], v[2]})) return;
        GLdouble coords[3] = {v[0], v[1], v[2]};
        gluTessVertex(tess, coords, const_cast<float*>(v));
    };

    gluTessBeginPolygon(tess, &polygon);
    gluTessBeginContour(tess);
    const int division = SplineDivision(n, splineDivisions);
    if (division > 1) {
        const std::unique_ptr<TCubicSpline> spline = MakeSpline();
        const float step = 1.0f / static_cast<float>(division);
        const int last = division * (n - 1);
        // Filled completely before the first point is handed over, so the pointers stay valid.
        splinePoints.resize(static_cast<size_t>(last) + 1);
        for (int k = 0; k <= last; ++k)
            splinePoints[static_cast<size_t>(k)] = spline->EvalVec3(static_cast<float>(k) * step);
        for (int k = 0; k <= last; ++k) feed(&splinePoints[static_cast<size_t>(invertOrder ? last - k : k)].x);
    } else {
        for (int i = 0; i < n; ++i) feed(Items(invertOrder ? n - 1 - i : i)->AsAddress());
    }
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);

    if (polygon.error != 0) {
        const auto* text = reinterpret_cast<const char*>(gluErrorString(polygon.error));
        throw EAssertionFailed(std::to_string(polygon.error) + ": " + (text != nullptr ? text : ""),
                               kGLMiscUnit);
    }
}

} // namespace vantor
