// Typed lists: growth, item operations, bulk geometry, sorting, copying and archives.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "../math/MathTestUtil.h"
#include "lists/VectorLists.h"

using namespace vantor;
using vantor::testing::QuatNear;
using vantor::testing::Vec3Near;
using vantor::testing::Vec4Near;

namespace {

// Passes only if f throws EAssertionFailed from the VectorLists unit; a normal return is reported
// as a failure.
template <class F>
void ExpectAssertion(F f) {
    try {
        f();
        ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Unit(), "VectorLists");
    }
}

void Fill(TAffineVectorList& list, std::initializer_list<TVec3> items) {
    for (const TVec3& v : items) list.Add(v);
}

} // namespace

TEST(VectorLists, GrowthSteps) {
    TAffineVectorList list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.ItemSize(), 12);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(list.Add({float(i), 0, 0}), i);
    EXPECT_EQ(list.Capacity(), 16);
    list.Add3({16, 0, 0}, {17, 0, 0}, {18, 0, 0});
    // Nineteen items overflow the capacity of 16, and it grows by another step to 32 rather than
    // to exactly 19.
    EXPECT_EQ(list.Capacity(), 32);
    EXPECT_EQ(list.Count(), 19);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(list[i].x, float(i));

    TIntegerList ints;
    for (int i = 0; i < 17; ++i) ints.Add(i);
    EXPECT_EQ(ints.Capacity(), 32);
    ints.SetGrowBy(0);  // a step of 0 still makes room
    // Count and capacity are both 32 here, so the next Add must grow even with a step of zero; 32
    // + 1 + 2 gives 35 items.
    ints.SetCount(32);
    ints.Add(99);
    ints.Add2(1, 2);
    EXPECT_EQ(ints.Count(), 35);
    EXPECT_EQ(ints[34], 2);

    // Exact sizing: set Count, AddZeroed, AppendList, AddSeries; lowering keeps the capacity.
    TSingleList singles;
    // Setting the count of an empty list allocates exactly 5 slots, and the bit comparison below
    // checks that each new item is +0.0f, not -0.0f.
    singles.SetCount(5);
    EXPECT_EQ(singles.Capacity(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(std::bit_cast<std::uint32_t>(singles[i]), 0u);
    singles.SetCount(2);
    EXPECT_EQ(singles.Capacity(), 5);
    // From a count of 2, seven zeroed items need 9 slots, so the capacity of 5 grows to exactly 9.
    singles.AddZeroed(7);
    EXPECT_EQ(singles.Capacity(), 9);
    EXPECT_EQ(singles.Count(), 9);

    TAffineVectorList appended;
    Fill(appended, {{1, 2, 3}, {4, 5, 6}});
    // Appending the list to itself duplicates its two items within the 16 slots the first Add
    // reserved; the nullptr append adds nothing.
    appended.AppendList(&appended);
    appended.AppendList(nullptr);
    EXPECT_EQ(appended.Capacity(), 16);
    EXPECT_EQ(appended.Count(), 4);
    EXPECT_TRUE(Vec3Near(appended[3], {4, 5, 6}));
    TAffineVectorList exact;
    exact.AppendList(&appended);
    EXPECT_EQ(exact.Capacity(), 4);

    ExpectAssertion([&] { singles.SetCount(-1); });
    exact.Release();
    EXPECT_EQ(exact.Capacity(), 0);
    EXPECT_EQ(exact.Count(), 0);
}

// Large storage given up by one list may go to the next one: what that list promises zeroed
// (new items of SetCount, AddZeroed) is zero, and a list still in use keeps its own items.
TEST(VectorLists, LargeStorageGivenUpAndTakenAgainKeepsEveryListsItems) {
    constexpr int kItems = 300000; // 3.6 MB of vectors
    auto filled = [](int n, float value) {
        auto list = std::make_unique<TAffineVectorList>();
        list->SetCount(n);
        for (int i = 0; i < n; ++i) (*list)[i] = {value, value, value};
        return list;
    };
    // kept stays alive through every round, and its 7s must survive all the lists created after
    // it.
    auto kept = filled(kItems, 7);
    for (int round = 0; round < 3; ++round) {
        // Each round frees a filled storage of kItems items and one of twice that, then asks for
        // zeroed lists of the same two sizes, which must read as zero whichever storage they get.
        filled(kItems, 5).reset();
        filled(2 * kItems, 6).reset();
        TAffineVectorList counted, zeroed;
        counted.SetCount(kItems);
        zeroed.AddZeroed(2 * kItems);
        for (int i = 0; i < kItems; ++i) ASSERT_EQ(counted[i].x, 0.0f) << i;
        for (int i = 0; i < 2 * kItems; ++i) ASSERT_EQ(zeroed[i].y, 0.0f) << i;
        auto other = filled(kItems, 8);
        for (int i = 0; i < kItems; ++i) ASSERT_EQ((*kept)[i].z, 7.0f) << i;
    }
}

TEST(VectorLists, IntegerSeries) {
    TIntegerList list;
    list.Add(1);
    // AddSeries takes a start, a step and a count, adding 10, 12, 14; the zero and negative counts
    // below add nothing and raise no assertion.
    list.AddSeries(10, 2, 3);
    list.AddSeries(0, 1, 0);
    list.AddSeries(0, 1, -4);
    list.Add3(7, 8, 9);
    EXPECT_EQ(std::vector<int>(list.List(), list.List() + list.Count()), (std::vector<int>{1, 10, 12, 14, 7, 8, 9}));
    EXPECT_EQ(list.Capacity(), 16);
}

TEST(VectorLists, IdentityLookupIsBitwise) {
    TAffineVectorList list;
    Fill(list, {{-0.0f, 0, 0}, {1, 2, 3}});
    // IndexOf compares bits, so the all-zero vector misses the -0.0f item although the floats
    // compare equal, and FindOrAdd then appends it at index 2.
    EXPECT_EQ(list.IndexOf({0, 0, 0}), -1);
    EXPECT_EQ(list.IndexOf({1, 2, 3}), 1);
    EXPECT_EQ(list.FindOrAdd({1, 2, 3}), 1);
    EXPECT_EQ(list.FindOrAdd({0, 0, 0}), 2);
    list.SetFromVec4(0, {7, 8, 9, 10});
    EXPECT_TRUE(Vec3Near(list.Items(0), {7, 8, 9}));
}

TEST(VectorLists, SwapAndReverse) {
    TAffineVectorList list;
    Fill(list, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}});
    list.Swap(0, 1);
    EXPECT_EQ(list[0].z, 2);
    list.ReverseOrder();
    std::vector<float> xs;
    for (int i = 0; i < list.Count(); ++i) xs.push_back(list[i].x);
    EXPECT_EQ(xs, (std::vector<float>{5, 4, 3, 1, 2}));
    TIntegerList ints;
    ints.AddSeries(0, 1, 4);
    ints.ReverseOrder();
    EXPECT_EQ(ints[0], 3);
    EXPECT_EQ(ints[3], 0);
}

