// The render traversal observed through objects that record when they are drawn.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include "math/Exceptions.h"
#include "scene/DirectObjects.h"
#include "support/SceneRig.h"

namespace vantor::test {
namespace {

using Log = std::vector<std::string>;

// Appends its name to a log whenever its geometry is emitted. With a list it is compiled once
// and replayed; emissions then count compilations.
class TRecorder : public TGLCustomSceneObject {
public:
    explicit TRecorder(TComponent* owner) : TGLCustomSceneObject(owner) { traits_.Include(otNoList); }
    void Setup(Log* log, const std::string& name, bool listed = false) {
        log_ = log;
        SetName(name);
        if (listed) traits_.Exclude(otNoList);
    }
    void SetTranslucent(bool value) { translucent_ = value; }
    void SetNeverCulled() { traits_.Include(otNeverCulled); }
    bool IsTranslucent() const override { return translucent_; }
    void EmitGeometry(TRenderContextInfo&) override { log_->push_back(Name()); }

private:
    Log* log_ = nullptr;
    bool translucent_ = false;
};

// The camera stands at (0, 0, 20): a 64-pixel viewport puts the near plane about 5.9 away.
class TraversalTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        rig.Camera().Position()->SetAsPoint(0, 0, 20);
    }
    TRecorder* Add(const std::string& name, TGLBaseSceneObject* parent = nullptr, bool listed = false) {
        auto* r = rig.Add<TRecorder>(parent);
        r->Setup(&log, name, listed);
        return r;
    }
    Log Frame() {
        log.clear();
        rig.Viewer().Render();
        return log;
    }

    TSceneRig rig;
    Log log;
};

struct SortCase {
    const char* name;
    TGLObjectsSorting mode;
    Log expected;
};

TEST_F(TraversalTest, ChildrenAreDrawnInTheSortOrder) {
    // Centres at 5, 1 and 3 from the eye at (0, 0, 5); "b" is translucent.
    auto* group = Add("group");
    Add("a", group)->Position()->SetAsPoint(0, 0, 0);
    TRecorder* b = Add("b", group);
    b->Position()->SetAsPoint(0, 0, 4);
    b->SetTranslucent(true);
    Add("c", group)->Position()->SetAsPoint(0, 0, 2);
    const SortCase cases[] = {
        {"none", osNone, {"group", "a", "b", "c"}},
        {"nearest first", osRenderNearestFirst, {"group", "b", "c", "a"}},
        {"farthest first", osRenderFarthestFirst, {"group", "a", "c", "b"}},
        {"blended last", osRenderBlendedLast, {"group", "a", "c", "b"}},
    };
    for (const SortCase& c : cases) {
        group->SetObjectsSorting(c.mode);
        EXPECT_EQ(Frame(), c.expected) << c.name;
    }
    // The scene's mode applies where no object sets one; hidden children are left out.
    group->SetObjectsSorting(osInherited);
    rig.Scene().SetObjectsSorting(osRenderNearestFirst);
    b->SetVisible(false);
    EXPECT_EQ(Frame(), (Log{"group", "c", "a"}));
}

TEST_F(TraversalTest, CullingSkipsObjectsOutsideTheViewVolume) {
    auto* behind = Add("behind");          // behind the camera
    behind->Position()->SetAsPoint(0, 0, 30);
    auto* child = Add("child", behind);    // in view, under an object that is not
    child->Position()->SetAsPoint(0, 0, -30);
    Add("never", behind)->SetNeverCulled();
    auto* outside = Add("outside");
    outside->Position()->SetAsPoint(0, 0, 30);
    outside->SetNeverCulled();

    rig.Scene().SetVisibilityCulling(vcObjectBased);
    EXPECT_EQ(Frame(), (Log{"child", "never", "outside"}));
    rig.Scene().SetVisibilityCulling(vcHierarchical);
    // The box of the whole subtree reaches into view, so "behind" and its children are drawn.
    child->SetVisible(false);
    EXPECT_EQ(Frame(), (Log{"behind", "never", "outside"}));
    behind->SetVisibilityCulling(vcNone);  // its own mode applies to its children
    rig.Scene().SetVisibilityCulling(vcNone);
    EXPECT_EQ(Frame(), (Log{"behind", "never", "outside"}));
}

