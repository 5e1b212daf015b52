/*
 * Exercises the global TexCoordDispatch, which sends texture-coordinate, texture-enable, texgen
 * and client-array calls to no unit, unit 0, unit 1, both, or the units named by a bit mask. A
 * test picks a routing with a MapTexCoords* call and issues calls through the dispatcher. It then
 * probes units 0 to 2 by switching the active or client-active unit and reading OpenGL state.
 * BeginTexCoordBatch and EndTexCoordBatch hold a routing change until the outermost End.
 * ForbidSecondUnit and GLCaps.ARB_multitexture restrict which routings can be installed.
 */
#include "context/OpenGL1x.h"
#include "context/XOpenGL.h"
#include "support/GLTestSupport.h"

#include <GL/gl.h>

namespace vantor::test {
namespace {

// The dispatcher and GLCaps are globals shared by every test, so SetUp and TearDown both return
// the routing to null with the second unit allowed.
class TexCoordDispatchGL : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        context_ = NewOffscreenContext(4, 4);
        context_->MakeCurrent();
        // A fatal assertion in SetUp stops the test body from running. Every probe switches units
        // through the ARB entry points, which need multitexturing.
        ASSERT_TRUE(GLCaps.ARB_multitexture);
        TexCoordDispatch.AllowSecondUnit();
        TexCoordDispatch.MapTexCoordsNull();
        // The current coordinates of units 0 to 2 are zeroed, so a later 5 can only come from the
        // call under test.
        for (int unit = 0; unit < 3; ++unit) SetCoord(unit, 0);
    }
    void TearDown() override {
        // Reset again here because tests such as ForbiddenSecondUnit leave the shared dispatcher
        // forbidden or routed elsewhere.
        TexCoordDispatch.AllowSecondUnit();
        TexCoordDispatch.MapTexCoordsNull();
        context_->ReleaseCurrent();
        GLTest::TearDown();
    }
    // Writes s and t directly to the named unit through the ARB entry point. This bypasses the
    // dispatcher and leaves the active unit unchanged.
    static void SetCoord(int unit, float s) { GLEntry.glMultiTexCoord2fARB(GL_TEXTURE0 + unit, s, s); }
    // The current coordinates are kept per active unit. The function switches to the unit, reads
    // s, and switches back to the unit that was active, so probing does not disturb later checks.
    static float CoordS(int unit) {
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        GLEntry.glActiveTextureARB(GL_TEXTURE0 + unit);
        GLfloat coords[4] = {};
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coords);
        GLEntry.glActiveTextureARB(GLenum(active));
        return coords[0];
    }
    // Which of units 0..2 received the coordinate 5.
    static std::vector<int> UnitsReached() {
        std::vector<int> units;
        for (int unit = 0; unit < 3; ++unit)
            if (CoordS(unit) == 5) units.push_back(unit);
        return units;
    }
    // client selects the client-active unit, which client-array state such as
    // GL_TEXTURE_COORD_ARRAY follows, instead of the server active unit. Both are set to unit 0
    // afterwards, not to their earlier values.
    static std::vector<int> UnitsWith(GLenum cap, bool client) {
        std::vector<int> units;
        for (int unit = 0; unit < 3; ++unit) {
            if (client)
                GLEntry.glClientActiveTextureARB(GL_TEXTURE0 + unit);
            else
                GLEntry.glActiveTextureARB(GL_TEXTURE0 + unit);
            if (glIsEnabled(cap)) units.push_back(unit);
        }
        GLEntry.glClientActiveTextureARB(GL_TEXTURE0);
        GLEntry.glActiveTextureARB(GL_TEXTURE0);
        return units;
    }
    std::unique_ptr<TGLContext> context_;
};

TEST_F(TexCoordDispatchGL, StartsSwitchedOffThenIssuesThePlainCall) {
    TTexCoordDispatch fresh;
    EXPECT_EQ(fresh.RouteMode(), mtcmNull);
    // In null routing the plain call reaches no unit. After switching to main routing, the same
    // call lands on unit 0.
    fresh.glTexCoord2f(5, 5);
    EXPECT_TRUE(UnitsReached().empty());
    fresh.MapTexCoordsMain();
    fresh.glTexCoord2f(5, 5);
    EXPECT_EQ(UnitsReached(), std::vector<int>{0});
}

