#pragma once

#include "drivers/vrml/detail/VrmlNodeItems.h"
#include "drivers/vrml/detail/VrmlParseTree.h"
#include "drivers/vrml/detail/VrmlTokens.h"

#include "scenegraph/core/oxRttiInterface.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ox::vrml {

// Turns the field values of one VRML node into one scene item. One parser
// object serves every node of its type: reset, the handlers of the fields in
// file order, then build.
class UnifiedParser {
public:
    using Handler = std::function<void(UnifiedParser& parser, tNodeBodyElement& value)>;

    virtual ~UnifiedParser() = default;
    virtual void reset() = 0;
    // A new item, or null when the node gives nothing.
    virtual std::unique_ptr<tNodeItem> build(const VrmlTokenLocation& location) = 0;

    // Runs the handler registered for the value's field name; unknown fields are ignored.
    void handle(tNodeBodyElement& value) const;

    // Field-value conventions; a value of another shape changes nothing.
    static bool readFloats(const tNodeBodyElement& value, float* out, size_t count);
    static const tNumericArrayElement* readNumbers(const tNodeBodyElement& value);
    static VrmlIntegerList readIntegers(const tNodeBodyElement& value);
    static const tBoolElement* readBool(const tNodeBodyElement& value);
    static const tStringArrayElement* readStrings(const tNodeBodyElement& value);
    // The one node of a single-node field when its item has exactly kind.
    static const tNodeItem* readSingleNode(const tNodeBodyElement& value, uint32_t kind);
    // The usable entries of a child list: object items holding spatials.
    static std::vector<oxSpatial*> readChildren(const tNodeBodyElement& value);

protected:
    // An object item holding what held points to, which is then forgotten;
    // null when nothing is held.
    template <class T>
    static std::unique_ptr<tNodeItem> handOver(oxPointer<T>& held, uint32_t kind)
    {
        if (!held)
            return nullptr;
        auto item = std::make_unique<tNodeItemOx>(kind, held.get());
        held = nullptr;
        return item;
    }

    template <class Parser>
    void on(const char* field, void (*handler)(Parser&, tNodeBodyElement&))
    {
        mFieldHandlers[field] = [handler](UnifiedParser& parser, tNodeBodyElement& value) {
            handler(static_cast<Parser&>(parser), value);
        };
    }

private:
    std::map<std::string, Handler, std::less<>> mFieldHandlers;
};

} // namespace ox::vrml
