// Tree operations, the two ownerships (form and parent), lights, progress and copying.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "math/Exceptions.h"
#include "scene/Vantor.h"

using namespace vantor;

namespace {

// Records the names of the components whose destruction it was told of, in order.
class FreeWatcher : public TComponent {
public:
    // FreeWatcher has no owner, so only its own scope ends it; each test declares it before the
    // forms, so it is destroyed after them and is still there to record the frees they cause.
    FreeWatcher() : TComponent(nullptr) {}
    // FreeNotification registers this watcher with c, which makes c's destruction arrive here as
    // an opRemove notification.
    void Watch(TComponent* c) { c->FreeNotification(this); }
    void Notification(TComponent* c, TOperation op) override {
        // The name is read while c is being freed, so the log holds the name Make gave it.
        if (op == opRemove) freed.push_back(c->Name());
        // Forwarding to the base keeps the base class's own notification handling running as well.
        TComponent::Notification(c, op);
    }
    std::vector<std::string> freed;
};

// Make creates an object owned by owner (a form or another component), names it and, if a watcher
// is given, registers it. The owner is not a parent: tree placement is always a separate call.
template <class T = TGLBaseSceneObject>
T* Make(TComponent* owner, const char* name, FreeWatcher* watcher = nullptr) {
    auto* o = new T(owner);
    o->SetName(name);
    if (watcher) watcher->Watch(o);
    return o;
}

// ChildNames collects the child names in index order, so a single comparison checks the whole
// order.
std::vector<std::string> ChildNames(const TGLBaseSceneObject& o) {
    std::vector<std::string> names;
    for (int i = 0; i < o.ChildCount(); ++i) names.push_back(o.Child(i)->Name());
    return names;
}

using Names = std::vector<std::string>;

// RecordingBehaviour is constructed straight into an item list (effects or behaviours), and later
// tests find it there through Count and Items.
class RecordingBehaviour : public TGLBehaviour {
public:
    RecordingBehaviour(TGLObjectItems* items, std::vector<std::string>* log, std::string name)
        : TGLBehaviour(items), log_(log), name_(std::move(name)) {}
    // Advance logs this item's name, so the test can see when items are advanced relative to the
    // OnProgress handlers.
    void Advance(const TProgressStep&) override { log_->push_back(name_); }

private:
    // log_ is not owned. Each test declares its log before the form and the scene, so the log
    // outlives every behaviour that writes to it.
    std::vector<std::string>* log_;
    std::string name_;
};

} // namespace

TEST(SceneObjectTree, AppendInsertRemoveAndIndex) {
    TComponent form(nullptr);
    auto* p = Make(&form, "P");
    auto* a = Make(&form, "A");
    auto* b = Make(&form, "B");
    auto* c = Make(&form, "C");
    EXPECT_EQ(p->ChildCount(), 0);
    EXPECT_FALSE(p->HasChildrenList());
    // An object with no parent reports -1.
    EXPECT_EQ(a->IndexInParent(), -1);
    p->AppendChild(a);
    p->AppendChild(b);
    p->InsertChild(1, c);
    EXPECT_EQ(ChildNames(*p), (Names{"A", "C", "B"}));
    EXPECT_EQ(c->Parent(), p);
    EXPECT_EQ(c->IndexInParent(), 1);
    EXPECT_THROW(p->Child(3), EListError);
    // Inserting at the count (3) appends, but 5 is past it and throws. D is still owned by form
    // and is freed with it.
    EXPECT_THROW(p->InsertChild(5, Make(&form, "D")), EListError);

    p->RemoveChild(c, false);
    EXPECT_EQ(ChildNames(*p), (Names{"A", "B"}));
    EXPECT_EQ(c->Parent(), nullptr);
    // The existing parent-child link is undone first, so b appears under exactly one parent.
    a->InsertChild(0, b);  // takes b from its parent
    EXPECT_EQ(ChildNames(*p), (Names{"A"}));
    EXPECT_EQ(ChildNames(*a), (Names{"B"}));
    b->Reparent(p);
    EXPECT_EQ(ChildNames(*p), (Names{"A", "B"}));
    EXPECT_TRUE(a->HasChildrenList());
    EXPECT_EQ(a->ChildCount(), 0);
}