TEST_F(TraversalTest, HierarchicalCullingSkipsAWholeSubtreeOutOfView) {
    auto* far = Add("far");
    far->Position()->SetAsPoint(0, 0, -120);  // beyond the far plane
    Add("inner", far);
    Add("near");
    rig.Scene().SetVisibilityCulling(vcHierarchical);
    EXPECT_EQ(Frame(), (Log{"near"}));
}

// Each child's box under a parent at the origin, worked out in world space by hand; the view at
// z = 0 reaches 1.69 to each side (1.65 at z = 0.5). Both modes test a sphere around the box.
TEST_F(TraversalTest, CullingMeasuresChildrenInWorldUnitsUnderScaledAndTurnedParents) {
    const float h = std::sqrt(0.5f);
    const TVec4 one{1, 1, 1, 0}, upright{0, 1, 0, 0};
    struct Row {
        const char* name;
        TVec4 parentScale, parentUp, childPosition, childScale, childUp;
        bool drawn;
    };
    const Row rows[] = {
        // x from 1 to 11: its own scale alone would put it at 6 +- 0.87, out of view.
        {"edge under a parent scaled 10", {10, 10, 10, 0}, upright, {0.6f, 0, 0, 1}, one, upright, true},
        // Turned 45 degrees under (10, 2, 1): a box sheared into a rhombus whose corner reaches
        // from 8.2 to 1.13; the longest axis times the half diagonal (6.25) falls short.
        {"corner of a turned child under unequal scales", {10, 2, 1, 0}, upright, {0.82f, 0, 0, 1}, one, {-h, h, 0, 0},
         true},
        // The parent (scaled (2, 1, 1), turned a quarter about z) takes its child's y axis to the
        // world's -x: the child's own scale 4 spans x -7 to -3, a sphere of 2.29 around (-5, 0, 0)
        // out of view (counted twice, 8.08 would reach into it).
        {"scaled itself under a turned parent", {2, 1, 1, 0}, {-1, 0, 0, 0}, {0, 5, 0, 1}, {1, 4, 1, 0}, upright,
         false},
    };
    for (TGLVisibilityCulling mode : {vcObjectBased, vcHierarchical}) {
        rig.Scene().SetVisibilityCulling(mode);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (mode == vcObjectBased ? ", object-based" : ", hierarchical"));
            auto* parent = Add("parent");
            parent->Scale()->SetValue(row.parentScale);
            parent->Up()->SetValue(row.parentUp);
            auto* child = Add("child", parent);
            child->Position()->SetValue(row.childPosition);
            child->Scale()->SetValue(row.childScale);
            child->Up()->SetValue(row.childUp);
            EXPECT_EQ(Frame(), row.drawn ? Log({"parent", "child"}) : Log({"parent"}));
            delete parent;
        }
    }
}

TEST_F(TraversalTest, ListsCompileOnceAfterEachGeometryChange) {
    TRecorder* r = Add("listed", nullptr, true);
    EXPECT_EQ(Frame(), (Log{"listed"}));  // compiled, then called
    EXPECT_TRUE(r->HasValidList());
    EXPECT_EQ(Frame(), Log{});            // replayed
    r->InvalidateGeometry();
    r->InvalidateGeometry();
    EXPECT_FALSE(r->HasValidList());
    EXPECT_EQ(Frame(), (Log{"listed"}));
    EXPECT_EQ(Frame(), Log{});
    // A list belongs to the context: a new context compiles again.
    rig.Buffer().DestroyContext();
    EXPECT_EQ(Frame(), (Log{"listed"}));
}

TEST_F(TraversalTest, InvalidateGeometrySignalsEveryTimeOnlyWithoutAList) {
    int changes = 0;
    rig.Buffer().OnChange = [&](TObject*) { ++changes; };
    TRecorder* direct = Add("direct");
    TRecorder* listed = Add("listed", nullptr, true);
    Frame();
    changes = 0;
    direct->InvalidateGeometry();
    direct->InvalidateGeometry();
    EXPECT_EQ(changes, 2);
    changes = 0;
    listed->InvalidateGeometry();
    listed->InvalidateGeometry();
    EXPECT_EQ(changes, 1);
}

