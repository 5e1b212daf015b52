/*
 * Tests how the implementation's strings become the process-wide GLCaps flags: version numbers are
 * parsed as the digits around the first dot, extension names are matched as blank-ended tokens,
 * and the window-system string and version set the WS_ flags. Each read rewrites the flags rather
 * than adding to them, so the fixture copies GLCaps when it is built and writes the copy back
 * after every test. The library test shows that GL and GLU load together or not at all, and that a
 * second load is a no-op once they are in.
 */
#include "context/OpenGL1x.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

// Reading implementation info writes the process-wide capabilities: each test puts back what
// was there before it.
class Discovery : public ::testing::Test {
protected:
    void TearDown() override { GLCaps = saved_; }
    // Initialized when the fixture is built, before the test body touches GLCaps.
    const TGLCapabilityFlags saved_ = GLCaps;
};

// A text that does not yield a major and a minor number, both in range, gives (0, 0): ".5" lacks a
// major, "1." a minor, and "99999999999.1" overflows an int. Text before the digits is skipped, as
// in "version 1.1".
TEST_F(Discovery, ParseVersion) {
    struct Row {
        const char* text;
        std::pair<int, int> version;
    };
    const Row rows[] = {
        {"1.5.2 NVIDIA 53.03", {1, 5}},
        {"2.1 Mesa", {2, 1}},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", {4, 5}},
        {"12.34", {12, 34}},
        {"version 1.1", {1, 1}},
        {"", {0, 0}},
        {"no version", {0, 0}},
        {".5", {0, 0}},
        {"1.", {0, 0}},
        {"a.1 2.3", {0, 0}}, // only the first dot counts
        {"99999999999.1", {0, 0}},
    };
    for (const Row& row : rows) EXPECT_EQ(ParseVersion(row.text), row.version) << row.text;
    EXPECT_EQ(ParseVersion(nullptr), std::make_pair(0, 0));
}

