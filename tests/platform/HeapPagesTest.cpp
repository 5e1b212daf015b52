// The heap asks for large pages where the system has them: the mapping that holds a block taken
// after the call carries the request, and blocks of several megabytes come from the heap rather
// than from mappings of their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/HeapPages.h"
#include "platform/Sanitizers.h"

using namespace vantor;

namespace {

struct TMapping {
    std::string name;     // "[heap]", a file, or empty
    std::string vmFlags;  // the kernel's two-letter flags, space-separated
};

// The mapping of this process that holds the address, from /proc/self/smaps.
TMapping MappingOf(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    TMapping found;
    while (std::getline(smaps, line)) {
        unsigned long from = 0, to = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (fields >> std::hex >> from >> dash >> to && dash == '-') {
            if (inside) break;
            inside = from <= at && at < to;
            if (inside) {
                std::string perms, offset, device, inode;
                fields >> perms >> offset >> device >> inode;
                std::getline(fields >> std::ws, found.name);
            }
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            found.vmFlags = line.substr(8) + " ";
        }
    }
    return found;
}

bool SystemOffersLargePages() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    return std::getline(setting, line) && line.find("[never]") == std::string::npos;
}

} // namespace

TEST(HeapPages, BlocksTakenAfterwardsLieInAHeapThatAsksForLargePages) {
    const bool asked = PreferLargeHeapPages(std::size_t(16) << 20);
    if (kAddressSanitizer || !SystemOffersLargePages()) {
        EXPECT_FALSE(asked);
        return;
    }
    ASSERT_TRUE(asked);
    // Smaller than the step: served from the heap, inside the part the request covers.
    for (std::size_t bytes : {std::size_t(64), std::size_t(1) << 20, std::size_t(8) << 20}) {
        void* volatile block = std::malloc(bytes);
        ASSERT_NE(block, nullptr);
        const TMapping mapping = MappingOf(block);
        EXPECT_EQ(mapping.name, "[heap]") << bytes << " bytes";
        EXPECT_NE(mapping.vmFlags.find(" hg "), std::string::npos) << bytes << " bytes: " << mapping.vmFlags;
        std::free(block);
    }
}