TEST_F(TraversalTest, AProxyDrawsItsMasterInItsPlaceButNotItselfThroughItself) {
    TRecorder* master = Add("master");
    Add("masterChild", master);
    auto* proxy = rig.Add<TGLProxyObject>();
    proxy->SetMasterObject(master);
    EXPECT_EQ(Frame(), (Log{"master", "masterChild", "master", "masterChild"}));
    // A proxy below its own master: reached again through the master, it draws nothing.
    proxy->Reparent(master);
    proxy->SetMasterObject(master);
    EXPECT_EQ(Frame(), (Log{"master", "masterChild", "master", "masterChild"}));
    proxy->SetProxyOptions({pooTransformation});
    EXPECT_EQ(Frame(), (Log{"master", "masterChild"}));
    delete master;  // the proxy with it; nothing dangles
    EXPECT_EQ(Frame(), Log{});
}

TEST_F(TraversalTest, DirectOpenGLAndRenderPointDrawThroughTheirCallbacks) {
    auto* direct = rig.Add<TGLDirectOpenGL>();
    int renders = 0;
    direct->OnRender = [&](TObject* sender, TRenderContextInfo& rci) {
        EXPECT_EQ(sender, direct);
        EXPECT_EQ(rci.BufferRef, &rig.Buffer());
        ++renders;
    };
    auto* point = rig.Add<TGLRenderPoint>();
    Log released;
    point->RegisterCallback([&](TObject*, TRenderContextInfo&) { log.push_back("first"); },
                            [&](TObject*) { released.push_back("first"); });
    point->RegisterCallback([&](TObject*, TRenderContextInfo&) { log.push_back("second"); },
                            [&](TObject*) { released.push_back("second"); });
    EXPECT_EQ(Frame(), (Log{"first", "second"}));
    EXPECT_EQ(renders, 1);
    direct->SetUseBuildList(true);  // compiled once, then replayed
    Frame();
    Frame();
    EXPECT_EQ(renders, 2);
    direct->SetBlend(true);
    EXPECT_TRUE(direct->IsTranslucent());
    delete point;
    EXPECT_EQ(released, (Log{"second", "first"}));
}

TEST_F(TraversalTest, AnUnbalancedModelViewPushEndsThePassWithAnAssertion) {
    auto* direct = rig.Add<TGLDirectOpenGL>();
    direct->OnRender = [](TObject*, TRenderContextInfo& rci) {
        rci.BufferRef->PushModelView(Mat4Identity);
    };
    try {
        rig.Viewer().Render();
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Text(), "Unbalance Push/PopModelViewMatrix.");
        EXPECT_EQ(e.Unit(), "Vantor");
    }
    EXPECT_FALSE(rig.Buffer().Rendering());
    EXPECT_EQ(rig.Buffer().FramesDrawn(), 0);  // not presented, not counted
    EXPECT_THROW(rig.Buffer().PopModelView(), EAssertionFailed);
    direct->OnRender = nullptr;
    rig.Viewer().Render();
    EXPECT_EQ(rig.Buffer().FramesDrawn(), 1);
}

TEST_F(TraversalTest, CameraInvariantObjectsDrawRelativeToTheEye) {
    // Below a position-invariant object the modelview is the view without its translation.
    auto* invariant = rig.Add<TGLCameraInvariantObject>();
    invariant->SetCamInvarianceMode(cimPosition);
    TMat4 seen{};
    auto* probe = rig.Add<TGLDirectOpenGL>(invariant);
    probe->OnRender = [&](TObject*, TRenderContextInfo& rci) {
        glGetFloatv(GL_MODELVIEW_MATRIX, seen.data());
        EXPECT_EQ(rci.ModelViewRef, &rig.Buffer().ModelViewMatrix());
        EXPECT_EQ(rig.Buffer().ModelViewStackDepth(), 1);
    };
    rig.Camera().Position()->SetAsPoint(30, 0, 20);
    Frame();
    // The view only turns (the camera looks down -Z): the translation is gone.
    EXPECT_NEAR(seen(3, 0), 0, 1e-4);
    EXPECT_NEAR(seen(3, 2), 0, 1e-4);
    EXPECT_EQ(rig.Buffer().ModelViewStackDepth(), 0);
}

} // namespace
} // namespace vantor::test
