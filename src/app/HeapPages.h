#pragma once
// Large pages for the heap of a program that builds much at start-up.
//
// A program that loads a GL driver, creates contexts and builds its scenes touches tens of
// megabytes of fresh heap before its first frame, and the system clears and maps each 4 KB page
// on its first touch. PreferLargeHeapPages asks for the heap to be mapped in 2 MB pages
// (transparent huge pages, where the system offers them to areas that ask): the heap grows in
// steps of `reserve` bytes, blocks smaller than that come from the heap rather than from mappings
// of their own, and what is freed at its top is kept for the next request instead of being given
// back and mapped again. Growth beyond the first step uses the system's ordinary pages.
//
// Call it once, early in main, before the program allocates much. It answers whether the heap now
// asks for large pages; it does nothing and answers false under AddressSanitizer (which brings
// its own allocator) and where the system has no such pages.

#include <cstddef>

namespace vantor {

bool PreferLargeHeapPages(std::size_t reserve = std::size_t(64) << 20);

} // namespace vantor
