#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cmath>
#include <stdexcept>
#include <set>
#include <tuple>
#include <vector>

#include "context/XOpenGL.h"
#include "scene/GLMisc.h"

using namespace vantor;

// Counting shims over the real GLU tessellator calls of this process; gluTessBeginContour can be
// told to throw, standing in for an exception that escapes while a polygon is being handed over.
namespace {
int g_liveTessellators = 0;
bool g_throwAtContour = false;

template <class F>
F RealGlu(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" {
GLUtesselator* GLAPIENTRY gluNewTess() {
    static const auto real = RealGlu<GLUtesselator* (*)()>("gluNewTess");
    GLUtesselator* tess = real();
    if (tess != nullptr) ++g_liveTessellators;
    return tess;
}
void GLAPIENTRY gluDeleteTess(GLUtesselator* tess) {
    static const auto real = RealGlu<void (*)(GLUtesselator*)>("gluDeleteTess");
    if (tess != nullptr) --g_liveTessellators;
    real(tess);
}
void GLAPIENTRY gluTessBeginContour(GLUtesselator* tess) {
    static const auto real = RealGlu<void (*)(GLUtesselator*)>("gluTessBeginContour");
    if (g_throwAtContour) throw std::runtime_error("contour refused");
    real(tess);
}
}

namespace {

// A small off-screen context of this test's own, current for the whole suite.
class TessellationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr) << "needs an X display";
        const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                  GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                                  None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display_, DefaultScreen(display_), attributes, &count);
        ASSERT_TRUE(configs != nullptr && count > 0);
        const int size[] = {GLX_PBUFFER_WIDTH, 100, GLX_PBUFFER_HEIGHT, 100, None};
        pbuffer_ = glXCreatePbuffer(display_, configs[0], size);
        context_ = glXCreateNewContext(display_, configs[0], GLX_RGBA_TYPE, nullptr, True);
        XFree(configs);
        ASSERT_TRUE(context_ != nullptr && glXMakeContextCurrent(display_, pbuffer_, pbuffer_, context_));
        glViewport(0, 0, 100, 100);
    }
    static void TearDownTestSuite() {
        if (display_ == nullptr) return;
        glXMakeContextCurrent(display_, None, None, nullptr);
        if (context_ != nullptr) glXDestroyContext(display_, context_);
        if (pbuffer_ != 0) glXDestroyPbuffer(display_, pbuffer_);
        // The display stays open: closing it unloads the driver, and the driver keeps a little
        // memory from feedback mode whose leak report could then no longer be traced to it.
    }

    struct Vertex {
        float x, y, s, t;
    };

    // Draws in feedback mode and returns the triangles' vertices (window coordinates: the square
    // -1..1 maps onto 0..100) with their texture coordinates.
    static std::vector<Vertex> Capture(const TGLNodes& nodes, bool textured, const TVec3* normal = nullptr,
                                       int splineDivisions = 1, bool invertOrder = false) {
        std::vector<GLfloat> buffer(20000);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
        glRenderMode(GL_FEEDBACK);
        glTexCoord2f(-7, -7);
        nodes.DrawTessellatedPolygon(textured, normal, splineDivisions, invertOrder);
        const GLint used = glRenderMode(GL_RENDER);
        EXPECT_GE(used, 0) << "feedback buffer overflow";
        std::vector<Vertex> vertices;
        for (GLint i = 0; i < used;) {
            EXPECT_EQ(buffer[static_cast<size_t>(i)], GL_POLYGON_TOKEN);
            const int n = static_cast<int>(buffer[static_cast<size_t>(i) + 1]);
            EXPECT_EQ(n, 3);
            i += 2;
            for (int k = 0; k < n; ++k, i += 11) {
                const GLfloat* v = &buffer[static_cast<size_t>(i)];
                vertices.push_back({v[0], v[1], v[7], v[8]}); // x y z, r g b a, s t r q
            }
        }
        return vertices;
    }

    // Sum of the triangles' signed areas, in window pixels.
    static float SignedArea(const std::vector<Vertex>& v) {
        float area = 0;
        for (size_t i = 0; i + 2 < v.size(); i += 3)
            area += 0.5f * ((v[i + 1].x - v[i].x) * (v[i + 2].y - v[i].y) -
                            (v[i + 2].x - v[i].x) * (v[i + 1].y - v[i].y));
        return area;
    }

    static std::unique_ptr<TGLNodes> Nodes(std::initializer_list<TVec3> points) {
        auto nodes = std::make_unique<TGLNodes>(nullptr);
        for (const TVec3& p : points) nodes->AddNode(p);
        return nodes;
    }

    static inline Display* display_ = nullptr;
    static inline GLXPbuffer pbuffer_ = 0;
    static inline GLXContext context_ = nullptr;
};

} // namespace

