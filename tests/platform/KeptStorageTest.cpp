// Large storage given up by one container and taken by the next: containers alive at the same
// time never share a block, and each keeps its own items.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/KeptStorage.h"
#include "platform/SlotList.h"

using namespace vantor;

namespace {

struct TItem {
    std::uint32_t slot = 0;
    int id = 0;
};
struct TItemSlot {
    static std::uint32_t& Of(TItem* item) { return item->slot; }
};
using TList = TSlotList<TItem, TItemSlot>;

// Enough items that the list's storage passes the size kept for reuse several times over.
constexpr int kItems = 600000;

void Fill(TList& list, std::vector<TItem>& items, int first) {
    items.resize(kItems);
    for (int i = 0; i < kItems; ++i) {
        items[i].id = first + i;
        list.Append(&items[i]);
    }
}

TEST(KeptStorage, LargeSlotListsBuiltAfterOthersWereFreedKeepTheirOwnItems) {
    for (int round = 0; round < 3; ++round) {
        std::vector<TItem> a_items, b_items;
        auto a = std::make_unique<TList>();
        auto b = std::make_unique<TList>();
        // Grown side by side: each growth gives up a block the other may take next.
        a_items.resize(kItems);
        b_items.resize(kItems);
        for (int i = 0; i < kItems; ++i) {
            a_items[i].id = i;
            b_items[i].id = -i - 1;
            a->Append(&a_items[i]);
            b->Append(&b_items[i]);
        }
        // Every other item of a taken out and squeezed: a's storage is rewritten in place.
        for (int i = 0; i < kItems; i += 2) a->Remove(&a_items[i]);
        ASSERT_EQ(a->Count(), std::size_t(kItems / 2));
        for (int i = 0; i < kItems / 2; i += 997) EXPECT_EQ(a->At(std::size_t(i))->id, 2 * i + 1);
        ASSERT_EQ(b->Count(), std::size_t(kItems));
        for (int i = 0; i < kItems; i += 997) {
            EXPECT_EQ(b->At(std::size_t(i))->id, -i - 1);
            EXPECT_EQ(b->IndexOf(&b_items[i]), std::size_t(i));
        }
        // A third list made while b lives, after a was freed, takes a's storage, not b's.
        a.reset();
        TList c;
        std::vector<TItem> c_items;
        Fill(c, c_items, 1000000);
        for (int i = 0; i < kItems; i += 997) {
            EXPECT_EQ(c.At(std::size_t(i))->id, 1000000 + i);
            EXPECT_EQ(b->At(std::size_t(i))->id, -i - 1);
        }
    }
}

TEST(KeptStorage, BlocksOfEverySizeAreUsableAndFreeable) {
    for (std::size_t bytes : {std::size_t{1}, std::size_t{4096}, std::size_t{1} << 20, (std::size_t{3} << 20) + 5}) {
        auto* first = static_cast<unsigned char*>(TKeptStorage::Take(bytes));
        ASSERT_NE(first, nullptr);
        first[0] = 1;
        first[bytes - 1] = 2;
        TKeptStorage::Give(first);
        auto* second = static_cast<unsigned char*>(TKeptStorage::Take(bytes));
        auto* third = static_cast<unsigned char*>(TKeptStorage::Take(bytes));
        ASSERT_NE(second, nullptr);
        ASSERT_NE(third, nullptr);
        EXPECT_NE(second, third);
        second[bytes - 1] = 3;
        third[bytes - 1] = 4;
        EXPECT_EQ(second[bytes - 1], 3);
        TKeptStorage::Give(second);
        TKeptStorage::Give(third);
    }
    TKeptStorage::Give(nullptr);
}

} // namespace
