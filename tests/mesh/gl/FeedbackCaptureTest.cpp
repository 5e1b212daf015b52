// Feedback capture through a real context: what the children draw comes back as mesh data.

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "context/GLState.h"
#include "mesh/GLFeedback.h"
#include "objects/GLObjects.h"
#include "scene/DirectObjects.h"
#include "support/SceneRig.h"

using namespace vantor;
using namespace vantor::test;

namespace {

class FeedbackCapture : public GLTest {
protected:
    // A child of parent that draws the triangles (three corners each) and counts its draws.
    TGLDirectOpenGL* AddTriangles(TGLBaseSceneObject* parent, std::vector<TVec3> corners,
                                  std::function<void(TRenderContextInfo&)> extra = nullptr) {
        auto* child = rig.Add<TGLDirectOpenGL>(parent);
        child->OnRender = [this, corners, extra](TObject*, TRenderContextInfo& rci) {
            ++draws;
            glBegin(GL_TRIANGLES);
            for (const TVec3& c : corners) glVertex3f(c.x, c.y, c.z);
            glEnd();
            if (extra) extra(rci);
        };
        return child;
    }

    // A child that draws nothing and reaches radius from its position (half extents (r, 0, 0)).
    TGLDirectOpenGL* AddReach(TGLBaseSceneObject* parent, TVec3 position, float radius) {
        auto* child = rig.Add<TGLDirectOpenGL>(parent);
        child->Position()->SetAsPoint(position.x, position.y, position.z);
        child->Scale()->SetValue(TVec4{2 * radius, 0, 0, 0});
        return child;
    }

    struct Mesh {
        TAffineVectorList vertices, normals, texCoords;
        TIntegerList indices;
    };
    std::unique_ptr<Mesh> Build(const TGLFeedback& feedback, bool withIndices = true) {
        auto m = std::make_unique<Mesh>();
        feedback.CaptureToMesh(&m->vertices, &m->normals, &m->texCoords, withIndices ? &m->indices : nullptr);
        return m;
    }

    void SetUp() override {
        GLTest::SetUp();
        rig.Camera().Position()->SetAsPoint(0, 0, 12);
    }