TEST(VectorLists, BoundsSumAndNormalise) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    TVec3 min, max;
    TAffineVectorList empty;
    // With no items, min stays at +infinity and max at -infinity.
    empty.Bounds(min, max);
    EXPECT_EQ(min.x, inf);
    EXPECT_EQ(min.z, inf);
    EXPECT_EQ(max.y, -inf);

    // Through the generic stride of a four-component list.
    TVectorList points;
    points.Add({1, -2, 3, 9});
    points.AddPoint(-4, 5, 0.5f);
    // The second argument becomes the fourth component, 2, as the normalised item below shows.
    points.Add({0, 0, 7}, 2);
    // Bounds and SumAll use only x, y and z, ignoring the first point's 9; the sum is x 1 - 4 + 0
    // = -3, y -2 + 5 + 0 = 3, z 3 + 0.5 + 7 = 10.5.
    points.Bounds(min, max);
    EXPECT_TRUE(Vec3Near(min, {-4, -2, 0.5f}));
    EXPECT_TRUE(Vec3Near(max, {1, 5, 7}));
    EXPECT_TRUE(Vec3Near(points.SumAll(), {-3, 3, 10.5f}));
    // x, y and z are scaled to unit length and the fourth component is kept: (0, 0, 7, 2) becomes
    // (0, 0, 1, 2).
    points.NormalizeAll();
    EXPECT_TRUE(Vec4Near(points[2], {0, 0, 1, 2}));
    EXPECT_EQ(points[0].w, 9);

    TAffineVectorList affine;
    Fill(affine, {{3, 0, 4}, {0, 2, 0}});
    affine.NormalizeAll();
    EXPECT_TRUE(Vec3Near(affine[0], {0.6f, 0, 0.8f}));
    EXPECT_TRUE(Vec3Near(affine[1], {0, 1, 0}));
}

