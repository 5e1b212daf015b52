// The heap asks for large pages where the system has them: the mapping that holds a block taken
// after the call carries the request, and blocks of several megabytes come from the heap rather
// than from mappings of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/HeapPages.h"
#include "platform/Sanitizers.h"
#include "support/ProcessMemory.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// The request changes malloc's settings for the rest of the process: it is made in a child process
// of its own, which reports what it found on stderr and in its exit code.
void RequestLargePagesAndCheckTheHeap() {
    const bool asked = PreferLargeHeapPages(std::size_t(16) << 20);
    if (kAddressSanitizer || !SystemOffersLargePages()) {
        if (asked) std::fprintf(stderr, "asked for large pages where there are none\n");
        std::exit(asked ? 1 : 0);
    }
    if (!asked) {
        std::fprintf(stderr, "the heap did not ask for large pages\n");
        std::exit(1);
    }
    // Smaller than the step: served from the heap, inside the part the request covers.
    for (std::size_t bytes : {std::size_t(64), std::size_t(1) << 20, std::size_t(8) << 20}) {
        void* volatile block = std::malloc(bytes);
        const TMapping mapping = block == nullptr ? TMapping{} : MappingOf(block);
        if (mapping.name != "[heap]" || mapping.vmFlags.find(" hg ") == std::string::npos) {
            std::fprintf(stderr, "%zu bytes lie in \"%s\" with flags%s\n", bytes, mapping.name.c_str(),
                         mapping.vmFlags.c_str());
            std::exit(1);
        }
        std::free(block);
    }
    std::exit(0);
}

} // namespace

TEST(HeapPages, BlocksTakenAfterwardsLieInAHeapThatAsksForLargePages) {
    EXPECT_EXIT(RequestLargePagesAndCheckTheHeap(), testing::ExitedWithCode(0), "^$");
}
