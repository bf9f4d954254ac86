#pragma once

#include "platform/wm4/Wm4FoundationApi.h"
#include <cstddef>

namespace Wm4 {

// Byte-order helpers for file I/O. Files are little-endian; so is every
// platform this builds on, so the copies are plain but keep the call sites
// honest about the element size.
class WM4_FOUNDATION_API System {
public:
    // Nothing to set up on this platform; kept so library start-up reads the same everywhere.
    static void Initialize() {}
    static void Terminate() {}

    static size_t Read2le(const char* source, int quantity, void* target);
    static size_t Read4le(const char* source, int quantity, void* target);
    static size_t Read8le(const char* source, int quantity, void* target);
    static size_t Write2le(char* target, int quantity, const void* source);
    static size_t Write4le(char* target, int quantity, const void* source);
    static size_t Write8le(char* target, int quantity, const void* source);

    // Reverses the byte order of one item of `size` bytes, or of each of
    // `quantity` consecutive items, in place. Any size works; sizes below 2,
    // empty runs and null pointers change nothing.
    static void SwapBytes(int size, void* value);
    static void SwapBytes(int size, int quantity, void* values);

    // Copies min(sourceSize, targetSize) bytes; answers the target.
    static void* Memcpy(void* target, size_t targetSize, const void* source, size_t sourceSize);
};

} // namespace Wm4