TEST(VectorLists, TranslationAndCombination) {
    TAffineVectorList list;
    Fill(list, {{1, 2, 3}, {4, 5, 6}});
    TAffineVectorList other;
    Fill(other, {{1, 1, 1}, {0, 0, 2}, {9, 9, 9}});
    list.TranslateAll({1, 0, -1});
    EXPECT_TRUE(Vec3Near(list[1], {5, 5, 5}));
    // Adds other item by item over this list's two items, leaving other's third item unused; the
    // result is (3, 3, 3) and (5, 5, 7).
    list.TranslateByList(other);
    EXPECT_TRUE(Vec3Near(list[0], {3, 3, 3}));
    list.UntranslateByList(other);
    EXPECT_TRUE(Vec3Near(list[1], {5, 5, 5}));
    // Adds twice each of other's items: (5, 5, 5) + 2 × (0, 0, 2) = (5, 5, 9).
    list.CombineScaled(other, 2);
    EXPECT_TRUE(Vec3Near(list[1], {5, 5, 9}));
    ExpectAssertion([&] { other.TranslateByList(list); });
    ExpectAssertion([&] { other.UntranslateByList(list); });
    ExpectAssertion([&] { other.CombineScaled(list, 1); });
    // Here other has three items against two and asserts, though TranslateByList accepted that
    // longer list.
    ExpectAssertion([&] { list.MaxManhattan(other); });
    ExpectAssertion([&] { list.CombineAngles(other, 1); });

    TAffineVectorList same;
    Fill(same, {{2, 2, 2}, {5, 5, 5}});
    // Per item, |dx| + |dy| + |dz| against (4, 4, 4) and (5, 5, 9) is 6 and 4; the largest, 6, is
    // returned, and two empty lists give 0.
    EXPECT_FLOAT_EQ(list.MaxManhattan(same), 6);
    EXPECT_EQ(TAffineVectorList().MaxManhattan(TAffineVectorList()), 0);
    // Here CombineAngles adds the scaled item: (5, 5, 5) + 0.5 × (5, 5, 9) = (7.5, 7.5, 9.5).
    same.CombineAngles(list, 0.5f);
    EXPECT_TRUE(Vec3Near(same[1], {7.5f, 7.5f, 9.5f}));

    // The fourth component of a vector list is kept.
    TVectorList v;
    v.Add({1, 1, 1, 5});
    v.TranslateAll({1, 2, 3});
    EXPECT_TRUE(Vec4Near(v[0], {2, 3, 4, 5}));
}

TEST(VectorLists, Scaling) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TAffineVectorList list;
    Fill(list, {{nan, -0.0f, 1}, {2, 3, 4}});
    using TBits = std::array<std::uint32_t, 3>;
    // The raw bits of the item holding a NaN and -0.0f are saved, so scaling by 1 is checked to
    // leave it unchanged bit for bit.
    const auto before = std::bit_cast<TBits>(list[0]);
    list.ScaleAll(1);
    EXPECT_EQ(std::bit_cast<TBits>(list[0]), before);
    list.ScaleAll(2);
    EXPECT_TRUE(Vec3Near(list[1], {4, 6, 8}));
    list.ScaleComponents({1, 0.5f, -1});
    EXPECT_TRUE(Vec3Near(list[1], {4, 3, -8}));
}