// A match must be followed by a blank or the end of the string, so "GL_EXT_texture3D" does not
// count. Only the first occurrence is tested: in "GL_ARB_multitexture2 GL_ARB_multitexture" the
// first hit fails and the later exact token is never reached. A name with a leading blank cannot
// match at the very start of the string.
TEST_F(Discovery, HasExtensionToken) {
    struct Row {
        const char* name;
        const char* extensions;
        bool found;
    };
    const Row rows[] = {
        {"GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_ARB_multitexture", "GL_EXT_abgr GL_ARB_multitexture GL_EXT_bgra", true},
        {"GL_ARB_multitexture", "GL_ARB_multitexture2 GL_ARB_multitexture", false},
        {"GL_EXT_texture", "GL_EXT_texture3D", false},
        {"GL_EXT_texture", "XGL_EXT_texture", true}, // the character before is not examined
        {"GL_EXT_abgr", "", false},
        {" GL_ARB_multisample", "GL_ARB_multisample GL_EXT_abgr", false},
        {" GL_ARB_multisample", "GL_EXT_abgr GL_ARB_multisample", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HasExtensionToken(row.name, row.extensions), row.found)
            << row.name << " in '" << row.extensions << "'";
}

// A GL version of 2.0 sets every 1.x flag up to 1.5, and the GLU version 1.3 sets both GLU 1.2 and
// 1.3.
TEST_F(Discovery, ReadImplementationInfoSetsVersionAndExtensionFlags) {
    ReadImplementationInfoFrom("2.0", "GL_ARB_multisample GL_ARB_multitexture EXT_stencil_two_side",
                               "1.3", "GLU_EXT_nurbs_tessellator GLU_EXT_object_space_tess");
    EXPECT_TRUE(GLCaps.Version_1_0 && GLCaps.Version_1_1 && GLCaps.Version_1_2 &&
                GLCaps.Version_1_3 && GLCaps.Version_1_4 && GLCaps.Version_1_5);
    EXPECT_TRUE(GLCaps.GLU_Version_1_2 && GLCaps.GLU_Version_1_3);
    EXPECT_FALSE(GLCaps.ARB_multisample); // the name is looked up with a leading blank
    EXPECT_TRUE(GLCaps.ARB_multitexture);
    // Found although the string carries the token without its GL_ prefix.
    EXPECT_TRUE(GLCaps.EXT_stencil_two_side);
    EXPECT_FALSE(GLCaps.EXT_abgr);
    EXPECT_TRUE(GLCaps.GLUEXT_nurbs_tessellator && GLCaps.GLUEXT_object_space_tess);
    EXPECT_FALSE(GLCaps.GLUEXT_TEXTURE);

    // The flags from the previous call are cleared: "1.2.1" sets 1.2 but not 1.3, and the
    // multitexture flag goes off with the empty extension string.
    ReadImplementationInfoFrom("1.2.1", "", "1.2", "");
    EXPECT_TRUE(GLCaps.Version_1_2);
    EXPECT_FALSE(GLCaps.Version_1_3);
    EXPECT_FALSE(GLCaps.ARB_multitexture);
    EXPECT_FALSE(GLCaps.GLU_Version_1_3);

    // An unparseable GL version still leaves Version_1_0 set, and an empty GLU version leaves GLU
    // 1.1 set as the floor.
    ReadImplementationInfoFrom("garbage", "", "", "");
    EXPECT_TRUE(GLCaps.Version_1_0);
    EXPECT_FALSE(GLCaps.Version_1_1);
    EXPECT_TRUE(GLCaps.GLU_Version_1_1);
    EXPECT_FALSE(GLCaps.GLU_Version_1_2);
}

TEST_F(Discovery, WindowSystemFlagsComeFromTheDisplaysGLXString) {
    ReadWindowSystemInfoFrom("GLX_ARB_multisample GLX_EXT_swap_control_tear GLX_SGIX_pbuffer", 1,
                             2);
    EXPECT_TRUE(GLCaps.WS_ARB_multisample);
    EXPECT_TRUE(GLCaps.WS_EXT_swap_control); // plain substring test
    EXPECT_TRUE(GLCaps.WS_ARB_pbuffer);
    EXPECT_FALSE(GLCaps.WS_ARB_pixel_format);
    EXPECT_FALSE(GLCaps.WS_ARB_buffer_region);
    // With 1, 4 as the trailing arguments, the pbuffer and pixel-format flags come on even though
    // the string names neither; with 1, 2 the pixel-format flag stayed off.
    ReadWindowSystemInfoFrom("GLX_MESA_swap_control", 1, 4);
    EXPECT_TRUE(GLCaps.WS_EXT_swap_control);
    EXPECT_TRUE(GLCaps.WS_ARB_pbuffer && GLCaps.WS_ARB_pixel_format);
    // An empty string clears every flag that comes from the string.
    ReadWindowSystemInfoFrom("", 1, 4);
    EXPECT_FALSE(GLCaps.WS_EXT_swap_control || GLCaps.WS_ARB_multisample ||
                 GLCaps.WS_ATI_pixel_format_float);
}

TEST_F(Discovery, LibrariesLoadByNameOrNotAtAll) {
    UnloadOpenGLLibraries();
    // GL is found but GLU is not, and neither stays loaded.
    EXPECT_FALSE(LoadOpenGLLibraries("libGL.so.1", "libNoSuchGLU.so.9"));
    EXPECT_FALSE(OpenGLLibrariesLoaded());
    // The failure is recorded as the last system error, naming the library that was missing, so
    // RaiseLastOSError can throw it.
    EXPECT_NE(LastSystemErrorText().find("libNoSuchGLU.so.9"), std::string::npos);
    EXPECT_THROW(RaiseLastOSError(), EOSError);
    ASSERT_TRUE(LoadOpenGLLibraries());
    EXPECT_TRUE(OpenGLLibrariesLoaded());
    // Once loaded, the names are not looked at again and the call reports success.
    EXPECT_TRUE(LoadOpenGLLibraries("libNoSuchGL.so", "libNoSuchGLU.so")); // already loaded
    EXPECT_NE(GetGLProcAddress("glActiveTextureARB"), nullptr);
}

} // namespace
} // namespace vantor
