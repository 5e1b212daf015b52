#pragma once
// What the system says about this process's memory: the mapping that holds an address (from
// /proc/self/smaps), the resident total, and whether the system offers huge pages to areas that
// ask for them.

#include <cstddef>
#include <string>

namespace vantor::test {

struct TMapping {
    std::string name;    // "[heap]", a file, or empty
    std::string vmFlags; // the kernel's two-letter flags, each followed by a space
    bool found = false;
};

TMapping MappingOf(const void* address);
std::size_t ResidentBytes();
bool SystemOffersLargePages();

} // namespace vantor::test
