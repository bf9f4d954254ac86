/*
 * Looks up the handler registered for a field value's name, and gives those handlers shared
 * readers that test a value's kind before casting it. A reader answers a mismatch with null, false
 * or an empty list, so a handler can keep the defaults that reset put in place. Pointers returned
 * by the readers refer into the parse tree and stay valid only as long as the value does.
 */
#include "drivers/vrml/detail/UnifiedParser.h"

#include "scenegraph/nodes/oxSpatial.h"

namespace ox::vrml {

void UnifiedParser::handle(tNodeBodyElement& value) const
{
    auto handler = mFieldHandlers.find(value.name);
    if (handler != mFieldHandlers.end())
        handler->second(const_cast<UnifiedParser&>(*this), value);
}

const tNumericArrayElement* UnifiedParser::readNumbers(const tNodeBodyElement& value)
{
    return value.kind == tParseElement::kNumericArray ? static_cast<const tNumericArrayElement*>(&value) : nullptr;
}

bool UnifiedParser::readFloats(const tNodeBodyElement& value, float* out, size_t count)
{
    const tNumericArrayElement* numbers = readNumbers(value);
    // The count must match exactly and is tested before the first write: three numbers for a
    // rotation of four leave all of out as it was.
    if (!numbers || numbers->size() != count)
        return false;
    for (size_t i = 0; i < count; ++i)
        out[i] = numbers->asFloat(i);
    return true;
}

VrmlIntegerList UnifiedParser::readIntegers(const tNodeBodyElement& value)
{
    const tNumericArrayElement* numbers = readNumbers(value);
    return numbers ? numbers->integerList() : VrmlIntegerList();
}

const tBoolElement* UnifiedParser::readBool(const tNodeBodyElement& value)
{
    return value.kind == tParseElement::kBool ? static_cast<const tBoolElement*>(&value) : nullptr;
}

const tStringArrayElement* UnifiedParser::readStrings(const tNodeBodyElement& value)
{
    return value.kind == tParseElement::kStringArray ? static_cast<const tStringArrayElement*>(&value) : nullptr;
}

const tNodeItem* UnifiedParser::readSingleNode(const tNodeBodyElement& value, uint32_t kind)
{
    if (value.kind != tParseElement::kNodeArray)
        return nullptr;
    const auto& nodes = static_cast<const tNodeArray&>(value).nodes;
    // A list of two nodes gives null rather than its first node. The kind test lets the caller
    // cast the item to the class of that kind.
    if (nodes.size() != 1 || !nodes[0] || !nodes[0]->item || nodes[0]->item->kind != kind)
        return nullptr;
    return nodes[0]->item.get();
}

std::vector<oxSpatial*> UnifiedParser::readChildren(const tNodeBodyElement& value)
{
    std::vector<oxSpatial*> children;
    if (value.kind != tParseElement::kNodeArray)
        return children;
    for (const auto& node : static_cast<const tNodeArray&>(value).nodes) {
        const tNodeItem* item = node ? node->item.get() : nullptr;
        // Skipped entries leave no gap, so the result can be shorter than the node list but keeps
        // its order.
        if (!item || !((item->kind & tNodeItem::kObjectBit) || item->kind == tNodeItem::kShape))
            continue;
        if (auto* spatial = oxStaticCast<oxSpatial>(item->object()))
            children.push_back(spatial);
    }
    return children;
}

} // namespace ox::vrml
