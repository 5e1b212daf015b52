// Frames, matrices, orientation writers, rotations and change signalling of scene objects.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "math/Exceptions.h"
#include "scene/Vantor.h"

using namespace vantor;

namespace {

// A scene that counts the change signals reaching it.
class CountingScene : public TVantor {
public:
    using TVantor::TVantor;
    // Counts a signal only while the scene's ChangesHeld() is false, but records the sender either
    // way, so last_sender can name an object whose signal was not counted.
    void SignalChange(TObject* sender) override {
        if (!ChangesHeld()) ++signals;
        last_sender = sender;
    }
    int signals = 0;
    TObject* last_sender = nullptr;
};

void ExpectVec(const TVec4& v, float x, float y, float z, float w, float tol = 1e-6f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
    EXPECT_NEAR(v.w, w, tol);
}

// Checks all sixteen elements; a tolerance of 0 demands exact equality, and each failure names the
// element's row and column.
void ExpectMat(const TMat4& a, const TMat4& b, float tol) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a(i, j), b(i, j), tol) << "element " << i << "," << j;
}

// Compares raw bytes, which is stricter than comparing floats: it also tells +0 from -0, so it
// shows whether a matrix was left exactly as built.
bool SameBits(const TMat4& a, const TMat4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

// A fresh object must have local and world matrices that are bit-identical to the identity, with
// the geometry change flag already set and the world flag clear.
TEST(SceneObjectFrame, NewObjectHasIdentityMatrices) {
    TGLBaseSceneObject o(nullptr);
    EXPECT_TRUE(SameBits(o.LocalTransform(), Mat4Identity));
    EXPECT_TRUE(SameBits(o.WorldTransform(), Mat4Identity));
    ExpectMat(o.InverseWorldTransform(), Mat4Identity, 0);
    EXPECT_TRUE(o.ChangeFlags().Contains(cfGeometry));
    EXPECT_FALSE(o.ChangeFlags().Contains(cfWorld));
}

// Rows are right, Up and Direction, each times its Scale component, then Position. Right = Up ×
// Direction = (0,1,0) × (1,0,0) = (0,0,-1), which Scale.x of 2 makes (0,0,-2).
TEST(SceneObjectFrame, LocalMatrixRowsFromFrame) {
    TGLBaseSceneObject o(nullptr);
    o.Position()->SetAsPoint(1, 2, 3);
    o.Scale()->SetComponents(2, 3, 4, 0);
    o.Direction()->SetAsDirection(1, 0, 0);  // Up stays (0, 1, 0); right = Up × Direction
    const TMat4& m = o.LocalTransform();
    ExpectVec(m[0], 0, 0, -2, 0);
    ExpectVec(m[1], 0, 3, 0, 0);
    ExpectVec(m[2], 4, 0, 0, 0);
    ExpectVec(m[3], 1, 2, 3, 1);
}

// When Direction is written parallel to Up, the object must still yield an orthogonal frame, so it
// must replace Up, here with (0,0,-1).
TEST(SceneObjectFrame, DirectionAlongUpReorthogonalisesUp) {
    TGLBaseSceneObject o(nullptr);
    TGLCoordinates value(nullptr, {0, 1, 0, 0}, ckDirection);
    o.SetDirection(value);
    ExpectVec(o.Direction()->Value(), 0, 1, 0, 0);
    ExpectVec(o.Up()->Value(), 0, 0, -1, 0);
}

// Up is normalised to (0,h,h) with h = √0.5 and kept as written, and Direction turns to (0,-h,h)
// so that it stays perpendicular: the dot product is -h² + h² = 0.
TEST(SceneObjectFrame, WritingUpKeepsItAndTurnsDirection) {
    TGLBaseSceneObject o(nullptr);
    o.Up()->SetAsDirection(0, 1, 1);
    const float h = std::sqrt(0.5f);
    ExpectVec(o.Up()->Value(), 0, h, h, 0);
    ExpectVec(o.Direction()->Value(), 0, -h, h, 0);
}

// A whole zero vector written through SetDirection or SetUp leaves Direction bit-identical.
// Zeroing the components one at a time instead ends at the identity frame's axes, (0,0,1) and
// (0,1,0).
TEST(SceneObjectFrame, ZeroDirectionWrites) {
    TGLBaseSceneObject o(nullptr);
    o.Direction()->SetAsDirection(0, 0.6f, 0.8f);
    const TVec4 before = o.Direction()->Value();
    TGLCoordinates zero(nullptr, {0, 0, 0, 0}, ckDirection);
    o.SetDirection(zero);
    o.SetUp(zero);
    EXPECT_TRUE(Vec4Identical(o.Direction()->Value(), before));

    o.Direction()->SetX(0);
    o.Direction()->SetY(0);
    o.Direction()->SetZ(0);
    ExpectVec(o.Direction()->Value(), 0, 0, 1, 0);

    o.Up()->SetX(0);
    o.Up()->SetY(0);
    o.Up()->SetZ(0);
    ExpectVec(o.Up()->Value(), 0, 1, 0, 0);
}

// The angle writers set an absolute angle rather than add to it, so a second SetPitchAngle(30)
// must leave Direction bit-identical. Pitch 30 gives (0, sin 30°, cos 30°) = (0, 0.5, 0.866).
TEST(SceneObjectFrame, AngleWriters) {
    TGLBaseSceneObject o(nullptr);
    o.SetPitchAngle(30);
    const TVec4 once = o.Direction()->Value();
    // Pitch turns about the left axis (Direction × Up = −X): the nose comes up.
    ExpectVec(once, 0, 0.5f, std::sqrt(3.0f) / 2, 0);
    o.SetPitchAngle(30);
    EXPECT_TRUE(Vec4Identical(o.Direction()->Value(), once));
    EXPECT_EQ(o.PitchAngle(), 30);

    // 200 is read back wrapped as 200 − 360 = −160, while Direction still comes out at the full
    // 200 degrees.
    o.SetPitchAngle(200);
    EXPECT_EQ(o.PitchAngle(), -160);
    ExpectVec(o.Direction()->Value(), 0, std::sin(DegreesToRadians(200.0f)),
              std::cos(DegreesToRadians(200.0f)), 0, 1e-5f);

    TGLBaseSceneObject t(nullptr);
    t.SetTurnAngle(90);  // about Up: Z turns towards +X
    ExpectVec(t.Direction()->Value(), 1, 0, 0, 0, 1e-6f);
    t.SetRollAngle(90);  // about Direction: Up turns
    ExpectVec(t.Up()->Value(), 0, 0, 1, 0, 1e-6f);
    EXPECT_EQ(t.TurnAngle(), 90);
    EXPECT_EQ(t.RollAngle(), 90);
}

// Each scale row checks the object's inverse world matrix against a general Mat4Invert of its
// world matrix, and checks that their product is the identity: rigid, non-uniform, and uniform but
// not 1.
TEST(SceneObjectFrame, InverseWorldMatchesTrueInverse) {
    struct Row {
        const char* name;
        TVec4 scale;
    };
    for (const Row& row : {Row{"rigid", {1, 1, 1, 0}}, Row{"general", {2, 1, 1, 0}},
                           Row{"general, uniform", {3, 3, 3, 0}}}) {
        SCOPED_TRACE(row.name);
        TGLBaseSceneObject parent(nullptr);
        parent.Position()->SetAsPoint(4, -1, 2);
        parent.SetTurnAngle(40);
        auto* child = new TGLBaseSceneObject(nullptr);
        parent.AppendChild(child);
        child->Position()->SetAsPoint(1, 2, 3);
        child->Direction()->SetAsDirection(1, 1, 0.5f);
        child->Scale()->SetComponents(row.scale.x, row.scale.y, row.scale.z, 0);

        TMat4 expected = child->WorldTransform();
        Mat4Invert(expected);
        ExpectMat(child->InverseWorldTransform(), expected, 2e-5f);
        ExpectMat(Mat4Mul(child->WorldTransform(), child->InverseWorldTransform()), Mat4Identity,
                  2e-5f);
    }
}

// The parent at (1,0,0) plus the child's (0,2,0) gives a world position of (1,2,0). Moving the
// parent to x = 5 must mark the child's world matrix stale, and LocalToWorld and WorldToLocal must
// then agree with (5,2,…).
TEST(SceneObjectFrame, WorldFollowsParentButNotRoot) {
    CountingScene scene(nullptr);
    auto* parent = new TGLBaseSceneObject(nullptr);
    scene.ObjectRoot()->AppendChild(parent);
    auto* child = new TGLBaseSceneObject(nullptr);
    parent->AppendChild(child);
    parent->Position()->SetAsPoint(1, 0, 0);
    child->Position()->SetAsPoint(0, 2, 0);
    ExpectVec(child->WorldPosition(), 1, 2, 0, 1);
    parent->Position()->SetAsPoint(5, 0, 0);
    EXPECT_TRUE(child->ChangeFlags().Contains(cfWorld));
    ExpectVec(child->WorldPosition(), 5, 2, 0, 1);
    ExpectVec(child->LocalToWorld({0, 0, 1, 1}), 5, 2, 1, 1);
    ExpectVec(child->WorldToLocal({5, 2, 1, 1}), 0, 0, 1, 1);

    // A root's own frame is not applied to its children's world matrices.
    scene.ObjectRoot()->Position()->SetAsPoint(100, 0, 0);
    // The root moved to x = 100, yet the child's world position stays (5,2,0).
    ExpectVec(child->WorldPosition(), 5, 2, 0, 1);
    // Nor to their inverse world matrices: the two stay inverses, rigid or scaled.
    for (TGLBaseSceneObject* o : {parent, child}) {
        SCOPED_TRACE(o == parent ? "child of the root" : "grandchild");
        ExpectVec(o->WorldToLocal(o->WorldPosition()), 0, 0, 0, 1);
        ExpectMat(Mat4Mul(o->WorldTransform(), o->InverseWorldTransform()), Mat4Identity, 1e-6f);
    }
    // Scaling the parent by 2 must keep each object's WorldToLocal sending its own world position
    // back to the origin.
    parent->Scale()->SetComponents(2, 2, 2, 0);
    ExpectVec(child->WorldToLocal(child->WorldPosition()), 0, 0, 0, 1);
    ExpectVec(parent->WorldToLocal(parent->WorldPosition()), 0, 0, 0, 1);
}

// SetLocalTransform splits the rows: their lengths 2, 3 and 4 become Scale, and normalised rows 2
// and 1 become Direction (1,0,0) and Up (0,1,0). Row 3 becomes Position, and rebuilding must
// return m.
TEST(SceneObjectFrame, SetLocalTransformDerivesFrame) {
    TGLBaseSceneObject o(nullptr);
    TMat4 m = Mat4Identity;
    m[0] = {0, 0, -2, 0};
    m[1] = {0, 3, 0, 0};
    m[2] = {4, 0, 0, 0};
    m[3] = {7, 8, 9, 1};
    o.SetLocalTransform(m);
    ExpectVec(o.Direction()->Value(), 1, 0, 0, 0);
    ExpectVec(o.Up()->Value(), 0, 1, 0, 0);
    ExpectVec(o.Scale()->Value(), 2, 3, 4, 0);
    ExpectVec(o.Position()->Value(), 7, 8, 9, 1);
    ExpectMat(o.LocalTransform(), m, 1e-6f);

    // A mirrored frame cannot be rebuilt from Direction, Up and Scale.
    TMat4 mirrored = Mat4Identity;
    mirrored[0] = {-1, 0, 0, 0};
    // The rebuilt right axis is Up × Direction = (0,1,0) × (0,0,1) = (1,0,0), so the mirrored −1
    // comes back as +1.
    o.SetLocalTransform(mirrored);
    EXPECT_NEAR(o.LocalTransform()(0, 0), 1, 1e-6f);
}

TEST(SceneObjectFrame, RotateAboutWorldAxes) {
    TGLBaseSceneObject o(nullptr);
    o.Direction()->SetSilently({0, 0, 2, 0});  // not normalised: the re-derivation shows
    const TMat4 before = o.LocalTransform();
    // A zero rotation leaves the matrix alone, but the frame is derived afresh from it: row 2
    // (0,0,2) becomes Direction (0,0,1) with Scale.z 2.
    o.RotateAboutWorldAxes(0, 0, 0);
    ExpectMat(o.LocalTransform(), before, 1e-6f);
    ExpectVec(o.Direction()->Value(), 0, 0, 1, 0);
    ExpectVec(o.Scale()->Value(), 2, 1, 2, 0);  // the right axis Up × Direction was 2 long too

    TGLBaseSceneObject r(nullptr);
    // Turning 60 degrees about world X carries Direction (0,0,1) to (0, −sin 60°, cos 60°) and Up
    // (0,1,0) to (0, cos 60°, sin 60°).
    r.RotateAboutWorldAxes(60, 0, 0);
    ExpectVec(r.Direction()->Value(), 0, -std::sqrt(3.0f) / 2, 0.5f, 0, 1e-6f);
    ExpectVec(r.Up()->Value(), 0, 0.5f, std::sqrt(3.0f) / 2, 0, 1e-6f);
}

// The object sits 5 above the anchor along Up, so the offset is parallel to Up and the orbit stays
// in the YZ plane. The polar angle from +Y is clamped to [0.025, π − 0.025]: pitch 0 gives 0.025,
// and pitch 1000 hits the upper limit.
TEST(SceneObjectFrame, OrbitAroundUsesXAxisWhenAboveAnchorAndClampsPolar) {
    TGLBaseSceneObject anchor(nullptr);
    struct Row {
        const char* name;
        float pitch;
        float polar;
    };
    for (const Row& row : {Row{"lower clamp", 0, 0.025f}, Row{"upper clamp", 1000, 3.1165926f},
                           Row{"inside", 30, 0.025f}}) {
        SCOPED_TRACE(row.name);
        TGLBaseSceneObject o(nullptr);
        o.Position()->SetAsPoint(0, 5, 0);
        if (std::string(row.name) == "inside") {
            // The first call only applies the clamp and moves the object to polar 0.025. The
            // second adds 30° to reach 0.025 + 0.5236 ≈ 0.5486 radians.
            o.OrbitAround(&anchor, 0, 0);  // polar 0.025 first, then +30 degrees
            o.OrbitAround(&anchor, row.pitch, 0);
            const float polar = 0.025f + DegreesToRadians(30.0f);
            ExpectVec(o.Position()->Value(), 0, 5 * std::cos(polar), 5 * std::sin(polar), 1, 1e-4f);
            continue;
        }
        o.OrbitAround(&anchor, row.pitch, 0);
        ExpectVec(o.Position()->Value(), 0, 5 * std::cos(row.polar), 5 * std::sin(row.polar), 1,
                  1e-5f);
    }

    TGLBaseSceneObject o(nullptr);
    o.Position()->SetAsPoint(3, 1, 4);
    const TVec4 before = o.Position()->Value();
    // A null anchor must leave Position bit-identical.
    o.OrbitAround(nullptr, 10, 10);
    EXPECT_TRUE(Vec4Identical(o.Position()->Value(), before));
    // Alternating ±170 degree pitches with 25 degree turns keep pushing at the clamp. The anchor
    // is at the origin, so Position's length is the orbit radius, and it must not drift.
    for (int i = 0; i < 20; ++i) {
        o.OrbitAround(&anchor, (i % 2 ? 1 : -1) * 170.0f, 25);
        const TVec4 d = Vec4Normalized(o.Position()->Value());
        const float polar = std::acos(std::clamp(Vec4Dot3(d, o.Up()->Value()), -1.0f, 1.0f));
        EXPECT_GE(polar, 0.025f - 1e-3f);
        EXPECT_LE(polar, 3.1165926f + 1e-3f);
        EXPECT_NEAR(Vec4Length3(o.Position()->Value()), Vec4Length3(before), 1e-3f);
    }
}

// MoveForward steps along Direction: 2.5 along (1,0,0). For the bounds, the parent's own unit box
// spans x −1..1 under Scale.x 2. The child at x 2 with half extent 0.5 spans 1.5..2.5, which
// doubles to 3..5, and its z half extent of 2 gives −2..2.
TEST(SceneObjectFrame, MoveForwardAndTreeBounds) {
    TGLBaseSceneObject o(nullptr);
    o.Direction()->SetAsDirection(1, 0, 0);
    o.MoveForward(2.5f);
    ExpectVec(o.Position()->Value(), 2.5f, 0, 0, 1);

    TGLBaseSceneObject parent(nullptr);
    auto* child = new TGLBaseSceneObject(nullptr);
    parent.AppendChild(child);
    child->Position()->SetAsPoint(2, 0, 0);
    child->Scale()->SetComponents(1, 1, 4, 0);
    parent.Scale()->SetComponents(2, 1, 1, 0);
    const TAabb box = parent.TreeBounds();
    EXPECT_NEAR(box.Min.x, -1, 1e-6f);
    EXPECT_NEAR(box.Max.x, 5, 1e-6f);
    EXPECT_NEAR(box.Min.z, -2, 1e-6f);
    EXPECT_NEAR(box.Max.z, 2, 1e-6f);
    EXPECT_NEAR(box.Max.y, 0.5f, 1e-6f);
}

// The radius is the reach of the farthest corner of the box (half extents 0.5), worked out by hand.
TEST(SceneObjectFrame, WorldBoundingSphereReachesTheFarthestCornerUnderScaledTurnedParents) {
    const float h = std::sqrt(0.5f);
    struct Row {
        const char* name;
        TVec4 parentScale, parentDirection, childScale, childUp, centre;
        float radius;
    };
    const Row rows[] = {
        {"scaled (2, 1, 1) itself", {1, 1, 1, 0}, {0, 0, 1, 0}, {2, 1, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 1},
         std::sqrt(1.5f)},
        {"under a parent scaled 10", {10, 10, 10, 0}, {0, 0, 1, 0}, {1, 1, 1, 0}, {0, 1, 0, 0}, {10, 0, 0, 1},
         std::sqrt(75.f)},
        // Rows (7.07, 0.71, 0) and (-7.07, 0.71, 0): the corner along their difference is
        // (7.07, 0, 0.5) away, farther than the longest axis times the half diagonal (6.15).
        {"turned 45 degrees under (10, 1, 1)", {10, 1, 1, 0}, {0, 0, 1, 0}, {1, 1, 1, 0}, {-h, h, 0, 0},
         {10, 0, 0, 1}, std::sqrt(50.25f)},
        // The parent turned a quarter about y: world rows (0, 0, -2), (0, 1, 0), (3, 0, 0).
        {"scaled (2, 1, 1) under a turned parent scaled (1, 1, 3)", {1, 1, 3, 0}, {1, 0, 0, 0}, {2, 1, 1, 0},
         {0, 1, 0, 0}, {0, 0, -1, 1}, std::sqrt(3.5f)},
    };
    // The centre is the child's world position, parent scale times (1,0,0). For the first row, the
    // half extents (1, 0.5, 0.5) reach √(1 + 0.25 + 0.25) = √1.5; for the second, a parent scale
    // of 10 makes every half extent 5, giving √75.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TGLBaseSceneObject parent(nullptr);
        parent.Scale()->SetValue(row.parentScale);
        parent.Direction()->SetValue(row.parentDirection);
        auto* child = new TGLBaseSceneObject(nullptr);
        parent.AppendChild(child);
        child->Position()->SetAsPoint(1, 0, 0);
        child->Scale()->SetValue(row.childScale);
        child->Up()->SetValue(row.childUp);
        const TVec4 sphere = child->WorldBoundingSphere();
        ExpectVec({sphere.x, sphere.y, sphere.z, 1}, row.centre.x, row.centre.y, row.centre.z, 1, 1e-5f);
        EXPECT_NEAR(sphere.w, row.radius, row.radius * 1e-5f);
    }
}