TEST(VectorLists, Interpolation) {
    TAffineVectorList a;
    Fill(a, {{0, 0, 0}, {1, 2, 3}});
    TAffineVectorList b;
    Fill(b, {{2, 4, 6}, {1, 2, 3}});
    TAffineVectorList out;
    // out is sized to exactly the two source items; item 0 is halfway between (0, 0, 0) and (2, 4,
    // 6).
    out.LerpLists(&a, &b, 0.5f);
    EXPECT_EQ(out.Count(), 2);
    EXPECT_EQ(out.Capacity(), 2);
    EXPECT_TRUE(Vec3Near(out[0], {1, 2, 3}));
    TVectorList notAffine;
    notAffine.Add({1, 1, 1, 1});
    // A second list of another class leaves out as it was and raises no assertion.
    out.LerpLists(&a, &notAffine, 0.5f);
    EXPECT_TRUE(Vec3Near(out[0], {1, 2, 3}));
    TAffineVectorList shorter;
    Fill(shorter, {{0, 0, 0}});
    ExpectAssertion([&] { out.LerpLists(&a, &shorter, 0.5f); });

    TVectorList va, vb, vout;
    va.Add({0, 0, 0, 0});
    vb.Add({2, 2, 2, 4});
    vout.LerpLists(&va, &vb, 0.25f);
    EXPECT_TRUE(Vec4Near(vout[0], {0.5f, 0.5f, 0.5f, 1}));

    TQuaternionList qa, qb, qout;
    qa.Add(QuatIdentity);
    qb.Add(QuatFromAxisDeg(AxisZ, 90));
    qout.LerpLists(&qa, &qb, 0.5f);
    EXPECT_TRUE(QuatNear(qout[0], QuatFromAxisDeg(AxisZ, 45)));
    // Combining with scale f turns each item by f of the other's rotation.
    qout.CombineScaled(qb, 1.0f / 3);
    // 45 + 90 / 3 = 75 degrees about Z.
    EXPECT_TRUE(QuatNear(qout[0], QuatFromAxisDeg(AxisZ, 75), 1e-4f));

    // Euler interpolation at the ends copies one side exactly, even from a different list.
    TAffineVectorList angles;
    // At factor 0 the result takes the first list's count and items, and at 1 those of b.
    angles.EulerLerpLists(a, b, 0);
    ASSERT_EQ(angles.Count(), 2);
    EXPECT_TRUE(Vec3Near(angles[0], {0, 0, 0}));
    angles.EulerLerpLists(a, b, 1);
    EXPECT_TRUE(Vec3Near(angles[0], {2, 4, 6}));
    TAffineVectorList small;
    Fill(small, {{0, 0, 0.2f}});
    TAffineVectorList small2;
    Fill(small2, {{0, 0, 0.6f}});
    // 0.2 + 0.5 × (0.6 - 0.2) = 0.4 about z.
    angles.EulerLerpLists(small, small2, 0.5f);
    ASSERT_EQ(angles.Count(), 1);
    EXPECT_TRUE(Vec3Near(angles[0], {0, 0, 0.4f}, 1e-4f));
    ExpectAssertion([&] { angles.EulerLerpLists(a, shorter, 0.5f); });
}