TEST_F(TexCoordDispatchGL, EachRoutingReachesItsUnits) {
    struct Row {
        const char* name;
        std::function<void()> map;
        std::vector<int> units;
    };
    // The fourth component 1 feeds the four-component vector call. The 2- and 3-component calls
    // read only the leading 5s.
    const float coords[4] = {5, 5, 5, 1};
    // Mask 5 is bits 0 and 2 (1 + 4), which select units 0 and 2.
    const Row rows[] = {
        {"null", [] { TexCoordDispatch.MapTexCoordsNull(); }, {}},
        {"main", [] { TexCoordDispatch.MapTexCoordsMain(); }, {0}},
        {"second", [] { TexCoordDispatch.MapTexCoordsSecond(); }, {1}},
        {"dual", [] { TexCoordDispatch.MapTexCoordsDual(); }, {0, 1}},
        {"units 0 and 2", [] { TexCoordDispatch.MapTexCoordsUnitMask(5); }, {0, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.map();
        // Every coordinate channel, and the server-side and client-side channels.
        const std::function<void()> channels[] = {
            [] { TexCoordDispatch.glTexCoord2f(5, 5); },
            [&] { TexCoordDispatch.glTexCoord2fv(coords); },
            [] { TexCoordDispatch.glTexCoord3f(5, 5, 5); },
            [&] { TexCoordDispatch.glTexCoord3fv(coords); },
            [] { TexCoordDispatch.glTexCoord4f(5, 5, 5, 1); },
            [&] { TexCoordDispatch.glTexCoord4fv(coords); },
        };
        for (auto& channel : channels) {
            // Coordinates are zeroed again before each channel, so a unit reached by an earlier
            // channel is not counted again.
            for (int unit = 0; unit < 3; ++unit) SetCoord(unit, 0);
            channel();
            EXPECT_EQ(UnitsReached(), row.units);
        }
        // Texture enable follows the same routing as the coordinates. The disable must then leave
        // every unit off, which holds only if it reaches the same units.
        TexCoordDispatch.glEnable(GL_TEXTURE_2D);
        EXPECT_EQ(UnitsWith(GL_TEXTURE_2D, false), row.units);
        TexCoordDispatch.glDisable(GL_TEXTURE_2D);
        EXPECT_TRUE(UnitsWith(GL_TEXTURE_2D, false).empty());
        // glTexGeni is issued under each routing only so that glGetError below catches any error
        // it raises. Its state is not read back.
        TexCoordDispatch.glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        TexCoordDispatch.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        EXPECT_EQ(UnitsWith(GL_TEXTURE_COORD_ARRAY, true), row.units);
        TexCoordDispatch.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        EXPECT_TRUE(UnitsWith(GL_TEXTURE_COORD_ARRAY, true).empty());
        GLint active = -1, clientActive = -1;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &clientActive);
        EXPECT_EQ(active, GL_TEXTURE0);
        EXPECT_EQ(clientActive, GL_TEXTURE0);
        // This also catches errors from the texgen call and from any unit switch made during the
        // row.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(TexCoordDispatchGL, TexGenAndPointerChannelsLandOnTheRoutedUnit) {
    // With second routing, the texgen plane goes to server active unit 1 and the array pointer to
    // client-active unit 1. Each is read back by switching that same kind of unit, and unit 0's
    // pointer must not be data.
    TexCoordDispatch.MapTexCoordsSecond();
    const GLfloat plane[4] = {1, 2, 3, 4};
    TexCoordDispatch.glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
    const GLfloat data[4] = {};
    TexCoordDispatch.glTexCoordPointer(2, GL_FLOAT, 0, data);
    GLfloat read[4] = {};
    GLvoid* pointer = nullptr;
    GLEntry.glActiveTextureARB(GL_TEXTURE1);
    glGetTexGenfv(GL_S, GL_OBJECT_PLANE, read);
    GLEntry.glActiveTextureARB(GL_TEXTURE0);
    EXPECT_EQ(read[1], 2.0f);
    GLEntry.glClientActiveTextureARB(GL_TEXTURE1);
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, data);
    GLEntry.glClientActiveTextureARB(GL_TEXTURE0);
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
    EXPECT_NE(pointer, data);
}

TEST_F(TexCoordDispatchGL, BatchInstallsOnlyTheLastRoutingAtItsEnd) {
    // Begin calls nest. The routing chosen inside is held as pending, its mask already readable,
    // while RouteMode still reports the installed null routing. Only the outermost End installs
    // it, and the earlier main choice is replaced, never applied. A further End with no open batch
    // is an assertion.
    TexCoordDispatch.BeginTexCoordBatch();
    TexCoordDispatch.MapTexCoordsMain();
    TexCoordDispatch.BeginTexCoordBatch();
    TexCoordDispatch.MapTexCoordsDual();
    EXPECT_EQ(TexCoordDispatch.TexCoordUnitMask(), 3u); // the pending routing
    TexCoordDispatch.EndTexCoordBatch();
    EXPECT_EQ(TexCoordDispatch.RouteMode(), mtcmNull);
    TexCoordDispatch.glTexCoord2f(5, 5);
    EXPECT_TRUE(UnitsReached().empty());
    TexCoordDispatch.EndTexCoordBatch();
    EXPECT_EQ(TexCoordDispatch.RouteMode(), mtcmDual);
    TexCoordDispatch.glTexCoord2f(5, 5);
    EXPECT_EQ(UnitsReached(), (std::vector<int>{0, 1}));
    EXPECT_THROW(TexCoordDispatch.EndTexCoordBatch(), EAssertionFailed);
}

TEST_F(TexCoordDispatchGL, ForbiddenSecondUnit) {
    // With the second unit forbidden, dual falls back to main and second falls back to null. A
    // mask still yields an arbitrary routing, but bit 1 is dropped, so mask 3 leaves only
    // GL_TEXTURE0.
    TexCoordDispatch.ForbidSecondUnit();
    TexCoordDispatch.MapTexCoordsDual();
    EXPECT_EQ(TexCoordDispatch.RouteMode(), mtcmMain);
    TexCoordDispatch.MapTexCoordsSecond();
    EXPECT_EQ(TexCoordDispatch.RouteMode(), mtcmNull);
    TexCoordDispatch.MapTexCoordsUnitMask(3);
    EXPECT_EQ(TexCoordDispatch.RouteMode(), mtcmArbitrary);
    EXPECT_EQ(TexCoordDispatch.UnitList(), std::vector<GLenum>{GL_TEXTURE0});
    TexCoordDispatch.glTexCoord2f(5, 5);
    EXPECT_EQ(UnitsReached(), std::vector<int>{0});
}

TEST_F(TexCoordDispatchGL, UnitMasks) {
    TexCoordDispatch.MapTexCoordsDual();
    EXPECT_EQ(TexCoordDispatch.TexCoordUnitMask(), 3u);
    // Adding mask 4 to dual's mask 3 gives 7, which lists units 0 to 2. The following call
    // reaching all three shows that the routing became the arbitrary list.
    TexCoordDispatch.AddTexCoordUnits(4);
    EXPECT_EQ(TexCoordDispatch.UnitList(),
              (std::vector<GLenum>{GL_TEXTURE0, GL_TEXTURE1, GL_TEXTURE2}));
    EXPECT_EQ(TexCoordDispatch.TexCoordUnitMask(), 7u);
    TexCoordDispatch.glTexCoord2f(5, 5);
    EXPECT_EQ(UnitsReached(), (std::vector<int>{0, 1, 2}));
    // A new list under the installed arbitrary routing is in force at once.
    TexCoordDispatch.MapTexCoordsUnitMask(4);
    for (int unit = 0; unit < 3; ++unit) SetCoord(unit, 0);
    TexCoordDispatch.glTexCoord2f(5, 5);
    EXPECT_EQ(UnitsReached(), std::vector<int>{2});
    // Second routing reports mask 2 (bit 1 alone). Null routing has no mask, and asking for one is
    // an assertion.
    TexCoordDispatch.MapTexCoordsSecond();
    EXPECT_EQ(TexCoordDispatch.TexCoordUnitMask(), 2u);
    TexCoordDispatch.MapTexCoordsNull();
    EXPECT_THROW(TexCoordDispatch.TexCoordUnitMask(), EAssertionFailed);
}

TEST_F(TexCoordDispatchGL, SecondUnitRoutingsNeedMultitexturing) {
    // Dual and mask routings assert while GLCaps reports no multitexturing, but main does not.
    GLCaps.ARB_multitexture = false;
    EXPECT_THROW(TexCoordDispatch.MapTexCoordsDual(), EAssertionFailed);
    EXPECT_THROW(TexCoordDispatch.MapTexCoordsUnitMask(1), EAssertionFailed);
    EXPECT_NO_THROW(TexCoordDispatch.MapTexCoordsMain());
    // Restored before the check so that TearDown and later tests see multitexturing again.
    GLCaps.ARB_multitexture = true;
    EXPECT_EQ(TexCoordDispatch.RouteMode(), mtcmMain);
}

} // namespace
} // namespace vantor::test