    TSceneRig rig;
    int draws = 0;
};

void ExpectNear(const TVec3& actual, const TVec3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(FeedbackCapture, OneTriangleComesBackInTheFeedbackObjectsFrame) {
    struct Row {
        const char* name;
        TVec3 feedbackAt, childAt;
    };
    for (const Row& row : {Row{"both at the origin", {0, 0, 0}, {0, 0, 0}},
                           Row{"moved feedback object, child offset", {3, -2, 0}, {0, 0.5f, 1}}}) {
        SCOPED_TRACE(row.name);
        draws = 0;
        auto* feedback = rig.Add<TGLFeedback>();
        feedback->Position()->SetAsPoint(row.feedbackAt.x, row.feedbackAt.y, row.feedbackAt.z);
        auto* child = AddTriangles(feedback, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        child->Position()->SetAsPoint(row.childAt.x, row.childAt.y, row.childAt.z);
        feedback->SetActive(true);
        rig.Render();
        EXPECT_EQ(draws, 2);  // captured, then drawn for the frame
        ASSERT_TRUE(feedback->Buffered());

        std::unique_ptr<Mesh> mesh = Build(*feedback);
        Mesh& m = *mesh;
        ASSERT_EQ(m.vertices.Count(), 3);
        const TVec3 o = row.childAt;
        ExpectNear(m.vertices[0], o);
        ExpectNear(m.vertices[1], {o.x + 1, o.y, o.z});
        ExpectNear(m.vertices[2], {o.x, o.y + 1, o.z});
        ASSERT_EQ(m.indices.Count(), 3);
        EXPECT_EQ((std::vector<int>{m.indices[0], m.indices[1], m.indices[2]}), (std::vector<int>{0, 1, 2}));
        ASSERT_EQ(m.normals.Count(), 3);
        for (int i = 0; i < 3; ++i) ExpectNear(m.normals[i], {0, 0, 1});
        EXPECT_EQ(m.texCoords.Count(), 3);
        delete feedback;
    }
}

TEST_F(FeedbackCapture, SharedCornersMergeOnlyWhenIndicesAreAskedFor) {
    auto* feedback = rig.Add<TGLFeedback>();
    AddTriangles(feedback, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    feedback->SetActive(true);
    rig.Render();

    std::unique_ptr<Mesh> built = Build(*feedback);
    Mesh& merged = *built;
    EXPECT_EQ(merged.vertices.Count(), 4);
    EXPECT_EQ(merged.normals.Count(), 4);
    ASSERT_EQ(merged.indices.Count(), 6);
    EXPECT_EQ(merged.indices[3], merged.indices[0]);
    EXPECT_EQ(merged.indices[4], merged.indices[2]);
    EXPECT_EQ(merged.texCoords.Count(), 6);  // one per index entry, not per merged vertex

    std::unique_ptr<Mesh> unmerged = Build(*feedback, false);
    Mesh& plain = *unmerged;
    EXPECT_EQ(plain.vertices.Count(), 6);
    EXPECT_EQ(plain.normals.Count(), 6);
    EXPECT_EQ(plain.texCoords.Count(), 6);

    // Without texture in the mode no texture coordinates are given back.
    feedback->SetMode(fm3D);
    rig.Render();
    TAffineVectorList texCoords;
    texCoords.Add(9, 9, 9);
    feedback->CaptureToMesh(nullptr, nullptr, &texCoords, nullptr);
    EXPECT_EQ(texCoords.Count(), 1);
    EXPECT_EQ(Build(*feedback)->vertices.Count(), 4);
}

TEST_F(FeedbackCapture, AGridMergesEveryCornerItShares) {
    // 13 x 13 quads, first one triangle of every quad, then the other: far more corners than the
    // lookup keeps waiting, more distinct ones than its first table holds, and most corners met
    // again long after their first use. Merged, each index entry names the corner captured in
    // its place.
    constexpr int kCells = 13;
    std::vector<TVec3> corners;
    for (int half = 0; half < 2; ++half)
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x) {
                // Corners at exact multiples of 1/8, so that neighbours meet bit for bit.
                const float x0 = float(2 * x - 13) / 16, y0 = float(2 * y - 13) / 16, x1 = x0 + 0.125f,
                            y1 = y0 + 0.125f;
                if (half == 0)
                    corners.insert(corners.end(), {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}});
                else
                    corners.insert(corners.end(), {{x0, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
            }
    auto* feedback = rig.Add<TGLFeedback>();
    AddTriangles(feedback, corners);
    feedback->SetActive(true);
    rig.Render();

    std::unique_ptr<Mesh> merged = Build(*feedback), plain = Build(*feedback, false);
    ASSERT_EQ(plain->vertices.Count(), 6 * kCells * kCells);
    EXPECT_EQ(merged->vertices.Count(), (kCells + 1) * (kCells + 1));
    ASSERT_EQ(merged->indices.Count(), plain->vertices.Count());
    EXPECT_EQ(merged->texCoords.Count(), plain->vertices.Count());
    for (int k = 0; k < merged->indices.Count(); ++k) {
        ASSERT_TRUE(merged->indices[k] >= 0 && merged->indices[k] < merged->vertices.Count()) << k;
        ASSERT_TRUE(Vec3Identical(merged->vertices[merged->indices[k]], plain->vertices[k])) << k;
    }
    // A corner inside the grid is shared by six triangles, all facing +z.
    for (int v = 0; v < merged->normals.Count(); ++v) ExpectNear(merged->normals[v], {0, 0, 1});
}

// The capture does not depend on the camera: cubes the frame's camera does not see are captured
// like the one it sees, whether the capture is drawn with the whole scene or not.
TEST_F(FeedbackCapture, CubesOutOfTheCamerasViewAreCapturedToo) {
    auto* feedback = rig.Add<TGLFeedback>();
    const TVec3 places[] = {{0, 0, 0}, {40, 0, 0}, {0, -30, 5}, {0, 0, 30}};
    for (const TVec3& p : places) rig.Add<TGLCube>(feedback)->Position()->SetAsPoint(p.x, p.y, p.z);
    feedback->SetActive(true);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        rig.Render();
        std::unique_ptr<Mesh> mesh = Build(*feedback);
        // Twelve triangles a cube, eight corners a cube.
        EXPECT_EQ(mesh->indices.Count(), 4 * 12 * 3);
        EXPECT_EQ(mesh->vertices.Count(), 4 * 8);
    }
}

TEST_F(FeedbackCapture, ScaleFollowsTheFurthestReachOfAnySubtree) {
    struct Row {
        const char* name;
        std::function<void(TGLFeedback*)> build;
        float scale;
    };
    const Row rows[] = {
        {"distance 2, radius 0.5", [&](TGLFeedback* f) { AddReach(f, {2, 0, 0}, 0.5f); }, 2.50001f},
        {"everything within 1", [&](TGLFeedback* f) { AddReach(f, {0.5f, 0, 0}, 0.1f); }, 1},
        {"deep child first",
         [&](TGLFeedback* f) {
             AddReach(AddReach(f, {0.5f, 0, 0}, 0.5f), {3, 0, 0}, 0.5f);
             AddReach(f, {1, 0, 0}, 0.5f);
         },
         4.00001f},
        {"deep child last",
         [&](TGLFeedback* f) {
             AddReach(f, {1, 0, 0}, 0.5f);
             AddReach(AddReach(f, {0.5f, 0, 0}, 0.5f), {3, 0, 0}, 0.5f);
         },
         4.00001f},
        // At 2 under a parent scaled 10: the child reaches 5 in world units, not 0.5.
        {"child of a scaled parent", [&](TGLFeedback* f) { AddReach(AddReach(f, {0, 0, 0}, 5), {0.2f, 0, 0}, 0.5f); },
         7.00001f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* feedback = rig.Add<TGLFeedback>();
        row.build(feedback);
        feedback->SetActive(true);
        rig.Render();
        EXPECT_NEAR(feedback->CaptureScale(), row.scale, row.scale * 1e-6f);
        delete feedback;
    }
}

TEST_F(FeedbackCapture, InactiveDrawsOnceAndSettingsDropTheCapture) {
    auto* feedback = rig.Add<TGLFeedback>();
    AddTriangles(feedback, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    rig.Render();
    EXPECT_EQ(draws, 1);
    EXPECT_FALSE(feedback->Buffered());
    EXPECT_EQ(feedback->FeedbackBuffer().Count(), 0);

    feedback->SetActive(true);
    rig.Render();
    ASSERT_TRUE(feedback->Buffered());
    const int captured = feedback->FeedbackBuffer().Count();
    EXPECT_EQ(captured, 2 + 3 * 11);

    feedback->SetMode(fm3DColorTexture);
    feedback->SetMaxBufferSize(1048576);
    EXPECT_TRUE(feedback->Buffered());
    EXPECT_EQ(feedback->FeedbackBuffer().Count(), captured);

    feedback->SetMode(fm3DColor);
    EXPECT_FALSE(feedback->Buffered());
    EXPECT_EQ(feedback->FeedbackBuffer().Count(), 0);

    rig.Render();
    ASSERT_EQ(feedback->FeedbackBuffer().Count(), 2 + 3 * 7);
    feedback->SetMaxBufferSize(4096);
    EXPECT_FALSE(feedback->Buffered());
    EXPECT_EQ(feedback->FeedbackBuffer().Count(), 0);
    EXPECT_EQ(feedback->FeedbackBuffer().Capacity(), 1024);

    // Deactivated again: the next frame draws the children once and leaves nothing captured.
    rig.Render();
    feedback->SetActive(false);
    draws = 0;
    rig.Render();
    EXPECT_EQ(draws, 1);
    EXPECT_FALSE(feedback->Buffered());
}

TEST_F(FeedbackCapture, MoreThanTheBufferHoldsCapturesNothing) {
    auto* feedback = rig.Add<TGLFeedback>();
    AddTriangles(feedback, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    feedback->SetMaxBufferSize(4 * 20);  // one triangle needs 35 values
    feedback->SetActive(true);
    const TRGBAImage frame = rig.Render();
    EXPECT_FALSE(feedback->Buffered());
    EXPECT_EQ(feedback->FeedbackBuffer().Count(), 0);
    EXPECT_EQ(draws, 2);
    EXPECT_GT(CountDiffering(frame, ViewerBackground()), 0);  // the frame still shows the triangle
    EXPECT_EQ(Build(*feedback)->vertices.Count(), 0);
}

TEST_F(FeedbackCapture, PickingThroughAnActiveFeedbackObjectStillFindsItsChildren) {
    auto* feedback = rig.Add<TGLFeedback>();
    auto* child = AddTriangles(feedback, {{-20, -20, 0}, {20, -20, 0}, {0, 20, 0}});
    feedback->SetActive(true);
    rig.Render();
    EXPECT_EQ(rig.Buffer().ObjectAtPoint(32, 32), child);
    EXPECT_FALSE(feedback->Buffered());
}

TEST_F(FeedbackCapture, ChildrenFailingInTheCaptureAreStillDrawnForTheFrame) {
    auto* feedback = rig.Add<TGLFeedback>();
    bool thrown = false;
    AddTriangles(feedback, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, [&](TRenderContextInfo&) {
        if (thrown) return;
        thrown = true;
        throw std::runtime_error("child failed");
    });
    feedback->SetActive(true);
    EXPECT_THROW(rig.Viewer().Render(), std::runtime_error);
    EXPECT_EQ(draws, 2);
    EXPECT_TRUE(feedback->Buffered());
    EXPECT_EQ(Build(*feedback)->vertices.Count(), 3);
    // Matrices, render mode and attributes are back where they were: the next frame is whole.
    draws = 0;
    rig.Render();
    EXPECT_EQ(draws, 2);
    EXPECT_TRUE(feedback->Buffered());
}

TEST_F(FeedbackCapture, StateCacheMatchesOpenGLAfterTheCapture) {
    auto* feedback = rig.Add<TGLFeedback>();
    // A child that turns blending on through the cache, in the capture and in the frame.
    AddTriangles(feedback, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                 [](TRenderContextInfo& rci) { rci.States->EnableCap(capBlend); });
    bool cachedBefore = true, consistent = false;
    rig.Buffer().InitiateRendering = [&](TObject*, TRenderContextInfo& rci) {
        cachedBefore = rci.States->EnabledCaps().Contains(capBlend);
    };
    AddTriangles(rig.Scene().ObjectRoot(), {}, [&](TRenderContextInfo& rci) {
        consistent = (glIsEnabled(GL_BLEND) == GL_TRUE) == rci.States->EnabledCaps().Contains(capBlend);
        rci.States->DisableCap(capBlend);
    });
    feedback->SetActive(true);
    rig.Render();
    EXPECT_FALSE(cachedBefore);
    EXPECT_TRUE(consistent);
}

} // namespace
