/*
 * Keeps freed blocks of 1 MB to 32 MB in one process-wide list behind a mutex, oldest first. Take
 * hands out the smallest kept block that fits the request within a factor of two, and otherwise
 * calls malloc. Give measures a block with malloc_usable_size and either keeps it or frees it.
 * Trim frees everything kept.
 */
#include "platform/KeptStorage.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include <malloc.h>

#include "platform/Sanitizers.h"

namespace vantor {

namespace {

// With AddressSanitizer, Take never searches, and Give sees zero bytes and frees at once.
constexpr bool kKeep = !kAddressSanitizer;
constexpr std::size_t kLeast = std::size_t{1} << 20;
constexpr std::size_t kMost = std::size_t{32} << 20;

class TKept {
public:
    void* Take(std::size_t bytes) {
        if (kKeep && bytes >= kLeast) {
            std::lock_guard<std::mutex> hold(lock_);
            auto best = blocks_.end();
            // The best fit must be within a factor of two: for a 3 MB request, a kept 4 MB block
            // qualifies (2 <= 3) but an 8 MB one does not (4 > 3).
            for (auto it = blocks_.begin(); it != blocks_.end(); ++it)
                if (it->bytes >= bytes && it->bytes / 2 <= bytes && (best == blocks_.end() || it->bytes < best->bytes))
                    best = it;
            if (best != blocks_.end()) {
                void* block = best->block;
                total_ -= best->bytes;
                blocks_.erase(best);
                return block;
            }
        }
        return std::malloc(bytes);
    }

    void Give(void* block) noexcept {
        if (block == nullptr) return;
        // The usable size can exceed what Take was asked for, so a kept block may later serve a
        // somewhat larger request.
        const std::size_t bytes = kKeep ? malloc_usable_size(block) : 0;
        if (bytes < kLeast || bytes > kMost) return std::free(block);
        std::lock_guard<std::mutex> hold(lock_);
        try {
            blocks_.push_back({block, bytes});
        } catch (const std::bad_alloc&) {
            return std::free(block);
        }
        total_ += bytes;
        // The newest block sits at the back and is at most kMost, so eviction from the front never
        // frees it.
        while (total_ > kMost) {
            total_ -= blocks_.front().bytes;
            std::free(blocks_.front().block);
            blocks_.erase(blocks_.begin());
        }
    }

    void Trim() noexcept {
        std::lock_guard<std::mutex> hold(lock_);
        for (const TBlock& kept : blocks_) std::free(kept.block);
        blocks_.clear();
        total_ = 0;
    }

    std::size_t Total() noexcept {
        std::lock_guard<std::mutex> hold(lock_);
        return total_;
    }

private:
    struct TBlock {
        void* block;
        std::size_t bytes;
    };
    std::mutex lock_;
    std::vector<TBlock> blocks_; // oldest first
    std::size_t total_ = 0;
};

// Made once and never freed: containers may still be freed while static objects are destroyed.
TKept& Kept() {
    static TKept* kept = new TKept;
    return *kept;
}

} // namespace

void* TKeptStorage::Take(std::size_t bytes) { return Kept().Take(bytes); }

void TKeptStorage::Give(void* block) noexcept { Kept().Give(block); }

void TKeptStorage::Trim() noexcept { Kept().Trim(); }

std::size_t TKeptStorage::KeptBytes() noexcept { return Kept().Total(); }

} // namespace vantor
