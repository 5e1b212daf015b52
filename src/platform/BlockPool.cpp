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
constexpr std::size_t kFirstRun = std::size_t{64} << 10;
constexpr std::size_t kHugeRun = std::size_t{2} << 20;

struct TFreeBlock {
    TFreeBlock* next;
};

struct TSize {
    TFreeBlock* free = nullptr;
    char* next = nullptr; // the unused rest of the latest run
    char* end = nullptr;
    std::size_t run = kFirstRun;
};

// A run of 2 MB on a 2 MB boundary, so that the system can back it with one huge page.
char* HugeRun() {
    void* mapped = mmap(nullptr, 2 * kHugeRun, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugeRun - 1) / kHugeRun * kHugeRun;
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t tail = aligned + kHugeRun, end = start + 2 * kHugeRun;
    if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), kHugeRun, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<char*>(aligned);
}

class TPool {
public:
    void* Allocate(std::size_t bytes) {
        const std::size_t rounded = (bytes + kStep - 1) / kStep * kStep;
        TSize& size = sizes_[rounded / kStep - 1];
        std::lock_guard<std::mutex> hold(lock_);
        if (TFreeBlock* block = size.free) {
            size.free = block->next;
            return block;
        }
        if (size.end - size.next < static_cast<std::ptrdiff_t>(rounded)) {
            // The runs are never given back: their blocks go round the free list instead.
            size.next = size.run == kHugeRun ? HugeRun() : static_cast<char*>(::operator new(size.run));
            size.end = size.next + size.run;
            if (size.run < kHugeRun) size.run *= 2;
        }
        void* block = size.next;
        size.next += rounded;
        return block;
    }

    void Release(void* block, std::size_t bytes) noexcept {
        TSize& size = sizes_[(bytes + kStep - 1) / kStep - 1];
        std::lock_guard<std::mutex> hold(lock_);
        auto* freed = static_cast<TFreeBlock*>(block);
        freed->next = size.free;
        size.free = freed;
    }

private:
    std::mutex lock_;
    std::array<TSize, kLargest / kStep> sizes_;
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
    Pool().Release(block, bytes);
}

} // namespace vantor
