// The block pool: blocks of every size, kept apart while in use, aligned, and reused once freed;
// runs of 2 MB on their own boundary, given back to the system once all their blocks are free;
// safe to use from several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/BlockPool.h"
#include "platform/Sanitizers.h"
#include "support/ProcessMemory.h"

using namespace vantor;
using namespace vantor::test;

namespace {

struct TBlock {
    unsigned char* data;
    std::size_t bytes;
    unsigned char mark;
};

void Fill(const TBlock& b) { std::memset(b.data, b.mark, b.bytes); }

bool Intact(const TBlock& b) {
    for (std::size_t i = 0; i < b.bytes; ++i)
        if (b.data[i] != b.mark) return false;
    return true;
}

// Sizes on both sides of each 16-byte step and of the largest pooled size; many blocks of each,
// so that runs fill up and new ones are taken.
TEST(BlockPool, BlocksOfEverySizeStayApartAndAligned) {
    std::vector<std::size_t> sizes = {1, 15, 16, 17, 31, 32, 33, 100, 648, 656, 1000, 2047, 2048, 2049, 5000};
    std::vector<TBlock> blocks;
    unsigned char mark = 1;
    for (int round = 0; round < 300; ++round)
        for (std::size_t bytes : sizes) {
            TBlock b{static_cast<unsigned char*>(TBlockPool::Allocate(bytes)), bytes, mark++};
            if (mark == 0) mark = 1;
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(b.data) % 16, 0u) << bytes;
            Fill(b);
            blocks.push_back(b);
        }
    for (const TBlock& b : blocks) ASSERT_TRUE(Intact(b)) << b.bytes;

    // Free every other block and take as many again: the new ones overlap no block still in use.
    std::vector<TBlock> kept, again;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i % 2 == 0) {
            TBlockPool::Release(blocks[i].data, blocks[i].bytes);
        } else {
            kept.push_back(blocks[i]);
        }
    }
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        TBlock b{static_cast<unsigned char*>(TBlockPool::Allocate(blocks[i].bytes)), blocks[i].bytes,
                 static_cast<unsigned char>(blocks[i].mark ^ 0xFF)};
        Fill(b);
        again.push_back(b);
    }
    for (const TBlock& b : kept) ASSERT_TRUE(Intact(b)) << b.bytes;
    for (const TBlock& b : again) ASSERT_TRUE(Intact(b)) << b.bytes;
    for (const TBlock& b : kept) TBlockPool::Release(b.data, b.bytes);
    for (const TBlock& b : again) TBlockPool::Release(b.data, b.bytes);
    TBlockPool::Release(nullptr, 16); // nothing
}

constexpr std::size_t kRun = std::size_t{2} << 20;

std::vector<TBlock> TakeMarked(std::size_t count, std::size_t bytes, unsigned char mark) {
    std::vector<TBlock> blocks;
    for (std::size_t i = 0; i < count; ++i) {
        TBlock b{static_cast<unsigned char*>(TBlockPool::Allocate(bytes)), bytes, mark};
        Fill(b);
        blocks.push_back(b);
    }
    return blocks;
}

// Every other block first, then the rest: runs empty only at the end, from scattered frees.
void ReleaseScattered(const std::vector<TBlock>& blocks) {
    for (std::size_t i = 0; i < blocks.size(); i += 2) TBlockPool::Release(blocks[i].data, blocks[i].bytes);
    for (std::size_t i = 1; i < blocks.size(); i += 2) TBlockPool::Release(blocks[i].data, blocks[i].bytes);
}

TEST(BlockPool, FreedBlocksAreHandedOutAgainBeforeNewMemory) {
    if (kAddressSanitizer) GTEST_SKIP() << "blocks come from operator new under AddressSanitizer";
    constexpr std::size_t kBytes = 208, kCount = 3000;
    const std::vector<TBlock> first = TakeMarked(kCount, kBytes, 1);
    const std::size_t held = TBlockPool::HeldBytes();
    std::set<unsigned char*> freed;
    for (std::size_t i = 0; i < kCount; i += 3) {
        TBlockPool::Release(first[i].data, kBytes);
        freed.insert(first[i].data);
    }
    std::set<unsigned char*> again;
    for (std::size_t i = 0; i < freed.size(); ++i) again.insert(static_cast<unsigned char*>(TBlockPool::Allocate(kBytes)));
    EXPECT_EQ(again, freed);
    EXPECT_EQ(TBlockPool::HeldBytes(), held);
    for (unsigned char* block : again) TBlockPool::Release(block, kBytes);
    for (std::size_t i = 0; i < kCount; ++i)
        if (i % 3 != 0) TBlockPool::Release(first[i].data, kBytes);
}

