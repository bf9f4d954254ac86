#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ox::impl {

template <class Class>
using oxPlainMember = void (*)(Class*);

// The function a call of the virtual member on object reaches now, as a plain
// function of the object. A thread that must run a derived override takes it
// on the owner's thread: once the owner may delete the object, the base
// destructor rewrites the virtual table pointer before it joins, and a late
// virtual call would reach the base version.
//
// Itanium C++ ABI, as g++ and clang use it on Linux: a pointer to a virtual
// member function holds the byte offset of its slot in the virtual table
// (plus 1 on x86, where the low bit of the offset marks it virtual; on ARM the
// mark is the low bit of the adjustment), and the table's address is the
// first word of the object. The slot holds the final overrider, or a thunk
// that adjusts the object pointer to it. member must be virtual.
template <class Class>
oxPlainMember<Class> finalOverrider(const Class* object, void (Class::*member)())
{
    struct MemberFunctionPointer {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    };
    static_assert(sizeof(member) == sizeof(MemberFunctionPointer));
    static_assert(sizeof(oxPlainMember<Class>) == sizeof(void*));
    MemberFunctionPointer bits;
    std::memcpy(&bits, &member, sizeof bits);
#if defined(__arm__) || defined(__aarch64__)
    const std::uintptr_t slotOffset = bits.pointer;
    const std::ptrdiff_t adjustment = bits.adjustment >> 1;
#else
    const std::uintptr_t slotOffset = bits.pointer - 1;
    const std::ptrdiff_t adjustment = bits.adjustment;
#endif
    const char* base = reinterpret_cast<const char*>(object) + adjustment;
    const char* table = nullptr;
    std::memcpy(&table, base, sizeof table);
    oxPlainMember<Class> function = nullptr;
    std::memcpy(&function, table + slotOffset, sizeof function);
    return function;
}

} // namespace ox::impl
