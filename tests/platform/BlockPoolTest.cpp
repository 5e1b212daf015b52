// The block pool: blocks of every size, kept apart while in use, aligned, and reused once freed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/BlockPool.h"

using namespace vantor;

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

} // namespace