// A Scale of 2 gives half extents of 1, so the box around z −10 holds (0.9, −0.9, −10.9) but not x
// 1.1. The ray meets a sphere of radius √3, the box's half diagonal, at z −10 + √3 with normal +Z.
// A non-unit direction (0,0,−3) still hits, while a ray facing away or passing 5 off the axis
// misses.
TEST(SceneObjectFrame, PointAndRayQueries) {
    TGLBaseSceneObject o(nullptr);
    o.Position()->SetAsPoint(0, 0, -10);
    o.Scale()->SetComponents(2, 2, 2, 0);
    EXPECT_TRUE(o.ContainsPoint({0.9f, -0.9f, -10.9f, 1}));
    EXPECT_FALSE(o.ContainsPoint({1.1f, 0, -10, 1}));
    TVec4 point{}, normal{};
    ASSERT_TRUE(o.IntersectRay({0, 0, 0, 1}, {0, 0, -3, 0}, &point, &normal));
    const float r = std::sqrt(3.0f);
    ExpectVec(point, 0, 0, -10 + r, 1, 1e-5f);
    ExpectVec(normal, 0, 0, 1, 0, 1e-5f);
    EXPECT_FALSE(o.IntersectRay({0, 0, 0, 1}, {0, 0, 1, 0}));
    EXPECT_FALSE(o.IntersectRay({0, 5, 0, 1}, {0, 0, -1, 0}));
    EXPECT_NEAR(o.SquaredDistanceTo({0, 0, 0, 1}), 100, 1e-4f);

    TGLCamera camera(nullptr);
    // A camera reports no hit even for a ray straight through its position.
    EXPECT_FALSE(camera.IntersectRay({0, 0, 5, 1}, {0, 0, -1, 0}));
}