TEST(SceneObjectTree, MoveToIndexClamps) {
    TComponent form(nullptr);
    auto* p = Make(&form, "P");
    for (const char* n : {"A", "B", "C"}) p->AppendChild(Make(&form, n));
    // 99 is clamped to the last index, 2: A moves from the front to the back, giving B, C, A. Then
    // -5 is clamped to 0, which brings A back to the front.
    p->Child(0)->MoveToIndex(99);
    EXPECT_EQ(ChildNames(*p), (Names{"B", "C", "A"}));
    p->Child(2)->MoveToIndex(-5);
    EXPECT_EQ(ChildNames(*p), (Names{"A", "B", "C"}));
    p->Child(1)->MoveToIndex(1);
    EXPECT_EQ(ChildNames(*p), (Names{"A", "B", "C"}));
    p->MoveToIndex(3);  // no parent: nothing
}

TEST(SceneObjectTree, RemoveChildKeepingChildrenMovesThemUp) {
    TComponent form(nullptr);
    auto* a = Make(&form, "A");
    auto* x = Make(&form, "X");
    auto* m = Make(&form, "M");
    a->AppendChild(x);
    a->AppendChild(m);
    m->AppendChild(Make(&form, "M1"));
    m->AppendChild(Make(&form, "M2"));
    a->RemoveChild(m, true);
    EXPECT_EQ(ChildNames(*a), (Names{"X", "M1", "M2"}));
    EXPECT_EQ(m->ChildCount(), 0);
    // m has left the tree and has no children, so deleting it frees only m itself.
    delete m;
}

TEST(SceneObjectTree, FreeAllChildrenTakesCamerasOutFirst) {
    FreeWatcher watcher;
    TComponent form(nullptr);
    auto* p = Make(&form, "P", &watcher);
    auto* a = Make(&form, "A", &watcher);
    auto* cam = Make<TGLCamera>(&form, "Cam", &watcher);
    auto* c = Make(&form, "C", &watcher);
    p->AppendChild(a);
    a->AppendChild(cam);
    // The tree is P -> A -> Cam -> C, with B appended later as P's second child.
    cam->AppendChild(c);
    p->AppendChild(Make(&form, "B", &watcher));
    // The freeing order follows from the log below. Cameras go first, and C moves up to A. Then
    // the children are freed last-first (B before A), and A frees its own child C before itself.
    p->FreeAllChildren();
    // The camera goes first; its child went up to A and died with it.
    EXPECT_EQ(watcher.freed, (Names{"Cam", "B", "C", "A"}));
    EXPECT_EQ(p->ChildCount(), 0);
    // Only P is left in form, so each object freed by the tree has also left its owner's component
    // list.
    EXPECT_EQ(form.ComponentCount(), 1);
}

TEST(SceneObjectTree, FormAndParentFreeEachObjectOnce) {
    FreeWatcher watcher;
    {
        TComponent form(nullptr);
        TComponent otherForm(nullptr);
        auto* scene = Make<TVantor>(&form, "Scene", &watcher);
        auto* a = Make(&form, "A", &watcher);
        auto* b = Make(&form, "B", &watcher);
        // OwnedByA's owner is A, not form, so the form's count never includes it.
        auto* owned = Make(a, "OwnedByA", &watcher);  // A is both owner and parent
        scene->ObjectRoot()->AppendChild(a);
        a->AppendChild(b);
        a->AppendChild(owned);
        auto* far = Make(&otherForm, "Far", &watcher);
        b->AppendChild(far);  // owned by the other form, held by B
        // Re-parenting takes the child out of its parent's ownership, not its form's.
        owned->Reparent(b);
        EXPECT_EQ(owned->Owner(), nullptr);
        delete b;  // frees Far and OwnedByA with it; the other form no longer holds Far
        EXPECT_EQ(otherForm.ComponentCount(), 0);
        // form held Scene, A and B; B is gone, which leaves 2.
        EXPECT_EQ(form.ComponentCount(), 2);
        // Late belongs to otherForm, which is destroyed first because it was declared last.
        // Freeing Late must therefore also take it out of A's children before form frees Scene and
        // A.
        a->AppendChild(Make(&otherForm, "Late", &watcher));
    }
    // Sorting removes the dependence on the order in which the two forms and the tree free things;
    // the check then asks only that each name appears exactly once.
    std::sort(watcher.freed.begin(), watcher.freed.end());
    EXPECT_EQ(watcher.freed, (Names{"A", "B", "Far", "Late", "OwnedByA", "Scene"}));
}

