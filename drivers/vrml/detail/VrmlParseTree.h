#pragma once

#include "drivers/vrml/detail/VrmlNodeItems.h"
#include "drivers/vrml/detail/VrmlNumberArray.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ox::vrml {

// Elements of the parse tree. The grammar keeps each intermediate value in
// the loader's element table and passes handles; containers own what was
// moved into them.
struct tParseElement {
    static constexpr uint32_t kNumericArray = 0x40000000;
    static constexpr uint32_t kStringArray = 0x40000001;
    static constexpr uint32_t kBool = 0x40000002;
    static constexpr uint32_t kNodeArray = 0x40000004;
    static constexpr uint32_t kNodeBody = 0x10000000;
    static constexpr uint32_t kNode = 0x20000000;
    // Tests on kinds: a node has this bit, a field value the other.
    static constexpr uint32_t kNodeBit = 0x20000000;
    static constexpr uint32_t kFieldValueBit = 0x40000000;

    explicit tParseElement(uint32_t elementKind) : kind(elementKind) {}
    virtual ~tParseElement() = default;
    tParseElement(const tParseElement&) = delete;
    tParseElement& operator=(const tParseElement&) = delete;

    bool isNode() const { return (kind & kNodeBit) != 0; }
    bool isFieldValue() const { return (kind & kFieldValueBit) != 0; }

    uint32_t kind;
};

struct tNodeBodyElement : tParseElement {
    using tParseElement::tParseElement;
    std::string name;
};

// Integer mode while every number was an integer; the first real number
// turns the integers into floats for good. Integers stay 32-bit until one
// does not fit, which turns the list into 64-bit integers.
struct tNumericArrayElement : tNodeBodyElement {
    tNumericArrayElement() : tNodeBodyElement(kNumericArray) {}
    void appendInteger(int64_t value);
    void appendReal(float value);
    size_t size() const { return isInteger ? (isWide ? wideIntegers.size() : integers.size()) : floats.size(); }
    // Entry i as a float, whatever the mode.
    float asFloat(size_t i) const
    {
        return isInteger ? (isWide ? float(wideIntegers[i]) : float(integers[i])) : floats[i];
    }
    // The integers, empty in float mode.
    VrmlIntegerList integerList() const
    {
        if (!isInteger)
            return {};
        return isWide ? VrmlIntegerList(std::span<const int64_t>(wideIntegers))
                      : VrmlIntegerList(std::span<const int32_t>(integers));
    }

    VrmlNumberArray<float> floats;
    VrmlNumberArray<int32_t> integers;
    VrmlNumberArray<int64_t> wideIntegers;
    bool isInteger = true;
    bool isWide = false;
};

struct tStringArrayElement : tNodeBodyElement {
    tStringArrayElement() : tNodeBodyElement(kStringArray) {}
    std::vector<std::string> texts;
};

struct tBoolElement : tNodeBodyElement {
    explicit tBoolElement(bool v) : tNodeBodyElement(kBool), value(v) {}
    bool value;
};

struct tNode;

struct tNodeArray : tNodeBodyElement {
    tNodeArray() : tNodeBodyElement(kNodeArray) {}
    std::vector<std::unique_ptr<tNode>> nodes;
};

struct tNodeBody : tParseElement {
    tNodeBody() : tParseElement(kNodeBody) {}
    std::vector<std::unique_ptr<tNodeBodyElement>> elements;
};

struct tNode : tParseElement {
    explicit tNode(std::unique_ptr<tNodeItem> nodeItem) : tParseElement(kNode), item(std::move(nodeItem)) {}
    std::unique_ptr<tNodeItem> item;
};

} // namespace ox::vrml
