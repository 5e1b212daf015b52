/*
 * Checks, against a real offscreen OpenGL context, that TGLStateCache sends capability,
 * polygon-mode, material, texture-binding, texture-matrix and front-face requests to OpenGL only
 * when they differ from what the cache last recorded. Each test pairs cache calls with direct gl*
 * calls that the cache never sees, then reads the context back through glGet* and glIsEnabled. The
 * fixture makes a fresh context current before each test and releases it afterwards. Each test
 * starts with a newly constructed cache member, whose initial records decide which first requests
 * are skipped. The Forget*, Restore* and RestoreDefaults calls reset records so that a later
 * repeat of a request is issued again.
 */
#include "context/GLState.h"
#include "support/GLTestSupport.h"

#include <GL/gl.h>

#include <cstring>

// Each test changes OpenGL state behind the cache's back and then repeats a request: when the
// cache skips the call (as it must for an unchanged value) the tampered state survives; when it
// issues the call the state shows the requested value.

namespace vantor::test {
namespace {

// Gives every test its own 4x4 offscreen context, current for the whole test, plus a cache member
// that has sent nothing yet.
class StateCacheGL : public GLTest {
protected:
    // The base SetUp runs first, then the context is made current before any test body runs,
    // because every gl* query and every cache call here acts on the current context.
    void SetUp() override {
        GLTest::SetUp();
        context_ = NewOffscreenContext(4, 4);
        context_->MakeCurrent();
    }
    // Teardown mirrors SetUp in reverse: the context is released first, then the base fixture is
    // torn down.
    void TearDown() override {
        context_->ReleaseCurrent();
        GLTest::TearDown();
    }
    std::unique_ptr<TGLContext> context_;
    // Built anew for each test, so every test begins from the cache's initial records, and the
    // tests rely on those to predict which calls are skipped.
    TGLStateCache cache;
};

// glGetMaterialfv writes four floats starting at &v.x, so this relies on TVec4 storing x, y, z and
// w contiguously in that order.
TVec4 Material(GLenum face, GLenum what) {
    TVec4 v{};
    glGetMaterialfv(face, what, &v.x);
    return v;
}

// The value starts at -1, a shininess no test expects, so a query that writes nothing cannot pass
// by accident.
float Shininess(GLenum face) {
    float v = -1;
    glGetMaterialfv(face, GL_SHININESS, &v);
    return v;
}

// The buffer holds two values because queries such as GL_POLYGON_MODE return front and back
// together. Only the first value (the front mode) is returned, and it stays -1 if nothing was
// written.
GLint Integer(GLenum what) {
    GLint v[2] = {-1, -1};
    glGetIntegerv(what, v);
    return v[0];
}

// Each component is compared with gtest's few-ULP float tolerance, and the label is attached to
// every failure so the failing colour can be identified.
void ExpectColor(const TVec4& actual, const TVec4& expected, const char* what) {
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
    EXPECT_FLOAT_EQ(actual.w, expected.w) << what;
}

TEST_F(StateCacheGL, CapabilitiesReachOpenGLOnlyOnChange) {
    cache.EnableCap(capBlend);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glDisable(GL_BLEND);
    cache.EnableCap(capBlend); // believed enabled: skipped
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    glEnable(GL_FOG);
    cache.DisableCap(capFog); // never enabled through the cache: skipped
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    // Fog now goes through the cache. The external disable and re-enable leave OpenGL on, and
    // DisableCap is issued because the cache believes fog is on.
    cache.EnableCap(capFog);
    glDisable(GL_FOG);
    glEnable(GL_FOG);
    cache.DisableCap(capFog);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    // Fog ended disabled through the cache, so blend is the only capability left in the recorded
    // set, whatever OpenGL itself holds.
    EXPECT_EQ(cache.EnabledCaps(), TGLCapabilities{capBlend});

    // Every capability reaches its own OpenGL enum.
    const GLenum expected[] = {0x0BC0, 0x0D80, 0x0BE2, 0x0B57, 0x0B44, 0x0B71, 0x0BD0, 0x0B60,
                               0x0B50, 0x0B20, 0x0B24, 0x0BF1, 0x0BA1, 0x0B10, 0x0B41, 0x0B42,
                               0x0C11, 0x0B90, 0x0DE0, 0x0DE1, 0x8513, 0x84F5};
    // Each capability gets a fresh cache, whose record starts disabled. glDisable first puts
    // OpenGL in the opposite state from the one EnableCap must produce, so a passing check proves
    // the call was issued with that exact enum.
    for (int c = 0; c < kCapabilityCount; ++c) {
        EXPECT_EQ(kCapabilityEnums[c], expected[c]) << c;
        if (c == capLogicOp || c == capDither) continue; // not reflected by glIsEnabled in RGBA
        TGLStateCache fresh;
        glDisable(expected[c]);
        fresh.EnableCap(TGLCapability(c));
        EXPECT_TRUE(glIsEnabled(expected[c])) << c;
        fresh.DisableCap(TGLCapability(c));
        EXPECT_FALSE(glIsEnabled(expected[c])) << c;
    }
    // If OpenGL rejected any enum passed to glDisable or glIsEnabled in the loop, an error flag
    // would still be pending here.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(StateCacheGL, PolygonModes) {
    // Only the front face is requested, and the GL_POLYGON_MODE query's first value is the front
    // mode.
    cache.ApplyPolygonMode(GL_FRONT, GL_LINE);
    EXPECT_EQ(Integer(GL_POLYGON_MODE), GL_LINE);
    // Front already GL_LINE but back differs: one call for both.
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    cache.ApplyPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    GLint modes[2];
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_EQ(modes[1], GL_LINE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    cache.ApplyPolygonMode(GL_FRONT_AND_BACK, GL_LINE); // repeated: nothing
    cache.ApplyPolygonMode(GL_BACK, GL_LINE);
    cache.ApplyPolygonMode(GL_FRONT, GL_LINE);
    cache.ApplyPolygonMode(0x1234, GL_FILL); // not a face: nothing
    // GL_POINT is still in force. This proves that the repeated request, the per-face requests at
    // the recorded mode and the non-face value all issued nothing, and no GL error was raised.
    EXPECT_EQ(Integer(GL_POLYGON_MODE), GL_POINT);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Forgetting sets both recorded faces to 0, which matches no real mode, so the next request is
    // issued even though it repeats GL_LINE.
    cache.ForgetPolygonModes();
    EXPECT_EQ(cache.PolygonModeFront(), 0u);
    cache.ApplyPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    EXPECT_EQ(Integer(GL_POLYGON_MODE), GL_LINE);
}

TEST_F(StateCacheGL, MaterialColorsOnAFreshCacheAndAfterRestoringDefaults) {
    const TVec4 black{0, 0, 0, 1}, grey{0.5f, 0.5f, 0.5f, 1}, red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    const TVec4 junk{0.25f, 0.25f, 0.25f, 0.25f};
    // A non-default emission is placed in OpenGL before any cache call, so a skipped emission
    // shows up as junk.
    glMaterialfv(GL_FRONT, GL_EMISSION, &junk.x);
    // The fresh cache holds zeros: a black emission is believed sent already.
    cache.ApplyMaterialColors(GL_FRONT, black, grey, red, blue, 0);
    ExpectColor(Material(GL_FRONT, GL_EMISSION), junk, "emission skipped");
    ExpectColor(Material(GL_FRONT, GL_AMBIENT), grey, "ambient");
    ExpectColor(Material(GL_FRONT, GL_DIFFUSE), red, "diffuse");
    ExpectColor(Material(GL_FRONT, GL_SPECULAR), blue, "specular");

    // The defaults are checked on both faces: the back face's ambient 0.2 and diffuse 0.8, and the
    // front face's black emission.
    cache.RestoreDefaultMaterial();
    ExpectColor(Material(GL_BACK, GL_AMBIENT), {0.2f, 0.2f, 0.2f, 1}, "default ambient");
    ExpectColor(Material(GL_BACK, GL_DIFFUSE), {0.8f, 0.8f, 0.8f, 1}, "default diffuse");
    ExpectColor(Material(GL_FRONT, GL_EMISSION), black, "default emission");
    // The back face's record (index 1) is compared by raw bits rather than as a float value. The
    // requests below then send every front colour, black emission included, which the fresh cache
    // had skipped.
    uint32_t bits;
    std::memcpy(&bits, &cache.MaterialCache(1).specular.z, 4);
    EXPECT_EQ(bits, 0x7F7F7F7Fu);

    // Every front colour and the shininess are tampered with, so each call that is issued can be
    // told apart from one that is skipped.
    for (GLenum what : {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR})
        glMaterialfv(GL_FRONT, what, &junk.x);
    glMaterialf(GL_FRONT, GL_SHININESS, 5);
    cache.ApplyMaterialColors(GL_FRONT, black, grey, red, blue, 0);
    ExpectColor(Material(GL_FRONT, GL_EMISSION), black, "emission sent");
    ExpectColor(Material(GL_FRONT, GL_AMBIENT), grey, "ambient sent");
    ExpectColor(Material(GL_FRONT, GL_DIFFUSE), red, "diffuse sent");
    ExpectColor(Material(GL_FRONT, GL_SPECULAR), blue, "specular sent");
    EXPECT_FLOAT_EQ(Shininess(GL_FRONT), 5); // shininess 0 matches the cache: not sent
    cache.ApplyMaterialColors(GL_FRONT, black, grey, red, blue, 64);
    EXPECT_FLOAT_EQ(Shininess(GL_FRONT), 64);
    EXPECT_FLOAT_EQ(Shininess(GL_BACK), 0); // the back face has its own record
}

TEST_F(StateCacheGL, AlphaAloneReachesOnlyTheDiffuseColor) {
    const TVec4 a{0.1f, 0.2f, 0.3f, 1}, b{0.1f, 0.2f, 0.3f, 0.5f}, junk{0.9f, 0.9f, 0.9f, 0.9f};
    // Shininess 1 is recorded for the back face along with colour a, so the repeat below differs
    // only in alpha.
    cache.ApplyMaterialColors(GL_BACK, a, a, a, a, 1);
    for (GLenum what : {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR})
        glMaterialfv(GL_BACK, what, &junk.x);
    // b differs from a only in its alpha. Only the diffuse colour is sent again, so the other
    // three keep the tampered junk.
    cache.ApplyMaterialColors(GL_BACK, b, b, b, b, 1);
    ExpectColor(Material(GL_BACK, GL_EMISSION), junk, "emission");
    ExpectColor(Material(GL_BACK, GL_AMBIENT), junk, "ambient");
    ExpectColor(Material(GL_BACK, GL_SPECULAR), junk, "specular");
    ExpectColor(Material(GL_BACK, GL_DIFFUSE), b, "diffuse");
    EXPECT_EQ(cache.MaterialCache(1).ambient.w, 1.0f); // keeps the old alpha

    // -0.0 differs from 0.0 by bit pattern: sent again.
    const TVec4 zero{0, 0, 0, 1}, negativeZero{-0.0f, 0, 0, 1};
    cache.ApplyMaterialColors(GL_FRONT, zero, zero, zero, zero, 0);
    glMaterialfv(GL_FRONT, GL_AMBIENT, &junk.x);
    // Ambient is sent again although -0.0 == 0.0 as numbers. A numeric comparison would have
    // skipped it and left the junk in place.
    cache.ApplyMaterialColors(GL_FRONT, zero, negativeZero, zero, zero, 0);
    ExpectColor(Material(GL_FRONT, GL_AMBIENT), zero, "negative zero");

    // The diffuse alpha alone: compared as a number, sent with the cached colour.
    glMaterialfv(GL_BACK, GL_DIFFUSE, &junk.x);
    // Alpha 0.5 equals the back diffuse alpha recorded from b, so nothing is sent and the junk
    // survives.
    cache.ApplyDiffuseAlpha(GL_BACK, 0.5f);
    ExpectColor(Material(GL_BACK, GL_DIFFUSE), junk, "same alpha");
    // The new alpha goes out with the recorded diffuse rgb of b (0.1, 0.2, 0.3), not with the junk
    // that OpenGL currently holds.
    cache.ApplyDiffuseAlpha(GL_BACK, 0.25f);
    ExpectColor(Material(GL_BACK, GL_DIFFUSE), {0.1f, 0.2f, 0.3f, 0.25f}, "new alpha");
}

TEST_F(StateCacheGL, TextureBindings) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // The first argument is the slot. Binding the new name and then 0 both differ from what slot 0
    // records, so both binds reach OpenGL.
    cache.BindTextureCached(0, GL_TEXTURE_2D, texture);
    EXPECT_EQ(GLuint(Integer(GL_TEXTURE_BINDING_2D)), texture);
    cache.BindTextureCached(0, GL_TEXTURE_2D, 0);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);

