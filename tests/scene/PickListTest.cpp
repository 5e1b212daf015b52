// Pick lists and the decoding of selection records, without OpenGL.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/Picking.h"
#include "scene/SceneObject.h"

namespace vantor {
namespace {

std::unique_ptr<TGLBaseSceneObject> Named(const char* name) {
    auto object = std::make_unique<TGLBaseSceneObject>(nullptr);
    object->SetName(name);
    return object;
}

TEST(PickList, SortModes) {
    auto sphere = Named("Sphere"), cube1 = Named("Cube1"), cube2 = Named("cube2");
    struct Hit {
        TGLBaseSceneObject* object;
        float min, max;
    };
    const std::vector<Hit> hits = {{sphere.get(), 0.2f, 0.9f}, {cube2.get(), 0.1f, 0.95f},
                                   {cube1.get(), 0.3f, 0.4f}};
    const struct {
        TPickSortMode mode;
        std::vector<TGLBaseSceneObject*> expected;
    } cases[] = {
        {pkNone, {sphere.get(), cube2.get(), cube1.get()}},
        {pkName, {cube1.get(), cube2.get(), sphere.get()}},
        {pkMinDepth, {cube2.get(), sphere.get(), cube1.get()}},
        {pkMaxDepth, {cube1.get(), sphere.get(), cube2.get()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        TGLPickList list(c.mode);
        for (const Hit& h : hits) list.AddHit(h.object, {}, h.min, h.max);
        ASSERT_EQ(list.Count(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Hit(i), c.expected[i]) << i;
    }
    TGLPickList list(pkNone);
    EXPECT_THROW(list.Item(0), EListError);
    list.AddHit(sphere.get(), {7}, 0, 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(PickList, DecodesSelectionRecords) {
    auto a = Named("A"), b = Named("B");
    std::uint32_t stale;
    {
        auto gone = Named("Gone");
        stale = gone->PickName();
    }
    const std::uint32_t buffer[] = {
        1, 0, 0xFFFFFFFFu, a->PickName(),                // one name: no sub-names; depths 0 and 1
        3, 0x80000000u, 0xC0000000u, b->PickName(), 11, 12,  // two sub-names in stack order
        1, 0, 0, stale,                                 // a freed object's name: left out
        2, 0, 0, 0, 5,                                  // the name 0 identifies nothing
        1, 0, 0, 0xDEADBEEFu,                           // a name never handed out
        4, 0, 0, a->PickName(),                         // runs past the end: decoding stops
    };
    TGLPickList list(pkNone);
    DecodeSelectionBuffer(buffer, 6, list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(0).HitObject, a.get());
    EXPECT_TRUE(list.Item(0).SubNames.empty());
    EXPECT_EQ(list.Item(0).DepthMin, 0.0f);
    EXPECT_EQ(list.Item(0).DepthMax, 1.0f);
    EXPECT_EQ(list.Item(1).HitObject, b.get());
    EXPECT_EQ(list.Item(1).SubNames, (TPickSubObjects{11, 12}));
    EXPECT_NEAR(list.Item(1).DepthMin, 0.5f, 1e-6f);
    EXPECT_NEAR(list.Item(1).DepthMax, 0.75f, 1e-6f);
}

// Names are kept in pages of a few thousand; a page whose objects are all gone is let go while
// the names of the others still resolve, and new names never repeat a live one.
TEST(PickList, NamesResolveAcrossPagesWhileObjectsCome) {
    std::vector<std::unique_ptr<TGLBaseSceneObject>> objects;
    for (int i = 0; i < 20000; ++i) objects.push_back(std::make_unique<TGLBaseSceneObject>(nullptr));
    std::vector<std::uint32_t> names;
    for (const auto& o : objects) names.push_back(o->PickName());
    // Free the first half (whole pages among them) and every third of the rest.
    for (int i = 0; i < 20000; ++i)
        if (i < 10000 || i % 3 == 0) objects[std::size_t(i)].reset();
    for (int i = 0; i < 20000; ++i) {
        TGLBaseSceneObject* expected = objects[std::size_t(i)].get();
        ASSERT_EQ(TGLBaseSceneObject::ObjectForPickName(names[std::size_t(i)]), expected) << i;
    }
    std::vector<std::unique_ptr<TGLBaseSceneObject>> more;
    for (int i = 0; i < 5000; ++i) {
        more.push_back(std::make_unique<TGLBaseSceneObject>(nullptr));
        const std::uint32_t name = more.back()->PickName();
        ASSERT_NE(name, 0u);
        ASSERT_EQ(TGLBaseSceneObject::ObjectForPickName(name), more.back().get()) << i;
    }
    for (int i = 10000; i < 20000; ++i) {
        TGLBaseSceneObject* still = objects[std::size_t(i)].get();
        if (still != nullptr) {
            ASSERT_EQ(TGLBaseSceneObject::ObjectForPickName(names[std::size_t(i)]), still) << i;
        }
    }
    EXPECT_EQ(TGLBaseSceneObject::ObjectForPickName(0), nullptr);
}

} // namespace
} // namespace vantor