TEST(VectorLists, SortByKeyBitsKeepsCompanionsPaired) {
    struct Row {
        const char* name;
        std::vector<float> keys;
        std::vector<float> sorted;
    };
    // The expected orders match comparing each key's bits as a signed 32-bit integer: negatives
    // come first, but a larger magnitude sorts later, so -1 precedes -3.
    const Row rows[] = {
        {"three", {3, 1, 2}, {1, 2, 3}},
        {"two negatives stay in reverse numeric order", {-1, -2}, {-1, -2}},
        {"two swapped", {2, 1}, {1, 2}},
        {"negatives first", {0.5f, -1, 2, -3, 0}, {-1, -3, 0, 0.5f, 2}},
        {"duplicates", {5, 1, 5, 1, 5, 0, 9, 1, 2, 2, 8, 7, 5}, {0, 1, 1, 1, 2, 2, 5, 5, 5, 5, 7, 8, 9}},
    };
    for (const Row& row : rows) {
        TSingleList keys;
        TPersistentObjectList companion;
        std::vector<std::unique_ptr<TSingleList>> tags;
        // Each key gets a one-item list of the same value, owned by tags, while companion holds
        // only the pointer.
        for (float k : row.keys) {
            keys.Add(k);
            tags.push_back(std::make_unique<TSingleList>());
            tags.back()->Add(k);
            companion.Add(tags.back().get());
        }
        SortByKeyBits(keys, 0, keys.Count() - 1, companion);
        for (int i = 0; i < keys.Count(); ++i) {
            EXPECT_EQ(keys[i], row.sorted[static_cast<std::size_t>(i)]) << row.name << " at " << i;
            // The tag at each position still holds the key now there, so each pair moved together.
            EXPECT_EQ(static_cast<TSingleList*>(companion[i])->Items(0), keys[i]) << row.name;
        }
    }
    // Only the given range moves.
    TSingleList keys;
    TPersistentObjectList companion;
    for (float k : {9.0f, 3.0f, 2.0f, 1.0f, 0.0f}) {
        keys.Add(k);
        companion.Add(nullptr);
    }
    // Only positions 1 to 3, holding 3, 2 and 1, are sorted, and 9 and 0 stay put; an upper bound
    // of 5, equal to the count, asserts.
    SortByKeyBits(keys, 1, 3, companion);
    EXPECT_EQ(std::vector<float>(keys.List(), keys.List() + 5), (std::vector<float>{9, 1, 2, 3, 0}));
    ExpectAssertion([&] { SortByKeyBits(keys, 0, 5, companion); });
}

