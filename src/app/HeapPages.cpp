#include "app/HeapPages.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <malloc.h>
#include <sys/mman.h>

#include "platform/Sanitizers.h"

namespace vantor {

namespace {

// The bounds of the heap's mapping, from the process's own map; false when it has none.
bool HeapBounds(std::uintptr_t& start, std::uintptr_t& end) {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) return false;
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps) != nullptr) {
        if (std::strstr(line, "[heap]") == nullptr) continue;
        unsigned long from = 0, to = 0;
        found = std::sscanf(line, "%lx-%lx", &from, &to) == 2 && from < to;
        start = from;
        end = to;
    }
    std::fclose(maps);
    return found;
}

// Whether the system gives large pages to areas that ask for them.
bool SystemOffersLargePages() {
    std::FILE* setting = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (setting == nullptr) return false;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, setting) != nullptr;
    std::fclose(setting);
    return read && std::strstr(line, "[never]") == nullptr;
}

} // namespace

bool PreferLargeHeapPages(std::size_t reserve) {
    if (kAddressSanitizer || !SystemOffersLargePages()) return false;
    const std::size_t kLargePage = std::size_t(2) << 20;
    if (reserve < kLargePage) reserve = kLargePage;
    if (reserve > std::size_t(INT_MAX) / 2) reserve = std::size_t(INT_MAX) / 2;
    const int step = static_cast<int>(reserve);
    if (mallopt(M_MMAP_THRESHOLD, step) == 0 || mallopt(M_TRIM_THRESHOLD, 2 * step) == 0) return false;

    // One block of nearly the whole step, taken and given back, makes the heap grow by that much
    // now, so that the advice below covers the memory the next allocations will touch; what is
    // given back stays at the top of the heap (under the trim threshold).
    // (Through a volatile pointer: the compiler may drop an allocation nobody looks at.)
    void* volatile block = std::malloc(reserve - kLargePage / 2);
    std::free(block);

    std::uintptr_t start = 0, end = 0;
    if (!HeapBounds(start, end)) return false;
    return madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) == 0;
}

} // namespace vantor