TEST(SceneObjectTree, AppendNewChildUsesTheOwnerOfTheParent) {
    TComponent form(nullptr);
    auto* p = Make(&form, "P");
    auto* first = p->AppendNewChild<TVantorObject>();
    auto* front = p->PrependNewChild(TGLCamera::StaticClass());
    EXPECT_EQ(first->Owner(), &form);
    EXPECT_EQ(front->Owner(), &form);
    EXPECT_EQ(p->Child(0), front);
    EXPECT_EQ(p->Child(1), first);
    // A class that is not a scene object fails the assertion, and p gains no child (the count
    // stays 2).
    EXPECT_THROW(p->AppendNewChild(TComponent::StaticClass()), EAssertionFailed);
    EXPECT_EQ(p->ChildCount(), 2);
}

TEST(SceneObjectTree, SceneRootsAndLights) {
    TComponent form(nullptr);
    auto* scene = Make<TVantor>(&form, "Scene");
    EXPECT_EQ(scene->ObjectRoot()->Name(), "ObjectRoot");
    EXPECT_EQ(scene->CameraRoot()->Name(), "CameraRoot");
    EXPECT_EQ(scene->ObjectRoot()->Scene(), scene);
    EXPECT_TRUE(scene->ObjectRoot()->Traits().Contains(otNoList));
    EXPECT_THROW(TVantorRootObject root(&form), EAssertionFailed);
    EXPECT_EQ(form.ComponentCount(), 1);

    auto* holder = Make(&form, "Holder");
    auto* l1 = Make<TGLLightSource>(&form, "L1");
    auto* l2 = Make<TGLLightSource>(&form, "L2");
    holder->AppendChild(l1);
    holder->AppendChild(l2);
    // A light that is not yet in any scene has number 0. Numbers are handed out when its subtree
    // joins the scene.
    EXPECT_EQ(l1->GLLightNumber(), 0u);
    scene->ObjectRoot()->AppendChild(holder);
    EXPECT_EQ(holder->Scene(), scene);
    EXPECT_EQ(l2->Scene(), scene);
    EXPECT_EQ(scene->LightSlot(0), l1);
    EXPECT_EQ(l2->GLLightNumber(), 0x4001u);
    delete l1;
    EXPECT_EQ(scene->LightSlot(0), nullptr);
    auto* l3 = Make<TGLLightSource>(&form, "L3");
    scene->ObjectRoot()->InsertChild(0, l3);
    EXPECT_EQ(l3->GLLightNumber(), 0x4000u);
    // Freeing the root's children (Holder with L2, and L3) must empty both slots.
    scene->ObjectRoot()->FreeAllChildren();
    EXPECT_EQ(scene->LightSlot(0), nullptr);
    EXPECT_EQ(scene->LightSlot(1), nullptr);

    scene->SetObjectsSorting(osInherited);
    // The scene has nothing to inherit from, so the inherited settings resolve to
    // osRenderBlendedLast and vcNone.
    EXPECT_EQ(scene->ObjectsSorting(), osRenderBlendedLast);
    scene->SetVisibilityCulling(vcInherited);
    EXPECT_EQ(scene->VisibilityCulling(), vcNone);
    // The scene has not been put on hold in this test, so a release fails the assertion.
    EXPECT_THROW(scene->ReleaseChanges(), EAssertionFailed);
}

