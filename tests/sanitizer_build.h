// Whether the test binary runs under AddressSanitizer (gcc or clang). The
// largest hostile inputs take minutes and several gigabytes there, so those
// few cases run in the normal build only.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QUARVEL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARVEL_UNDER_ASAN 1
#endif
#endif

namespace quarvel {

#ifdef QUARVEL_UNDER_ASAN
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

}  // namespace quarvel
