#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the system library. Classes carry it whole, so their
// vtables, type information and static members are shared across libraries
// (exceptions, dynamic_cast). Templates defined in headers need no mark.
#define OX_SYSTEM_API __attribute__((visibility("default")))

// Defined when this translation unit is built under AddressSanitizer or
// ThreadSanitizer. GCC announces them with __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__; clang only answers __has_feature, so a test of the GCC
// macros alone keeps the pools and spare chunks on under a clang sanitizer
// build, where they hide uses after free.
#if defined(__SANITIZE_ADDRESS__)
#define OX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OX_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define OX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OX_THREAD_SANITIZER 1
#endif
#endif
