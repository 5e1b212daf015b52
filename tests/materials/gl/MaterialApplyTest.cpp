/*
 * Checks that materials, library materials, textures and shaders change real OpenGL state as
 * expected when applied in a small offscreen context. Each test passes a TRenderContextInfo whose
 * States points at a TGLStateCache, so the material works through the cache while the test reads
 * the driver directly with glGet queries. Apply and Revert are called in pairs, and the depth
 * counters on the context info carry nested lighting and fog switches from one call to the next.
 * Setup starts every test with lighting on in both driver and cache, and teardown fails any test
 * that leaves a GL error pending.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "context/GLState.h"
#include "materials/GLMaterialLibrary.h"
#include "materials/GLTexture.h"
#include "materials/GLTextureImage.h"
#include "scene/RenderContextInfo.h"
#include "support/GLTestSupport.h"
#include "support/TempPath.h"

// Materials applied in a real context. To show that a repeated Apply sends nothing, a test changes
// OpenGL state behind the cache's back and applies again: the tampered state survives only when
// the call was skipped.

namespace vantor::test {
namespace {

class MaterialGL : public GLTest {
protected:
    // The context must be current before any GL call below; lighting is switched on both in the
    // driver and in the cache so the two agree when a test begins.
    void SetUp() override {
        GLTest::SetUp();
        context_ = NewOffscreenContext(4, 4);
        context_->MakeCurrent();
        // The material reaches the cache only through rci, so every Apply and Revert uses this
        // member unless a test points States at another cache.
        rci.States = &states;
        states.RestoreDefaults();
        glEnable(GL_LIGHTING);
        states.EnableCap(capLighting);
    }
    void TearDown() override {
        // A GL error still pending after the test body fails the test here, before the context is
        // released.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        context_->ReleaseCurrent();
        GLTest::TearDown();
    }
    // Owns the 4x4 offscreen context that is current for the whole test.
    std::unique_ptr<TGLContext> context_;
    TGLStateCache states;
    // Shared by every Apply and Revert in one test, so its depth counters carry over from one call
    // to the next.
    TRenderContextInfo rci{};
};

// Writes four floats starting at v.x, so this relies on TVec4 holding x, y, z and w next to each
// other.
TVec4 MaterialColor(GLenum face, GLenum what) {
    TVec4 v{};
    glGetMaterialfv(face, what, &v.x);
    return v;
}

TVec4 FloatVector(GLenum what) {
    TVec4 v{};
    glGetFloatv(what, &v.x);
    return v;
}

// Two slots leave room for queries such as GL_POLYGON_MODE that write two values; only the first
// is returned, and -1 shows that nothing was written.
GLint Integer(GLenum what) {
    GLint v[2] = {-1, -1};
    glGetIntegerv(what, v);
    return v[0];
}

// The -1 start value stays if the query writes nothing.
float Float(GLenum what) {
    GLfloat v = -1;
    glGetFloatv(what, &v);
    return v;
}

void ExpectColor(const TVec4& actual, const TVec4& expected, const std::string& what) {
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
    EXPECT_FLOAT_EQ(actual.w, expected.w) << what;
}

// Values that no material in these tests sets; finding them in the driver after an Apply proves
// that Apply did not send that property.
constexpr TVec4 kTamper{0.125f, 0.25f, 0.375f, 0.5f};

TEST_F(MaterialGL, LitFrontFaceReachesOpenGLOnceThroughTheCache) {
    TGLMaterial material(nullptr);
    TGLFaceProperties& front = *material.FrontProperties();
    front.Ambient()->SetColorVector({0.1f, 0.2f, 0.3f, 1});
    front.Diffuse()->SetColorVector({0.55f, 0.47f, 0.14f, 1});
    front.Emission()->SetColorVector({0.05f, 0, 0, 1});
    front.Specular()->SetColorVector({1, 1, 1, 1});
    front.SetShininess(32);
    front.SetPolygonMode(pmLines);
    material.SetFaceCulling(fcCull);

    // The first Apply sends all front colours, the shininess, the front polygon mode and culling
    // on, leaves blending off, and the matching Revert returns false because no further pass is
    // asked for.
    material.Apply(rci);
    ExpectColor(MaterialColor(GL_FRONT, GL_AMBIENT), front.Ambient()->Color(), "ambient");
    ExpectColor(MaterialColor(GL_FRONT, GL_DIFFUSE), front.Diffuse()->Color(), "diffuse");
    ExpectColor(MaterialColor(GL_FRONT, GL_EMISSION), front.Emission()->Color(), "emission");
    ExpectColor(MaterialColor(GL_FRONT, GL_SPECULAR), front.Specular()->Color(), "specular");
    GLfloat shininess = 0;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_EQ(shininess, 32);
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    // modes[0] is the front-face mode; GL_POLYGON_MODE writes the back-face mode into modes[1].
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(material.Revert(rci));

    // Everything a second Apply would send is already in force: nothing is sent again.
    glMaterialfv(GL_FRONT, GL_DIFFUSE, &kTamper.x);
    glMaterialfv(GL_FRONT, GL_AMBIENT, &kTamper.x);
    glMateriali(GL_FRONT, GL_SHININESS, 7);
    glPolygonMode(GL_FRONT, GL_POINT);
    glDisable(GL_CULL_FACE);
    material.Apply(rci);
    ExpectColor(MaterialColor(GL_FRONT, GL_DIFFUSE), kTamper, "diffuse after the second Apply");
    ExpectColor(MaterialColor(GL_FRONT, GL_AMBIENT), kTamper, "ambient after the second Apply");
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_EQ(shininess, 7);
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_POINT);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

    // A changed colour is sent again, and only that one.
    front.Diffuse()->SetRed(1);
    material.Apply(rci);
    ExpectColor(MaterialColor(GL_FRONT, GL_DIFFUSE), front.Diffuse()->Color(), "changed diffuse");
    // Ambient keeps the tampered value, so the third Apply sent the changed diffuse alone.
    ExpectColor(MaterialColor(GL_FRONT, GL_AMBIENT), kTamper, "unchanged ambient");
}

TEST_F(MaterialGL, WithoutLightingTheDiffuseColourBecomesTheCurrentColour) {
    states.DisableCap(capLighting);
    TGLMaterial material(nullptr);
    material.FrontProperties()->Diffuse()->SetColorVector({0.25f, 0.5f, 0.75f, 1});
    material.FrontProperties()->SetPolygonMode(pmPoints);
    // The tampered material diffuse must survive, which shows that with lighting off the colour
    // went only to the current colour.
    glMaterialfv(GL_FRONT, GL_DIFFUSE, &kTamper.x);
    material.Apply(rci);
    ExpectColor(FloatVector(GL_CURRENT_COLOR), {0.25f, 0.5f, 0.75f, 1}, "current colour");
    ExpectColor(MaterialColor(GL_FRONT, GL_DIFFUSE), kTamper, "material untouched");
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_POINT);
}

TEST_F(MaterialGL, FaceCullingDecidesCullingAndBackColours) {
    struct Case {
        const char* name;
        TFaceCulling culling;
        bool bufferCulls;
        bool cullingOnBefore;
        bool cullingOnAfter;
        bool backSent;
    };
    // In every row the back colours are sent exactly when culling ends up off. For example, the
    // third row (buffer default with a buffer that does not cull) switches culling off and sends
    // the back diffuse, while fcCull keeps culling on and the back diffuse keeps the tampered
    // value.
    const Case cases[] = {
        {"buffer default, buffer culls, on", fcBufferDefault, true, true, true, false},
        {"buffer default, buffer culls, off", fcBufferDefault, true, false, true, false},
        {"buffer default, no culling, on", fcBufferDefault, false, true, false, true},
        {"buffer default, no culling, off", fcBufferDefault, false, false, false, true},
        {"cull, on", fcCull, false, true, true, false},
        {"cull, off", fcCull, true, false, true, false},
        {"no cull, on", fcNoCull, true, true, false, true},
        {"no cull, off", fcNoCull, true, false, false, true},
    };
    for (const Case& row : cases) {
        // A fresh cache for each row keeps one row's cached state from hiding a change in the
        // next.
        TGLStateCache cache;
        cache.RestoreDefaults();
        cache.EnableCap(capLighting);
        // The context keeps culling from the previous row, so it is switched off first; with
        // cullingOnBefore the cache then switches it on again.
        glDisable(GL_CULL_FACE);
        if (row.cullingOnBefore) cache.EnableCap(capCullFace);
        rci.States = &cache;
        rci.CullBackFaces = row.bufferCulls;
        // Tampering with the back diffuse before each Apply shows whether that Apply sent it.
        glMaterialfv(GL_BACK, GL_DIFFUSE, &kTamper.x);

        TGLMaterial material(nullptr);
        material.SetFaceCulling(row.culling);
        material.BackProperties()->Diffuse()->SetColorVector({0, 1, 0, 1});
        material.Apply(rci);
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE) != 0, row.cullingOnAfter) << row.name;
        // Driver and cache must agree after Apply, or later materials would be judged against
        // stale cached state.
        EXPECT_EQ(cache.EnabledCaps().Contains(capCullFace), row.cullingOnAfter) << row.name;
        ExpectColor(MaterialColor(GL_BACK, GL_DIFFUSE), row.backSent ? TVec4{0, 1, 0, 1} : kTamper,
                    row.name);
    }
}

TEST_F(MaterialGL, NoCullWithCullingOnSendsBackColoursOnce) {
    states.EnableCap(capCullFace);
    TGLMaterial material(nullptr);
    material.SetFaceCulling(fcNoCull);
    material.BackProperties()->Diffuse()->SetColorVector({0, 0, 1, 1});
    material.BackProperties()->SetPolygonMode(pmLines);
    material.Apply(rci);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    ExpectColor(MaterialColor(GL_BACK, GL_DIFFUSE), {0, 0, 1, 1}, "back diffuse");
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    // modes[1] is the back-face mode.
    EXPECT_EQ(modes[1], GL_LINE);

    glEnable(GL_CULL_FACE);
    glMaterialfv(GL_BACK, GL_DIFFUSE, &kTamper.x);
    glPolygonMode(GL_BACK, GL_FILL);
    // All three values tampered with just before this call survive, so neither culling nor the
    // back properties were sent a second time.
    material.Apply(rci);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    ExpectColor(MaterialColor(GL_BACK, GL_DIFFUSE), kTamper, "back diffuse not sent again");
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[1], GL_FILL);
}

TEST_F(MaterialGL, BlendingModes) {
    struct Case {
        TBlendingMode mode;
        bool blend, alphaTest;
        GLint src, dst;  // when blending
        GLint alphaFunc; // when alpha-testing without blending
        float alphaRef;
    };
    // blend and alphaTest give what Apply must switch on. src and dst are checked only when blend
    // is set, and alphaFunc and alphaRef only when alphaFunc is non-zero; for example,
    // bmAlphaTest50 expects blending off and alpha test on with GL_GEQUAL and a reference of 0.5.
    // Every mode except bmOpaque turns alpha testing on.
    const Case cases[] = {
        {bmOpaque, false, false, 0, 0, 0, 0},
        {bmTransparency, true, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 0, 0},
        {bmAdditive, true, true, GL_SRC_ALPHA, GL_ONE, 0, 0},
        {bmAlphaTest50, false, true, 0, 0, GL_GEQUAL, 0.5f},
        {bmAlphaTest100, false, true, 0, 0, GL_GEQUAL, 1.0f},
        {bmModulate, true, true, GL_DST_COLOR, GL_ZERO, 0, 0},
    };
    for (const Case& row : cases) {
        std::string name = "mode " + std::to_string(row.mode);
        // Start from the opposite of what the mode wants, known to the cache.
        (row.blend ? states.DisableCap(capBlend) : states.EnableCap(capBlend));
        (row.alphaTest ? states.DisableCap(capAlphaTest) : states.EnableCap(capAlphaTest));
        // Functions that no mode uses, so a passing check proves that Apply set them.
        glBlendFunc(GL_ONE, GL_ZERO);
        glAlphaFunc(GL_ALWAYS, 0);

        TGLMaterial material(nullptr);
        material.SetBlendingMode(row.mode);
        material.Apply(rci);
        EXPECT_EQ(glIsEnabled(GL_BLEND) != 0, row.blend) << name;
        EXPECT_EQ(glIsEnabled(GL_ALPHA_TEST) != 0, row.alphaTest) << name;
        if (row.blend) {
            EXPECT_EQ(Integer(GL_BLEND_SRC), row.src) << name;
            EXPECT_EQ(Integer(GL_BLEND_DST), row.dst) << name;
        }
        if (row.alphaFunc != 0) {
            EXPECT_EQ(Integer(GL_ALPHA_TEST_FUNC), row.alphaFunc) << name;
            EXPECT_EQ(Float(GL_ALPHA_TEST_REF), row.alphaRef) << name;
        }
        // Each material is reverted before the next row builds its own.
        material.Revert(rci);
    }
}

TEST_F(MaterialGL, SkipBlendingLeavesBlendingAlone) {
    states.EnableCap(capBlend);
    rci.SkipBlending = true;
    TGLMaterial material(nullptr);
    // Blending was on before this Apply and is still on in both driver and cache afterwards, so
    // the material left it alone.
    material.Apply(rci);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(states.EnabledCaps().Contains(capBlend));
}

TEST_F(MaterialGL, RevertingAnAlphaTestRestoresTheDefaultAlphaFunction) {
    states.EnableCap(capBlend);
    TGLMaterial material(nullptr);
    material.SetBlendingMode(bmAlphaTest50);
    material.Apply(rci);
    EXPECT_EQ(Integer(GL_ALPHA_TEST_FUNC), GL_GEQUAL);
    // Revert sets the alpha function to GL_GREATER with reference 0 rather than the GL default of
    // GL_ALWAYS, and blending stays off, as bmAlphaTest50 left it.
    EXPECT_FALSE(material.Revert(rci));
    EXPECT_EQ(Integer(GL_ALPHA_TEST_FUNC), GL_GREATER);
    EXPECT_EQ(Float(GL_ALPHA_TEST_REF), 0.0f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(MaterialGL, NestedNoLightingMaterialsRestoreLightingAtTheOutermostRevert) {
    TGLMaterial outer(nullptr), inner(nullptr);
    outer.SetMaterialOptions({moNoLighting});
    inner.SetMaterialOptions({moNoLighting});
    // Each moNoLighting Apply adds one to LightingOffDepth. Lighting goes off at the first Apply
    // and comes back only when a Revert brings the depth down to 0.
    outer.Apply(rci);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    inner.Apply(rci);
    EXPECT_EQ(rci.LightingOffDepth, 2);
    inner.Revert(rci);
    EXPECT_EQ(rci.LightingOffDepth, 1);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    outer.Revert(rci);
    EXPECT_EQ(rci.LightingOffDepth, 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));

    // Lighting off for the whole pass is none of the material's business.
    states.DisableCap(capLighting);
    // With lighting already off in the cache, Apply does not count the switch and Revert does not
    // turn lighting on.
    outer.Apply(rci);
    EXPECT_EQ(rci.LightingOffDepth, 0);
    outer.Revert(rci);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(MaterialGL, IgnoreFogSwitchesFogOffForTheObject) {
    TGLMaterial material(nullptr);
    material.SetMaterialOptions({moIgnoreFog});
    // The existing comment covers the first Apply. After it, Revert must also leave fog off.
    material.Apply(rci); // fog off already: nothing to do
    EXPECT_EQ(rci.FogOffDepth, 0);
    material.Revert(rci);
    EXPECT_FALSE(glIsEnabled(GL_FOG));

    // Once fog is on, Apply switches it off and counts the switch in FogOffDepth; Revert switches
    // it on again and brings the count back to 0.
    states.EnableCap(capFog);
    material.Apply(rci);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    EXPECT_EQ(rci.FogOffDepth, 1);
    material.Revert(rci);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_EQ(rci.FogOffDepth, 0);
}

// Records the order in which it is called.
class TLoggingShader : public TGLShader {
public:
    // Holds a reference to log, which must outlive the shader because the destructor appends to
    // it.
    TLoggingShader(std::vector<std::string>& log) : TGLShader(nullptr), log_(log) {}
    ~TLoggingShader() override { log_.push_back("destroyed"); }
    // Returned by ShaderRevert; true asks the caller for another pass.
    bool again = false;
    // Count calls to ShaderSetup and ShaderTeardown.
    int setups = 0, teardowns = 0;

protected:
    void ShaderApply(TRenderContextInfo&, TGLLibMaterial*) override { log_.push_back("apply"); }
    bool ShaderRevert(TRenderContextInfo&) override {
        log_.push_back("revert");
        return again;
    }
    void ShaderSetup() override { ++setups; }
    void ShaderTeardown() override { ++teardowns; }

private:
    std::vector<std::string>& log_;
};

TEST_F(MaterialGL, LinkedMaterialsApplyTheLibraryMaterial) {
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial* item = library.Materials()->Add();
    item->SetName("Green");
    item->Material()->FrontProperties()->Diffuse()->SetColorVector({0, 1, 0, 1});
    item->Material()->SetBlendingMode(bmTransparency);

    TGLMaterial material(nullptr);
    material.FrontProperties()->Diffuse()->SetColorVector({1, 0, 0, 1});
    material.SetMaterialLibrary(&library);
    material.SetLibMaterialName("Green");
    // With a library and a name set, Apply uses the library material named Green: its green
    // diffuse replaces the material's own red one, and its transparency mode turns blending on.
    material.Apply(rci);
    ExpectColor(MaterialColor(GL_FRONT, GL_DIFFUSE), {0, 1, 0, 1}, "library diffuse");
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(material.Revert(rci));
}

// A library material whose own texture is off but whose second texture is on loads its offset
// as the texture matrix; reverting it puts the identity back for the objects drawn after it.
TEST_F(MaterialGL, SecondTextureWithOffsetRestoresTheTextureMatrix) {
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial* detail = library.Materials()->Add();
    detail->SetName("Detail");
    detail->Material()->Texture()->SetDisabled(false);
    TGLLibMaterial* item = library.Materials()->Add();
    item->SetName("Shifted");
    item->TextureOffset()->SetValue({0.5f, 0.25f, 0, 0});
    item->SetTexture2Name("Detail");
    // The premise of the test: the item's own texture stays disabled, so only the second texture
    // can bring the offset into play.
    ASSERT_TRUE(item->Material()->Texture()->Disabled());

    // GL returns the matrix column by column, so elements 12 to 15 hold the translation; an offset
    // of (0.5, 0.25) appears there as x and y, with w equal to 1.
    auto translationOfTextureMatrix = [] {
        GLfloat m[16];
        glGetFloatv(GL_TEXTURE_MATRIX, m);
        return TVec4{m[12], m[13], m[14], m[15]};
    };
    item->Apply(rci);
    ExpectColor(translationOfTextureMatrix(), {0.5f, 0.25f, 0, 1}, "offset applied");
    EXPECT_FALSE(item->Revert(rci));
    ExpectColor(translationOfTextureMatrix(), {0, 0, 0, 1}, "identity after revert");
    // The cache must also record the identity, or later texture matrix changes would be judged
    // against a stale value.
    EXPECT_TRUE(states.TextureMatrixIsIdentity());
}

// An extra texture whose picture file is missing fails the Apply; the first unit is active again
// and every texture matrix pushed so far is popped, the one of the item applied before it too.
TEST_F(MaterialGL, FailedExtraTextureLeavesUnitsAndMatricesAsTheyWere) {
    TGLMaterial material(nullptr);
    TGLTextureExItem* good = material.TextureEx()->Add();
    good->SetTextureIndex(1);
    good->Texture()->SetDisabled(false);
    TGLTextureExItem* missing = material.TextureEx()->Add();
    missing->SetTextureIndex(2);
    missing->Texture()->SetImageClassName("TGLPicFileImage");
    static_cast<TGLPicFileImage*>(missing->Texture()->Image())
        ->SetPictureFileName(TempPath("no-such-picture.bmp").string());
    missing->Texture()->SetDisabled(false);

    // The missing picture file makes Apply throw EAssertionFailed partway through the extra
    // textures.
    EXPECT_THROW(material.Apply(rci), EAssertionFailed);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    // A stack depth of 1 on units 1 and 2 means no pushed matrix is left; 2D texturing must also
    // be off on both.
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2}) {
        glActiveTexture(unit);
        EXPECT_EQ(Integer(GL_TEXTURE_STACK_DEPTH), 1) << unit - GL_TEXTURE0;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit - GL_TEXTURE0;
    }
    // Restores unit 0 as the active unit for teardown.
    glActiveTexture(GL_TEXTURE0);
}

// An upload that fails (an error left pending) keeps no processed pixels: the next upload, after
// any change, brightens the picture once, not twice.
TEST_F(MaterialGL, FailedUploadDoesNotProcessThePixelsTwice) {
    TBitmap picture(4, 4, pf24bit);
    // A 4x4 24-bit picture has 12 bytes per row; every channel is set to 100.
    for (int y = 0; y < 4; ++y) std::fill_n(picture.ScanLine(y), 12, std::uint8_t(100));
    TGLTexture texture(nullptr);
    texture.Image()->Assign(&picture);
    // A brightness of 2 turns each channel of 100 into 200 on a correct upload.
    texture.SetImageBrightness(2);
    texture.SetMinFilter(miNearest);
    glEnable(0xFFFF);  // GL_INVALID_ENUM, pending when the upload starts
    // The error left pending by the line above makes the upload throw.
    EXPECT_THROW(texture.PreparedName(), EOpenGLError);
    texture.SetMagFilter(maNearest);
    // The changed filter makes this call upload again, this time with no error pending.
    const GLuint name = texture.PreparedName();
    std::vector<std::uint8_t> texels(4 * 4 * 4);
    GLint previous = 0;
    // The current 2D binding is saved and restored around the readback so the cache's view of the
    // binding stays true.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    // texels[0] is the red of the first texel, and 4*15+2 = 62 is the blue of the 16th and last
    // RGBA texel; both must read 200, not a value brightened twice.
    EXPECT_EQ(texels[0], 200);
    EXPECT_EQ(texels[4 * 15 + 2], 200);
}

TEST_F(MaterialGL, ShaderPlacementsAroundTheLibraryMaterial) {
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial* item = library.Materials()->Add();
    item->Material()->SetMaterialOptions({moNoLighting});
    std::vector<std::string> log;
    TLoggingShader shader(log);
    item->SetShader(&shader);

    // After the material (the default): lighting is already off when the shader starts.
    item->Apply(rci);
    // Only apply is logged, and setup ran once, on first use.
    EXPECT_EQ(log, std::vector<std::string>{"apply"});
    EXPECT_EQ(rci.LightingOffDepth, 1);
    EXPECT_EQ(shader.setups, 1);
    EXPECT_FALSE(item->Revert(rci));
    EXPECT_EQ(rci.LightingOffDepth, 0);
    EXPECT_FALSE(shader.IsShading());

    // A shader that asks for another pass stops the revert before the material.
    shader.again = true;
    item->Apply(rci);
    // Revert returns true and stops before the material, so lighting stays off at depth 1 until a
    // Revert with again set to false.
    EXPECT_TRUE(item->Revert(rci));
    EXPECT_EQ(rci.LightingOffDepth, 1);
    EXPECT_TRUE(shader.IsShading());
    shader.again = false;
    EXPECT_FALSE(item->Revert(rci));
    EXPECT_EQ(rci.LightingOffDepth, 0);

    // Instead of the material: the material is never applied.
    shader.SetPlacement(spInsteadOfMaterial);
    log.clear();
    item->Apply(rci);
    EXPECT_EQ(rci.LightingOffDepth, 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(item->Revert(rci));
    // setups stays 1 because nothing changed the shader between these uses.
    EXPECT_EQ(log, (std::vector<std::string>{"apply", "revert"}));
    EXPECT_EQ(shader.setups, 1);

    // A change tears the shader down; the next use sets it up again.
    shader.SetEnabled(false);
    // Disabling counts as a change and tears the shader down once.
    EXPECT_EQ(shader.teardowns, 1);
    shader.SetEnabled(true);
    item->Apply(rci);
    item->Revert(rci);
    EXPECT_EQ(shader.setups, 2);
    item->SetShader(nullptr);
}

TEST_F(MaterialGL, FreeingAShaderClearsItFromItsUsers) {
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial* item = library.Materials()->Add();
    std::vector<std::string> log;
    auto shader = std::make_unique<TLoggingShader>(log);
    item->SetShader(shader.get());
    // Destroying the shader removes it from the item that used it, and the item then applies and
    // reverts without one.
    shader.reset();
    EXPECT_EQ(item->Shader(), nullptr);
    item->Apply(rci);
    EXPECT_FALSE(item->Revert(rci));
}

} // namespace
} // namespace vantor::test