TEST_F(TessellationTest, FewerThanThreeNodesDrawNothing) {
    EXPECT_TRUE(Capture(*Nodes({{0, 0, 0}, {1, 0, 0}}), false).empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TessellationTest, ConcaveOutlineIsFilledExactly) {
    // An L of three unit squares (in window pixels: 3 × 2500).
    auto nodes = Nodes({{-1, -1, 0}, {1, -1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 1, 0}});
    std::vector<Vertex> v = Capture(*nodes, false);
    EXPECT_EQ(v.size(), 4u * 3u);
    EXPECT_NEAR(SignedArea(v), 7500.0f, 1.0f);
    // Untextured: the texture coordinate stays what it was.
    for (const Vertex& p : v) EXPECT_EQ(p.s, -7.0f);

    std::vector<Vertex> reversed = Capture(*nodes, false, nullptr, 1, true);
    EXPECT_NEAR(SignedArea(reversed), -7500.0f, 1.0f);
    // With a normal given the triangles face it, whatever the order of the nodes.
    const TVec3 up{0, 0, 1};
    EXPECT_NEAR(SignedArea(Capture(*nodes, false, &up, 1, true)), 7500.0f, 1.0f);
}

TEST_F(TessellationTest, TexturedVerticesCarryTheirXAndYThroughTheRouting) {
    auto nodes = Nodes({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}});
    TexCoordDispatch.MapTexCoordsMain();
    std::vector<Vertex> v = Capture(*nodes, true);
    ASSERT_EQ(v.size(), 6u);
    for (const Vertex& p : v) {
        EXPECT_NEAR(p.s, (p.x - 50) / 50, 1e-5f);
        EXPECT_NEAR(p.t, (p.y - 50) / 50, 1e-5f);
    }
    // Routed nowhere, the coordinates are dropped.
    TexCoordDispatch.MapTexCoordsNull();
    for (const Vertex& p : Capture(*nodes, true)) EXPECT_EQ(p.s, -7.0f);
}

TEST_F(TessellationTest, SelfCrossingOutlineUsesCombinedVertices) {
    // A bow tie: the tessellator adds the crossing point at the centre.
    auto nodes = Nodes({{-1, -1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, 1, 0}});
    std::vector<Vertex> v = Capture(*nodes, true);
    ASSERT_EQ(v.size(), 6u);
    int atCentre = 0;
    for (const Vertex& p : v) atCentre += std::fabs(p.x - 50) < 1e-3f && std::fabs(p.y - 50) < 1e-3f;
    EXPECT_EQ(atCentre, 2);
    EXPECT_NEAR(std::fabs(SignedArea(v)), 5000.0f, 1.0f);
}

TEST_F(TessellationTest, SplineOutlineHasAPointPerDivision) {
    // Small enough that the curve's overshoot stays inside the view (clipping would add points).
    auto nodes = Nodes({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}});
    std::vector<Vertex> v = Capture(*nodes, false, nullptr, 4);
    std::set<std::tuple<int, int>> distinct;
    for (const Vertex& p : v) distinct.insert({static_cast<int>(std::lround(p.x * 16)), static_cast<int>(std::lround(p.y * 16))});
    // 3 segments of 4 divisions: 13 points on the curve through the four corners.
    EXPECT_EQ(distinct.size(), 13u);
    EXPECT_TRUE(distinct.count({400, 400}) && distinct.count({1200, 400}) && distinct.count({1200, 1200}));
    EXPECT_GT(SignedArea(v), 0.0f);
    EXPECT_LT(SignedArea(Capture(*nodes, false, nullptr, 4, true)), 0.0f);
}

TEST_F(TessellationTest, TessellatorIsDeletedWhenDrawingThrows) {
    auto nodes = Nodes({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}});
    EXPECT_EQ(Capture(*nodes, false).size(), 3u);
    EXPECT_EQ(g_liveTessellators, 0);
    g_throwAtContour = true;
    EXPECT_THROW(nodes->DrawTessellatedPolygon(false, nullptr, 4), std::runtime_error);
    g_throwAtContour = false;
    EXPECT_EQ(g_liveTessellators, 0);
}