TEST(SceneObjectTree, AdvanceVisitsChildrenLastFirstThenItemsThenSelf) {
    std::vector<std::string> log;
    TComponent form(nullptr);
    TVantor scene(&form);
    auto* p = Make(&form, "P");
    scene.ObjectRoot()->AppendChild(p);
    for (const char* n : {"A", "B"}) p->AppendChild(Make(&form, n));
    p->Child(0)->AppendChild(Make(&form, "A1"));
    // For Progress(0.5, 7), dt*10 truncates to 5 and t to 7, so each entry reads "name@5/7".
    auto record = [&log](TObject* sender, double dt, double t) {
        log.push_back(static_cast<TComponent*>(sender)->Name() + "@" +
                      std::to_string(int(dt * 10)) + "/" + std::to_string(int(t)));
    };
    for (TGLBaseSceneObject* o : {p, p->Child(0), p->Child(1), p->Child(0)->Child(0)})
        o->SetOnProgress(record);
    // The effect is created before the behaviour, yet the expected log has behaviours advanced
    // before effects, so creation order does not decide it.
    new RecordingBehaviour(&p->Effects(), &log, "effect");
    new RecordingBehaviour(&p->Behaviours(), &log, "behaviour");
    auto* cam = Make<TGLCamera>(&form, "Cam");
    scene.CameraRoot()->AppendChild(cam);
    cam->SetOnProgress(record);

    scene.Progress(0.5, 7);
    // Within P, the children run last-first (B, then A's subtree with A1 before A), then P's
    // behaviours and effects, then P itself. The camera root comes after the object root.
    EXPECT_EQ(log, (Names{"B@5/7", "A1@5/7", "A@5/7", "behaviour", "effect", "P@5/7", "Cam@5/7"}));
}

TEST(SceneObjectTree, AssignCopiesFrameAndSubtree) {
    std::vector<std::string> log;
    TComponent form(nullptr);
    TVantor scene(&form);
    auto* src = Make<TVantorObject>(&form, "Src");
    scene.ObjectRoot()->AppendChild(src);
    src->Position()->SetAsPoint(1, 2, 3);
    src->SetTurnAngle(30);
    src->SetShowAxes(true);
    src->SetTagFloat(2.5f);
    src->SetHint("tip");
    src->SetTag(7);
    auto* kid = Make<TGLCamera>(&form, "Kid");
    src->AppendChild(kid);
    kid->Position()->SetAsPoint(0, 0, 9);
    new RecordingBehaviour(&src->Behaviours(), &log, "b");

    auto* copy = Make<TVantorObject>(&form, "Copy");
    // Old must be replaced: after Assign, the copy has exactly one child.
    copy->AppendChild(Make(&form, "Old"));
    copy->Assign(src);
    // Copy was never appended to the scene's tree; it takes the source's scene through Assign.
    EXPECT_EQ(copy->Scene(), &scene);
    EXPECT_TRUE(copy->ShowAxes());
    EXPECT_EQ(copy->TurnAngle(), 30);
    EXPECT_EQ(copy->TagFloat(), 2.5f);
    EXPECT_EQ(copy->Tag(), 7);
    EXPECT_EQ(copy->Hint(), "tip");
    // The sixteen entries are compared with a tolerance rather than bit for bit.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(copy->LocalTransform().data()[i], src->LocalTransform().data()[i], 1e-6f);
    ASSERT_EQ(copy->ChildCount(), 1);
    auto* kidCopy = dynamic_cast<TGLCamera*>(copy->Child(0));
    ASSERT_NE(kidCopy, nullptr);
    // The copied subtree keeps the camera class and is owned by form.
    EXPECT_EQ(kidCopy->Owner(), &form);
    EXPECT_TRUE(Vec4Identical(kidCopy->Position()->Value(), kid->Position()->Value()));
    ASSERT_EQ(copy->Behaviours().Count(), 1);
    // The behaviour is a new instance, not one shared with the source.
    EXPECT_NE(copy->Behaviours().Items(0), src->Behaviours().Items(0));
    // Assign leaves the scene with no hold outstanding.
    EXPECT_EQ(scene.HoldCount(), 0);

    // Assigning a camera onto a TVantorObject fails the assertion and leaves src's subtree as it
    // was.
    EXPECT_THROW(src->Assign(kid), EAssertionFailed);
    EXPECT_EQ(src->ChildCount(), 1);
}

// Numbered builds names such as "C0" through "C59".
static std::string Numbered(const char* prefix, int i) {
    std::string name = prefix;
    name += std::to_string(i);
    return name;
}