// Enough blocks of one size for several runs: each run lies on its own 2 MB boundary, a size's
// later runs ask for huge pages, and once the blocks are free the runs and their pages go back,
// all but 32 MB at once and those at Trim.
TEST(BlockPool, RunsLieOnTheirBoundaryAndGoBackToTheSystemOnceFree) {
    if (kAddressSanitizer) GTEST_SKIP() << "blocks come from operator new under AddressSanitizer";
    constexpr std::size_t kBytes = 1008;
    constexpr std::size_t kCount = 24 * kRun / kBytes; // 24 runs' worth, 48 MB
    const std::size_t heldBefore = TBlockPool::HeldBytes();
    const std::size_t residentBefore = ResidentBytes();
    const std::vector<TBlock> blocks = TakeMarked(kCount, kBytes, 0x5A);
    std::set<std::uintptr_t> runs;
    for (const TBlock& b : blocks) {
        const auto at = reinterpret_cast<std::uintptr_t>(b.data);
        runs.insert(at & ~(kRun - 1));
        ASSERT_EQ((at + kBytes - 1) & ~(kRun - 1), at & ~(kRun - 1)) << "a block crosses a 2 MB boundary";
    }
    EXPECT_GE(runs.size(), 24u);
    EXPECT_LE(runs.size(), 25u);
    EXPECT_GE(TBlockPool::HeldBytes() - heldBefore, 24 * kRun);
    if (SystemOffersLargePages()) {
        const TMapping last = MappingOf(blocks.back().data);
        EXPECT_NE(last.vmFlags.find(" hg "), std::string::npos) << last.vmFlags;
    }
    for (const TBlock& b : blocks) ASSERT_TRUE(Intact(b));
    const std::size_t residentFull = ResidentBytes();
    ASSERT_GE(residentFull, residentBefore + 40 * (kRun / 2)) << "the blocks were never touched";

    ReleaseScattered(blocks);
    EXPECT_LE(TBlockPool::HeldBytes(), heldBefore + 16 * kRun);
    TBlockPool::Trim();
    EXPECT_LE(TBlockPool::HeldBytes(), heldBefore);
    EXPECT_LE(ResidentBytes(), residentBefore + 2 * kRun);
}

// Threads take and free blocks of shared sizes at once, and free blocks another thread took:
// no block is handed out twice, and the runs all go back at the end.
TEST(BlockPool, ThreadsShareThePoolWithoutSharingBlocks) {
    constexpr int kThreads = 4;
    constexpr std::size_t kSizes[] = {48, 112, 656};
    const std::size_t heldBefore = TBlockPool::HeldBytes();
    std::vector<std::vector<TBlock>> kept(kThreads);
    std::vector<int> damaged(kThreads, 0);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t, &kept, &damaged, &kSizes] {
                const auto mark = static_cast<unsigned char>(t + 1);
                std::vector<TBlock> live;
                for (int round = 0; round < 5000; ++round) {
                    for (std::size_t bytes : kSizes) {
                        std::vector<TBlock> taken = TakeMarked(4, bytes, mark);
                        live.insert(live.end(), taken.begin(), taken.end());
                    }
                    // Free a third of what is live, from the middle, checking each block first.
                    const std::size_t from = live.size() / 3, to = 2 * live.size() / 3;
                    for (std::size_t i = from; i < to; ++i) {
                        if (!Intact(live[i])) ++damaged[std::size_t(t)];
                        TBlockPool::Release(live[i].data, live[i].bytes);
                    }
                    live.erase(live.begin() + std::ptrdiff_t(from), live.begin() + std::ptrdiff_t(to));
                }
                kept[std::size_t(t)] = std::move(live);
            });
        for (std::thread& thread : threads) thread.join();
    }
    // Each thread's blocks are freed by another.
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t, &kept, &damaged] {
                for (const TBlock& b : kept[std::size_t((t + 1) % kThreads)]) {
                    if (!Intact(b)) ++damaged[std::size_t(t)];
                    TBlockPool::Release(b.data, b.bytes);
                }
            });
        for (std::thread& thread : threads) thread.join();
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(damaged[std::size_t(t)], 0) << "thread " << t;
    TBlockPool::Trim();
    EXPECT_LE(TBlockPool::HeldBytes(), heldBefore);
}

} // namespace
