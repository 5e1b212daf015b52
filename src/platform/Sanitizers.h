#pragma once
// Whether this build runs under AddressSanitizer: code that keeps freed memory for reuse, or
// limits the address space, steps aside so that the sanitizer sees every allocation.

namespace vantor {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

} // namespace vantor