// Children freed or taken out anywhere (front, middle, back) leave the order and the indices
// right, also when asked between removals; a child taken out keeping its children moves many
// of them up in their order.
// Objects taken out of a scene's tree still name the scene until they join another or the scene
// goes; the scene's record of them must follow frees, moves and detaching anywhere in it.
TEST(SceneObjectTree, DetachedObjectsForgetTheirSceneWhenItIsFreed) {
    TComponent form(nullptr);
    // first lives on the heap so it can be deleted partway through; second is destroyed at scope
    // end.
    auto* first = new TVantor(&form);
    TVantor second(&form);
    std::vector<TGLBaseSceneObject*> objects;
    for (int i = 0; i < 60; ++i) {
        objects.push_back(Make(&form, Numbered("O", i).c_str()));
        objects.back()->AppendChild(Make(&form, Numbered("Kid", i).c_str()));
        first->ObjectRoot()->AppendChild(objects.back());
    }
    // 0, 3, 6 ...: freed; 1, 4, 7 ...: taken out of the tree, still of the first scene;
    // 2, 5, 8 ...: moved to the second scene (with their child).
    for (int i = 0; i < 60; ++i) {
        TGLBaseSceneObject* o = objects[size_t(i)];
        // The three cases interleave along the root's children, so frees, detaches and moves
        // happen at the front, middle and back alike.
        if (i % 3 == 0) {
            delete o;
            objects[size_t(i)] = nullptr;
        } else if (i % 3 == 1) {
            first->ObjectRoot()->RemoveChild(o, false);
        } else {
            second.ObjectRoot()->AppendChild(o);
        }
    }
    for (int i = 1; i < 60; i += 3) {
        EXPECT_EQ(objects[size_t(i)]->Scene(), first);
        EXPECT_EQ(objects[size_t(i)]->Child(0)->Scene(), first);
    }
    // Deleting first must clear the scene of detached objects and their children, while moved
    // objects keep second.
    delete first;
    for (int i = 0; i < 60; ++i) {
        if (objects[size_t(i)] == nullptr) continue;
        TVantor* expected = i % 3 == 1 ? nullptr : &second;
        EXPECT_EQ(objects[size_t(i)]->Scene(), expected) << i;
        EXPECT_EQ(objects[size_t(i)]->Child(0)->Scene(), expected) << i;
    }
    // A detached object joins the remaining scene and leaves with it.
    second.ObjectRoot()->AppendChild(objects[1]);
    EXPECT_EQ(objects[1]->Child(0)->Scene(), &second);
}

TEST(SceneObjectTree, RemovalsAnywhereKeepOrderAndIndices) {
    TComponent form(nullptr);
    auto* p = Make(&form, "P");
    Names expected;
    std::vector<TGLBaseSceneObject*> children;
    for (int i = 0; i < 60; ++i) {
        const std::string name = Numbered("C", i);
        children.push_back(Make(&form, name.c_str()));
        p->AppendChild(children.back());
        expected.push_back(name);
    }
    // The sequence removes the front (0, 1), the middle (30) and the back (59), then runs of the
    // front. Even indices are deleted; odd ones are only taken out and stay owned by form.
    for (int i : {0, 1, 30, 59, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}) {
        if (i % 2 == 0)
            delete children[size_t(i)];
        else
            p->RemoveChild(children[size_t(i)], false);
        std::erase(expected, Numbered("C", i));
        ASSERT_EQ(p->ChildCount(), int(expected.size()));
        EXPECT_EQ(p->Child(0)->Name(), expected.front());
        // C40's index is recomputed after each removal: after 0 and 1 are gone, for example, it is
        // 38.
        EXPECT_EQ(children[40]->IndexInParent(),
                  int(std::find(expected.begin(), expected.end(), "C40") - expected.begin()));
    }
    EXPECT_EQ(ChildNames(*p), expected);

    auto* m = Make(&form, "M");
    // M sits at index 1, so if kept children went to M's place they would land between survivors.
    p->InsertChild(1, m);
    Names moved;
    for (int i = 0; i < 40; ++i) {
        const std::string name = Numbered("M", i);
        m->AppendChild(Make(&form, name.c_str()));
        moved.push_back(name);
    }
    // Freeing M0 first checks that the list of children being moved up has no gap.
    delete m->Child(0);
    moved.erase(moved.begin());
    // The kept children go to the end of p, after all of p's other children, giving expected
    // followed by M1..M39.
    p->RemoveChild(m, true);
    Names after = expected;
    after.insert(after.end(), moved.begin(), moved.end());
    EXPECT_EQ(ChildNames(*p), after);
    for (int i = 0; i < p->ChildCount(); ++i) EXPECT_EQ(p->Child(i)->IndexInParent(), i);
    delete m;
}
