#pragma once
// Runs a read in a child process whose address space is limited to 256 MiB, so that a reader
// that believed a hostile count or length (gigabytes) would fail to allocate instead of passing.
// AddressSanitizer reserves far more address space than that for itself: in a sanitizer build the
// child runs without the limit, and only the refusal is checked.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <functional>
#include <new>

#include "platform/Sanitizers.h"

namespace vantor::test {

inline constexpr rlim_t kHostileReadAddressSpace = rlim_t(256) << 20;

// In the child: limits the address space, reads, and exits with 0 when the read raised E, 1 when
// it returned, 2 when an allocation failed (the claim was believed), 3 for any other error.
template <class E>
[[noreturn]] void ReadUnderAddressSpaceLimit(const std::function<void()>& read) {
    if (!kAddressSanitizer) {
        const rlimit limit{kHostileReadAddressSpace, kHostileReadAddressSpace};
        if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(4);
    }
    int code = 1;
    try {
        read();
    } catch (const E&) {
        code = 0;
    } catch (const std::bad_alloc&) {
        code = 2;
    } catch (...) {
        code = 3;
    }
    std::_Exit(code);
}

// The read must end with an exception of kind E, in a child process under the limit.
template <class E>
void ExpectRefusedWithinAddressSpace(const std::function<void()>& read) {
    EXPECT_EXIT(ReadUnderAddressSpaceLimit<E>(read), ::testing::ExitedWithCode(0), "");
}

} // namespace vantor::test