// The capped outline has 21 ring vertices at 0.98 of the unscaled half diagonal, plus the origin
// as vertex 21. Its 42 line indices end back at vertex 0, and its 63 cap indices make 21
// triangles. Uncapped style 0 drops the centre and the caps, and style 2 raises EAssertionFailed.
TEST(SceneObjectFrame, BuildOutline) {
    TGLBaseSceneObject o(nullptr);
    TOutlineRequest request{{0, 0, 10}, {0, 0, 0}, 1, true};
    auto outline = o.BuildOutline(request);
    ASSERT_EQ(outline->Vertices.size(), 22u);
    EXPECT_EQ(outline->Indices.size(), 42u);
    EXPECT_EQ(outline->CapIndices.size(), 63u);
    EXPECT_EQ(outline->Indices[41], 0);
    const float radius = Vec4Length3(o.HalfExtentsUnscaled()) * 0.98f;
    for (int i = 0; i < 21; ++i) EXPECT_NEAR(Vec4Length3(outline->Vertices[i]), radius, 1e-5f);
    EXPECT_TRUE(Vec4Identical(outline->Vertices[21], Origin4));

    request.Capped = false;
    request.Style = 0;
    outline = o.BuildOutline(request);
    EXPECT_EQ(outline->Vertices.size(), 21u);
    EXPECT_TRUE(outline->CapIndices.empty());
    request.Style = 2;
    EXPECT_THROW(o.BuildOutline(request), EAssertionFailed);
}