TEST(VectorLists, AssignCopiesItemsOfTheSameClass) {
    TAffineVectorList source;
    Fill(source, {{1, 2, 3}, {4, 5, 6}});
    source.SetGrowBy(5);
    TAffineVectorList copy;
    Fill(copy, {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
    // Assign from the same class replaces three items with two, takes exactly two slots and the
    // source's step of 5, and gets its own storage.
    copy.Assign(&source);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Capacity(), 2);
    EXPECT_EQ(copy.GrowBy(), 5);
    EXPECT_TRUE(Vec3Near(copy[1], {4, 5, 6}));
    EXPECT_NE(copy.List(), source.List());

    // Another list class gives the count with zero-filled items.
    TTexPointList tex;
    tex.Add(1, 1);
    tex.Add(2, 2);
    tex.Add(3, 3);
    copy.Assign(&tex);
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_TRUE(Vec3Near(copy[1], {0, 0, 0}));

    // nullptr empties the list and frees its storage; a non-list object raises EConvertError.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Capacity(), 0);
    TPersistentObjectList notAList;
    EXPECT_THROW(copy.Assign(&notAList), EConvertError);

    // The clone is a new object of the same dynamic class holding the same items, owned by the
    // unique_ptr.
    const std::unique_ptr<TPersistentObject> clone = source.CloneObject();
    auto* typed = dynamic_cast<TAffineVectorList*>(clone.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(Vec3Near(typed->Items(0), {1, 2, 3}));
}

TEST(VectorLists, ArchivesRoundTripForEveryClass) {
    // Loads the saved string into a fresh list of the same class; memcmp compares raw bytes, so
    // -0.0f must stay -0.0f, and the capacity must equal the count.
    auto roundTrip = [](const TBaseList& list, TBaseList& into) {
        into.LoadArchiveFromString(list.SaveArchiveToString());
        EXPECT_EQ(into.Count(), list.Count()) << list.ClassName();
        EXPECT_EQ(into.Capacity(), list.Count()) << list.ClassName();
        EXPECT_EQ(into.ItemSize(), list.ItemSize()) << list.ClassName();
        if (list.Count() > 0) {
            EXPECT_EQ(std::memcmp(into.ItemPtr(0), list.ItemPtr(0), static_cast<std::size_t>(list.Count() * list.ItemSize())), 0)
                << list.ClassName();
        }
    };
    TAffineVectorList affine;
    Fill(affine, {{1, 2, 3}, {-0.0f, 5, 6}});
    TVectorList vectors;
    vectors.Add({1, 2, 3, 4});
    TQuaternionList quats;
    quats.Add(QuatFromAxisDeg(AxisY, 30));
    TTexPointList tex;
    tex.Add(0.25f, 0.75f);
    TIntegerList ints;
    ints.AddSeries(-5, 1000, 40);
    TSingleList singles;
    singles.Add(3.5f);
    TByteList bytes;
    bytes.Add(255);
    TAffineVectorList affine2;
    TVectorList vectors2;
    TQuaternionList quats2;
    TTexPointList tex2;
    TIntegerList ints2;
    TSingleList singles2;
    TByteList bytes2;
    roundTrip(affine, affine2);
    roundTrip(vectors, vectors2);
    roundTrip(quats, quats2);
    roundTrip(tex, tex2);
    roundTrip(ints, ints2);
    roundTrip(singles, singles2);
    roundTrip(bytes, bytes2);
    TSingleList empty;
    roundTrip(TSingleList(), empty);

    // Layout: version, count, item size, raw items; vector lists add their own version.
    const std::string data = affine.SaveArchiveToString();
    // 32 bytes: a 6-byte head, two items of 12 bytes and 2 trailing bytes for the vector-list
    // version.
    ASSERT_EQ(data.size(), 6u + 24 + 2);
    EXPECT_EQ(data.substr(0, 6), std::string("\x02\x00\x02\x02\x02\x0C", 6));
    EXPECT_EQ(data.substr(30), std::string("\x02\x00", 2));

    // Registered lists travel inside object lists by class name.
    TPersistentObjectList list;
    // list holds pointers to the stack objects affine and tex, while back owns the objects it
    // creates when loading by class name.
    list.Add(&affine);
    list.Add(&tex);
    TPersistentObjectList back;
    back.LoadArchiveFromString(list.SaveArchiveToString());
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Items(0)->ClassName(), "TAffineVectorList");
    EXPECT_TRUE(Vec3Near(static_cast<TAffineVectorList*>(back.Items(0))->Items(1), {-0.0f, 5, 6}));
    EXPECT_EQ(back.Items(1)->ClassName(), "TTexPointList");
    back.FreeItemsAndClear();
}

TEST(VectorLists, MalformedListArchives) {
    // Builds an archive from the given head bytes followed by rawBytes bytes of 0x01 as item data.
    auto archive = [](std::initializer_list<int> head, std::size_t rawBytes) {
        std::string data;
        for (int b : head) data += static_cast<char>(b);
        return data + std::string(rawBytes, '\x01');
    };
    struct Row {
        const char* name;
        std::string data;
        std::string message;
    };
    // In the six-byte heads the fourth byte holds the count and the sixth the item size, as the
    // negative-count and foreign-size messages show; the short-data row needs 3 × 12 = 36 bytes
    // and supplies 35.
    const Row rows[] = {
        {"list version 1", archive({2, 1}, 0), "TAffineVectorList : unknown archive version 1"},
        {"vector version 2", archive({2, 0, 2, 1, 2, 12}, 12) + archive({2, 2}, 0),
         "TAffineVectorList : unknown archive version 2"},
        {"negative count", archive({2, 0, 2, -1, 2, 12}, 0), "TAffineVectorList : invalid item count -1"},
        {"foreign item size", archive({2, 0, 2, 1, 2, 4}, 4), "TAffineVectorList : item size 4 does not match 12"},
        {"huge count, little data", archive({2, 0, 4, 0xFF, 0xFF, 0xFF, 0x7F, 2, 12}, 100), "Stream read error"},
        {"short data", archive({2, 0, 2, 3, 2, 12}, 35), "Stream read error"},
    };
    for (const Row& row : rows) {
        TAffineVectorList list;
        try {
            list.LoadArchiveFromString(row.data);
            ADD_FAILURE() << row.name << ": no error";
        } catch (const EFilerError& e) {
            EXPECT_EQ(e.Message(), row.message) << row.name;
        }
        EXPECT_LE(list.Count(), list.Capacity());
    }
    // The vector-list version is checked after the items were read: they stay.
    TAffineVectorList list;
    // Its one item is read before the trailing version 2 is rejected, so the list keeps that item
    // after the throw.
    EXPECT_THROW(list.LoadArchiveFromString(rows[1].data), EFilerException);
    EXPECT_EQ(list.Count(), 1);
}