    TGLStateCache fresh;
    glBindTexture(GL_TEXTURE_2D, texture);
    fresh.BindTextureCached(0, GL_TEXTURE_2D, 0); // slot 0 holds 0: nothing
    EXPECT_EQ(GLuint(Integer(GL_TEXTURE_BINDING_2D)), texture);
    // Forgetting sets each slot to 0xFFFFFFFF (checked on slot 7). No bind here requests that
    // name, so the following bind of 0 is issued.
    fresh.ForgetTextureBindings();
    EXPECT_EQ(fresh.BoundTexture(7), 0xFFFFFFFFu);
    fresh.BindTextureCached(0, GL_TEXTURE_2D, 0);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
    glDeleteTextures(1, &texture);
    // Slot 8 and slot -1 both raise EAssertionFailed. The highest slot read in this test is 7.
    EXPECT_THROW(fresh.BindTextureCached(8, GL_TEXTURE_2D, 1), EAssertionFailed);
    EXPECT_THROW(fresh.BindTextureCached(-1, GL_TEXTURE_2D, 1), EAssertionFailed);
}

TEST_F(StateCacheGL, TextureMatrixAndFrontFace) {
    glMatrixMode(GL_TEXTURE);
    glScalef(2, 2, 2);
    glMatrixMode(GL_MODELVIEW);
    cache.RestoreTextureMatrix(); // believed the identity: nothing
    GLfloat m[16];
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    EXPECT_EQ(m[0], 2.0f);

    // The matrix is written as (row, column). Element (3,0) is expected at m[12], where OpenGL's
    // column-major array keeps the x translation, so the stored matrix is uploaded without
    // transposing.
    TMat4 scale{};
    scale(0, 0) = 3;
    scale(1, 1) = scale(2, 2) = scale(3, 3) = 1;
    scale(3, 0) = 7; // translation row
    cache.LoadTextureMatrix(scale);
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    EXPECT_EQ(m[0], 3.0f);
    EXPECT_EQ(m[12], 7.0f);
    // Loading switches to the texture matrix and returns to GL_MODELVIEW, the mode set before the
    // call.
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
    // The cache now knows that a non-identity matrix was loaded, so this restore is issued, unlike
    // the first one.
    cache.RestoreTextureMatrix();
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[12], 0.0f);
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_TRUE(cache.TextureMatrixIsIdentity());