TEST(SceneObjectFrame, ChangeSignalsReachTheSceneUnlessHeld) {
    CountingScene scene(nullptr);
    auto* o = new TGLBaseSceneObject(nullptr);
    scene.ObjectRoot()->AppendChild(o);
    // Reading the local matrix first clears its stale state, so the next write signals; the
    // counter is then zeroed.
    o->LocalTransform();
    scene.signals = 0;

    o->Position()->SetAsPoint(1, 0, 0);
    EXPECT_EQ(scene.signals, 1);
    EXPECT_EQ(scene.last_sender, o);
    o->Position()->SetAsPoint(2, 0, 0);  // local matrix still stale: no second signal
    EXPECT_EQ(scene.signals, 1);
    o->LocalTransform();
    // Only the first SetVisible(false) is a change, so the two calls add one signal between them.
    o->SetVisible(false);
    o->SetVisible(false);
    EXPECT_EQ(scene.signals, 2);

    // Holds nest: the change made under two holds is held through the first release and delivered
    // once at the second.
    o->HoldChanges();
    o->HoldChanges();
    o->SetShowAxes(true);
    o->ReleaseChanges();
    EXPECT_EQ(scene.signals, 2);
    o->ReleaseChanges();
    EXPECT_EQ(scene.signals, 3);

    // One release too many throws EAssertionFailed with this text and unit, leaves the hold count
    // at 0 and sends no signal.
    try {
        o->ReleaseChanges();
        FAIL() << "expected an assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Text(), "Unbalanced Begin/EndUpdate");
        EXPECT_EQ(e.Unit(), "Vantor");
    }
    EXPECT_EQ(o->HoldCount(), 0);
    EXPECT_EQ(scene.signals, 3);

    o->InvalidateGeometry();  // already marked since creation: nothing for a listed object
    EXPECT_EQ(scene.signals, 3);
    o->ClearGeometryChanged();
    // With the geometry flag cleared, invalidating the geometry is a change again and reaches the
    // scene.
    o->InvalidateGeometry();
    EXPECT_EQ(scene.signals, 4);
}
