// The EGL context that off-screen viewers use where no X display opens: its pictures against the
// X11 context's, and what it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "context/GLEGLContext.h"
#include "context/GLX11Context.h"
#include "materials/GLMaterial.h"
#include "objects/GLGeomObjects.h"
#include "objects/GLObjects.h"
#include "support/SceneRig.h"

namespace vantor::test {
namespace {

// New contexts are EGL ones while it lives, as they are on a machine without an X display.
class TEGLContextsOnly {
public:
    TEGLContextsOnly() {
        RemoveContextClass(&NewPlatformContext);
        AddContextClass(&TGLEGLContext::CreateInstance);
    }
    ~TEGLContextsOnly() {
        RemoveContextClass(&TGLEGLContext::CreateInstance);
        AddContextClass(&NewPlatformContext);
    }
    TEGLContextsOnly(const TEGLContextsOnly&) = delete;
    TEGLContextsOnly& operator=(const TEGLContextsOnly&) = delete;
};

void Paint(TVantorObject* object, TVec4 colour) {
    dynamic_cast<TGLMaterial&>(*object->Material()).FrontProperties()->Diffuse()->SetColorVector(colour);
}

// A lit cube, a sphere and a torus: shading, depth and display lists all show in the picture.
TRGBAImage RenderScene(const std::string& name) {
    TSceneRig rig(160, 120);
    auto* cube = rig.Add<TGLCube>();
    cube->Position()->SetAsPoint(-1.2f, 0, 0);
    cube->SetRollAngle(30);
    cube->SetTurnAngle(40);
    Paint(cube, {0.9f, 0.3f, 0.2f, 1});
    auto* sphere = rig.Add<TGLSphere>();
    sphere->Position()->SetAsPoint(1, 0, -1);
    sphere->SetRadius(0.8f);
    Paint(sphere, {0.2f, 0.5f, 0.9f, 1});
    auto* torus = rig.Add<TGLTorus>();
    torus->Position()->SetAsPoint(0, -0.5f, 1);
    Paint(torus, {0.3f, 0.8f, 0.3f, 1});
    rig.Render(name);  // the first frame compiles the display lists, the second draws from them
    return rig.Render(name);
}

TEST(EGLContext, OffscreenPicturesAreThoseOfTheX11Context) {
    const TRGBAImage x11 = RenderScene("egl-compare-x11");
    TRGBAImage egl;
    {
        TEGLContextsOnly only;
        TSceneRig probe(8, 8);
        probe.Render();
        ASSERT_NE(dynamic_cast<TGLEGLContext*>(probe.Buffer().RenderingContext()), nullptr);
        EXPECT_EQ(probe.Buffer().RenderingContext()->RasterizerKind(), rkSoftware);  // llvmpipe
        egl = RenderScene("egl-compare-egl");
    }
    ASSERT_EQ(egl.Width, x11.Width);
    ASSERT_EQ(egl.Height, x11.Height);
    EXPECT_GT(CountDiffering(x11, ViewerBackground()), 160 * 120 / 5);  // the scene is there
    int differing = 0;
    for (int y = 0; y < x11.Height; ++y)
        for (int x = 0; x < x11.Width; ++x) differing += !Near(PixelAt(egl, x, y), PixelAt(x11, x, y), 0);
    EXPECT_EQ(differing, 0);
}

TEST(EGLContext, DrawsOffscreenOnlyAndSharesNamesWithItsOwnKind) {
    TEGLContextsOnly only;
    auto first = ContextManager()->NewContext();
    EXPECT_THROW(first->CreateForDevice(XDisplay::Root()), EGLContext);
    EXPECT_FALSE(first->HasPlatformContext());

    first->CreateOffscreen(0, 16, 16);
    auto second = ContextManager()->NewContext();
    second->CreateOffscreen(0, 16, 16);
    first->MakeCurrent();
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glEndList();
    first->ReleaseCurrent();
    second->MakeCurrent();
    EXPECT_TRUE(glIsList(list));  // made in the first, known in the second
    glDeleteLists(list, 1);
    second->ReleaseCurrent();
    EXPECT_NO_THROW(second->JoinShareGroup(first.get()));

    TGLX11Context x11;
    EXPECT_THROW(first->JoinShareGroup(&x11), Exception);
}

} // namespace
} // namespace vantor::test
