#pragma once
// Memory for objects that programs make and free by the hundred thousand (scene objects): blocks
// cut from large runs, one free list per size in steps of 16 bytes. A freed block is kept for the
// next object of its size, so building a large scene again after freeing one writes to memory the
// process already has instead of asking the system for fresh pages, and the objects of one build
// lie side by side. Runs grow from 64 KB to 2 MB per size; the 2 MB ones are offered huge pages.
// Blocks above 2 KB, and every block in builds with AddressSanitizer (so that it still sees each
// object's use after free), come from operator new.
//
//   struct TThing {
//       static void* operator new(std::size_t n) { return TBlockPool::Allocate(n); }
//       static void operator delete(void* p, std::size_t n) noexcept { TBlockPool::Release(p, n); }
//   };
//
// Release must be given the size Allocate was asked for (a sized operator delete of a class with
// a virtual destructor is). Thread-safe.

#include <cstddef>

namespace vantor {

class TBlockPool {
public:
    static void* Allocate(std::size_t bytes);
    static void Release(void* block, std::size_t bytes) noexcept;
};

} // namespace vantor
