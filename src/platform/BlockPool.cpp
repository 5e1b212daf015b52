#include "platform/BlockPool.h"

#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <new>

#include "platform/Sanitizers.h"

namespace vantor {

namespace {

constexpr bool kPooled = !kAddressSanitizer;

constexpr std::size_t kStep = 16;
constexpr std::size_t kLargest = 2048;
constexpr std::size_t kRunBytes = std::size_t{2} << 20;
// Empty runs kept for the next blocks (of any size) until Trim; beyond these they go back at once.
constexpr int kMostEmpty = 16;

struct TFreeBlock {
    TFreeBlock* next;
};

// The head of a run; its blocks follow. A block finds its run by rounding its address down to
// the run size.
struct alignas(kStep) TRun {
    TRun* prev = nullptr; // among the runs of its size that have room
    TRun* next = nullptr;
    TFreeBlock* free = nullptr; // blocks given back
    char* fresh = nullptr;      // the part never handed out yet
    std::size_t live = 0;       // blocks in use
    std::size_t index = 0;      // of its size
};

static_assert(sizeof(TRun) % kStep == 0);

TRun* RunOf(const void* block) {
    return reinterpret_cast<TRun*>(reinterpret_cast<std::uintptr_t>(block) & ~(kRunBytes - 1));
}

char* EndOf(TRun* run) { return reinterpret_cast<char*>(run) + kRunBytes; }

// A run on a run-size boundary. Runs after a size's first are offered huge pages: the first
// stays in ordinary pages, so that a program with a few objects of a size keeps a few pages.
TRun* MapRun(std::size_t index, bool huge) {
    void* mapped = mmap(nullptr, 2 * kRunBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kRunBytes - 1) & ~(kRunBytes - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t tail = aligned + kRunBytes, end = start + 2 * kRunBytes;
    if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    madvise(reinterpret_cast<void*>(aligned), kRunBytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
    (void)huge;
#endif
    auto* run = new (reinterpret_cast<void*>(aligned)) TRun;
    run->fresh = reinterpret_cast<char*>(run + 1);
    run->index = index;
    return run;
}

struct TSize {
    TRun* room = nullptr; // runs with a free or fresh block, most recently freed into first
    std::size_t runs = 0;
};

class TPool {
public:
    void* Allocate(std::size_t bytes) {
        const std::size_t index = (bytes + kStep - 1) / kStep - 1;
        const std::size_t rounded = (index + 1) * kStep;
        TSize& size = sizes_[index];
        std::lock_guard<std::mutex> hold(lock_);
        TRun* run = size.room;
        if (run == nullptr) {
            run = MapRun(index, size.runs > 0);
            ++size.runs;
            ++empty_;
            held_ += kRunBytes;
            Link(size, run);
        }
        void* block;
        if (TFreeBlock* freed = run->free) {
            run->free = freed->next;
            block = freed;
        } else {
            block = run->fresh;
            run->fresh += rounded;
        }
        if (run->live++ == 0) --empty_;
        if (run->free == nullptr && EndOf(run) - run->fresh < static_cast<std::ptrdiff_t>(rounded)) Unlink(size, run);
        return block;
    }

    void Release(void* block) noexcept {
        TRun* run = RunOf(block);
        TSize& size = sizes_[run->index];
        const std::size_t rounded = (run->index + 1) * kStep;
        std::lock_guard<std::mutex> hold(lock_);
        const bool full = run->free == nullptr && EndOf(run) - run->fresh < static_cast<std::ptrdiff_t>(rounded);
        auto* freed = static_cast<TFreeBlock*>(block);
        freed->next = run->free;
        run->free = freed;
        if (full) Link(size, run);
        if (--run->live != 0) return;
        if (empty_ < kMostEmpty) {
            // Kept, and handed out from its start again: its pages are already there.
            run->free = nullptr;
            run->fresh = reinterpret_cast<char*>(run + 1);
            ++empty_;
            return;
        }
        GiveBack(size, run);
    }

    void Trim() noexcept {
        std::lock_guard<std::mutex> hold(lock_);
        for (TSize& size : sizes_)
            for (TRun* run = size.room; run != nullptr && empty_ > 0;) {
                TRun* next = run->next;
                if (run->live == 0) {
                    GiveBack(size, run);
                    --empty_;
                }
                run = next;
            }
    }

    std::size_t Held() {
        std::lock_guard<std::mutex> hold(lock_);
        return held_;
    }

private:
    void GiveBack(TSize& size, TRun* run) noexcept {
        Unlink(size, run);
        --size.runs;
        held_ -= kRunBytes;
        munmap(run, kRunBytes);
    }

    // Puts a run first among those of its size with room.
    static void Link(TSize& size, TRun* run) {
        run->prev = nullptr;
        run->next = size.room;
        if (size.room != nullptr) size.room->prev = run;
        size.room = run;
    }

    static void Unlink(TSize& size, TRun* run) {
        (run->prev != nullptr ? run->prev->next : size.room) = run->next;
        if (run->next != nullptr) run->next->prev = run->prev;
        run->prev = run->next = nullptr;
    }

    std::mutex lock_;
    std::array<TSize, kLargest / kStep> sizes_;
    int empty_ = 0; // runs with no block in use
    std::size_t held_ = 0;
};

// Made once and never freed: objects may still be freed while static objects are destroyed.
TPool& Pool() {
    static TPool* pool = new TPool;
    return *pool;
}

} // namespace

void* TBlockPool::Allocate(std::size_t bytes) {
    if (!kPooled || bytes == 0 || bytes > kLargest) return ::operator new(bytes);
    return Pool().Allocate(bytes);
}

void TBlockPool::Release(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (!kPooled || bytes == 0 || bytes > kLargest) return ::operator delete(block);
    Pool().Release(block);
}

void TBlockPool::Trim() noexcept {
    if (kPooled) Pool().Trim();
}

std::size_t TBlockPool::HeldBytes() { return kPooled ? Pool().Held() : 0; }

} // namespace vantor
