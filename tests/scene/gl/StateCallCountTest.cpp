// The state cache at work in whole frames: OpenGL's state calls are counted by a thin layer that
// this test program puts in front of the real entry points, so every call still reaches OpenGL.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <dlfcn.h>


#include "materials/GLMaterial.h"
#include "objects/GLObjects.h"
#include "support/SceneRig.h"

namespace {

struct StateCalls {
    int enable = 0, disable = 0, material = 0, bind = 0;
    int Total() const { return enable + disable + material + bind; }
};
StateCalls counted;

template <class F> F Next(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

} // namespace

extern "C" {
void glEnable(GLenum cap) {
    static auto next = Next<void (*)(GLenum)>("glEnable");
    ++counted.enable;
    next(cap);
}
void glDisable(GLenum cap) {
    static auto next = Next<void (*)(GLenum)>("glDisable");
    ++counted.disable;
    next(cap);
}
void glMaterialfv(GLenum face, GLenum name, const GLfloat* params) {
    static auto next = Next<void (*)(GLenum, GLenum, const GLfloat*)>("glMaterialfv");
    ++counted.material;
    next(face, name, params);
}
void glMateriali(GLenum face, GLenum name, GLint param) {
    static auto next = Next<void (*)(GLenum, GLenum, GLint)>("glMateriali");
    ++counted.material;
    next(face, name, param);
}
void glBindTexture(GLenum target, GLuint texture) {
    static auto next = Next<void (*)(GLenum, GLuint)>("glBindTexture");
    ++counted.bind;
    next(target, texture);
}
}

namespace vantor::test {
namespace {

class StateCallCount : public GLTest {};

// The state calls of the second of two identical frames of a scene of n cubes in a grid, their
// colours taken in turn from the first `colours` of four.
StateCalls SecondFrame(int n, int colours = 1) {
    static const TVec4 kColours[4] = {
        {0.55f, 0.47f, 0.14f, 1}, {0.2f, 0.5f, 0.8f, 1}, {0.9f, 0.2f, 0.2f, 1}, {0.3f, 0.8f, 0.3f, 1}};
    TSceneRig rig;
    rig.Camera().Position()->SetAsPoint(0, 0, 30);
    for (int i = 0; i < n; ++i) {
        auto* cube = rig.Add<TGLCube>();
        cube->Position()->SetAsPoint(float(i % 5) - 2, float(i / 5) - 2, 0);
        cube->SetCubeWidth(0.6f);
        cube->SetCubeHeight(0.6f);
        auto* material = dynamic_cast<TGLMaterial*>(cube->Material());
        material->FrontProperties()->Diffuse()->SetColorVector(kColours[i % colours]);
        material->FrontProperties()->SetShininess(20);
    }
    rig.Render();
    counted = {};
    rig.Render();
    return counted;
}

TEST_F(StateCallCount, RedundantStateCallsAreSkippedFromObjectToObject) {
    const StateCalls one = SecondFrame(1);
    const StateCalls twenty = SecondFrame(20);
    // The frame's own setup and the first cube's material reach OpenGL; the other nineteen
    // cubes, whose state equals it, add nothing.
    EXPECT_GT(one.material, 0);
    EXPECT_EQ(twenty.material, one.material);
    EXPECT_EQ(twenty.enable, one.enable);
    EXPECT_EQ(twenty.disable, one.disable);
    EXPECT_EQ(twenty.bind, one.bind);
    // Without the cache each cube would send its four colours and its shininess.
    EXPECT_LT(twenty.material, 20 * 5);
}

// Opaque cubes apart from each other are drawn grouped by colour: one diffuse call per colour,
// however many cubes alternate between them.
TEST_F(StateCallCount, AlternatingColoursOfSeparateCubesChangeOncePerColour) {
    const StateCalls four = SecondFrame(4, 4);
    const StateCalls twenty = SecondFrame(20, 4);
    EXPECT_EQ(twenty.material, four.material);
    EXPECT_LT(twenty.material, 20);
}

} // namespace
} // namespace vantor::test
