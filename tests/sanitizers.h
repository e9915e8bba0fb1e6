// VXTRACT_TEST_SANITIZED in a build under AddressSanitizer or
// ThreadSanitizer, whose runtimes bring their own allocator and reserve
// terabytes of address space.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VXTRACT_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VXTRACT_TEST_SANITIZED 1
#endif
