#pragma once
// Memory for objects that programs make and free by the hundred thousand (scene objects): blocks
// cut from runs of 2 MB, one size per run in steps of 16 bytes. A freed block is handed out again
// for the next object of its size before fresh memory is touched, so the objects of one build lie
// side by side. A run whose blocks are all free is kept for the next objects, up to 32 MB of such
// runs in all, and goes back to the system beyond that or at Trim (the application's message loop
// calls it each time it runs out of messages to handle). A size's first run uses ordinary pages;
// its later runs are offered huge pages. Blocks above 2 KB, and every block in builds with
// AddressSanitizer (so that it still sees each object's use after free), come from operator new.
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
    // Gives every run with no block in use back to the system.
    static void Trim() noexcept;
    // The memory the pool has from the system, in use or not.
    static std::size_t HeldBytes();
};

} // namespace vantor
