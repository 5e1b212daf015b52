#pragma once
// Large blocks that containers give up, kept for the next container that needs about as much:
// a large list or scene built again after the old one was freed then writes to memory the process
// already has, not to fresh pages that the system must clear first.
//
// Blocks of a megabyte or more are kept, up to 32 MB in all (the oldest goes first); a request
// of a megabyte or more takes a kept block of at least that size and at most twice as large.
// Smaller blocks go straight to malloc and free. Kept blocks serve a burst of work (a scene freed
// and built again): Trim gives them all back, and the application's message loop calls it each
// time it runs out of messages to handle. Builds with AddressSanitizer keep nothing, so that it
// still sees every use of storage after it was given up. Thread-safe.
//
//   void* data = TKeptStorage::Take(bytes);   // as malloc: nullptr when out of memory
//   TKeptStorage::Give(data);                 // as free
//   TKeptStorage::Trim();                     // nothing is kept any more
//
// TKeptAllocator<T> offers the same to standard containers.

#include <cstddef>
#include <new>

namespace vantor {

class TKeptStorage {
public:
    static void* Take(std::size_t bytes);
    static void Give(void* block) noexcept;
    static void Trim() noexcept;
    // What is kept now.
    static std::size_t KeptBytes() noexcept;
};

template <class T>
struct TKeptAllocator {
    using value_type = T;

    TKeptAllocator() = default;
    template <class U>
    TKeptAllocator(const TKeptAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        void* block = TKeptStorage::Take(n * sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { TKeptStorage::Give(block); }

    template <class U>
    bool operator==(const TKeptAllocator<U>&) const noexcept { return true; }
};

} // namespace vantor