    // Each flip toggles the recorded winding between GL_CCW and GL_CW and issues the change.
    cache.FlipFrontFace();
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CW);
    cache.FlipFrontFace();
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CCW);
    glFrontFace(GL_CW);
    cache.RestoreFrontFace(); // always issued
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CCW);
}

TEST_F(StateCacheGL, RestoreDefaultsBringsCacheAndContextToOneKnownState) {
    const TVec4 c{0.3f, 0.3f, 0.3f, 1};
    cache.EnableCap(capLighting);
    cache.ApplyPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    cache.ApplyMaterialColors(GL_FRONT, c, c, c, c, 10);
    cache.BindTextureCached(2, GL_TEXTURE_2D, 0);
    cache.FlipFrontFace();
    // The checks below show the effects: the polygon-mode and texture-binding records are
    // forgotten, the front face goes back to CCW in the cache and in OpenGL, and the material
    // returns to its defaults with shininess 0. The enabled-capability set and GL_LIGHTING are
    // left alone.
    cache.RestoreDefaults();

    EXPECT_EQ(cache.PolygonModeFront(), 0u);
    EXPECT_EQ(cache.PolygonModeBack(), 0u);
    EXPECT_EQ(cache.BoundTexture(2), 0xFFFFFFFFu);
    EXPECT_TRUE(cache.FrontFaceIsCCW());
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(cache.ShininessCache(0), 0);
    EXPECT_FLOAT_EQ(Shininess(GL_FRONT), 0);
    ExpectColor(Material(GL_FRONT, GL_DIFFUSE), {0.8f, 0.8f, 0.8f, 1}, "diffuse");
    EXPECT_TRUE(cache.EnabledCaps().Contains(capLighting)); // untouched
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));

    // Everything forgotten reaches OpenGL on the next request.
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    cache.ApplyPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    EXPECT_EQ(Integer(GL_POLYGON_MODE), GL_LINE);
    // Shininess 0 matches the reset record, but colour c differs from the defaults the record was
    // reset to, so the diffuse reaches OpenGL.
    cache.ApplyMaterialColors(GL_FRONT, c, c, c, c, 0);
    ExpectColor(Material(GL_FRONT, GL_DIFFUSE), c, "diffuse after defaults");
}

} // namespace
} // namespace vantor::test
