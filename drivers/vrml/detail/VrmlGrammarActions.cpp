/*
 * Builds the parse tree and the scene items bottom-up, with the loader's handle tables and DEF map
 * as shared state. Values are named and gathered into a body, createNode turns a finished body
 * into a node around a scene item, and the list actions collect such nodes for a field or for the
 * top level. A step that yields nothing returns 0, which the next action accepts as an absent
 * value. Definitions must be entered before a USE can find them, and finishScene comes last
 * because it empties the DEF map.
 */
#include "drivers/vrml/detail/VrmlGrammarActions.h"

#include "drivers/vrml/detail/VrmlLoader.h"
#include "drivers/vrml/detail/VrmlParseTree.h"

#include "scenegraph/core/oxRttiInterface.h"
#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/nodes/oxNode.h"

namespace ox::vrml {

namespace {

// Gives null for a missing element and for one of another kind, so callers need a single test. The
// static cast relies on kind being the tag of T. The loader keeps ownership.
template <class T>
T* elementAs(VrmlLoader& loader, uint64_t handle, uint32_t kind)
{
    tParseElement* element = loader.element(handle);
    return element && element->kind == kind ? static_cast<T*>(element) : nullptr;
}

// Moves the element of handle into list when it passes test (a node, a
// field value), or releases whatever else it is.
template <class Element>
void moveInto(VrmlLoader& loader, std::vector<std::unique_ptr<Element>>& list, uint64_t handle,
              bool (tParseElement::*test)() const)
{
    // The test comes before takeElement because taking ends the loader's ownership. The released
    // pointer goes straight into a unique_ptr of the list.
    tParseElement* element = loader.element(handle);
    if (element && (element->*test)())
        list.emplace_back(static_cast<Element*>(loader.takeElement(handle).release()));
    else
        loader.releaseElement(handle);
}

// The list actions' one shape: add runs on the container of handle when it
// is of kind; otherwise the container is released and drop releases the value
// that was to go into it, so that the action consumes both either way.
template <class T, class Add, class Drop>
uint64_t addTo(VrmlLoader& loader, uint64_t handle, uint32_t kind, Add&& add, Drop&& drop)
{
    T* container = elementAs<T>(loader, handle, kind);
    // Returning 0 lets a failure carry on: a further append to that list finds no container either
    // and drops its value in the same way.
    if (!container) {
        loader.releaseElement(handle);
        drop();
        return 0;
    }
    add(*container);
    return handle;
}

void addNumber(tNumericArrayElement& array, const VrmlTokenValue& number)
{
    if (number.isInteger)
        array.appendInteger(number.integer);
    else
        array.appendReal(number.real);
}

uint64_t wrapItem(VrmlLoader& loader, std::unique_ptr<tNodeItem> item)
{
    return loader.registerElement(std::make_unique<tNode>(std::move(item)));
}

// The DEF map's own item on the objects of item, named after the DEF.
std::unique_ptr<tNodeItem> definitionOf(VrmlLoader& loader, const tNodeItem& item, const std::string& name)
{
    // The new item is separate from the one in the tree but refers to the same objects, so a name
    // set here shows in the scene too. Kinds that reach the default get no definition, and a USE
    // of their name finds only an earlier entry.
    switch (item.kind) {
    case tNodeItem::kShape: {
        oxSpatial* spatial = static_cast<const tNodeItemShape&>(item).spatial.get();
        if (spatial) {
            spatial->SetName(name);
            // When shapes are loaded as nodes, the spatial may be a node around a single child,
            // and that child then gets the name as well. With two children, only the node itself
            // is named.
            if (loader.shouldLoadShapeAsNode())
                if (auto* node = oxStaticCast<oxNode>(spatial); node && node->getNbChildren() == 1 && node->getChild(0))
                    node->getChild(0)->SetName(name);
        }
        return std::make_unique<tNodeItemShape>(spatial);
    }
    case tNodeItem::kAppearance: {
        const auto& appearance = static_cast<const tNodeItemAppearance&>(item);
        // The material alone takes the DEF name; the texture is shared under the name it already
        // has.
        if (appearance.material)
            appearance.material->SetName(name);
        return std::make_unique<tNodeItemAppearance>(appearance.material.get(), appearance.texture.get());
    }
    case tNodeItem::kMaterial:
    case tNodeItem::kGroup:
    case tNodeItem::kGeometry:
    case tNodeItem::kTexture: {
        oxObject* object = static_cast<const tNodeItemOx&>(item).object.get();
        if (object)
            object->SetName(name);
        return std::make_unique<tNodeItemOx>(item.kind, object);
    }
    // These attribute arrays are shared without being named, unlike the objects in the cases
    // above.
    case tNodeItem::kTexCoords:
    case tNodeItem::kColors:
    case tNodeItem::kPoints:
    case tNodeItem::kNormals:
        return std::make_unique<tNodeItemOx>(item.kind, static_cast<const tNodeItemOx&>(item).object.get());
    default:
        return nullptr;
    }
}

// What a USE of entry gives: shared objects, or copies of placed nodes and
// of geometries (a geometry's copy loses its render states).
std::unique_ptr<tNodeItem> useOf(VrmlLoader& loader, const tNodeItem& entry)
{
    switch (entry.kind) {
    case tNodeItem::kShape:
    case tNodeItem::kGroup: {
        oxSpatial* spatial = oxStaticCast<oxSpatial>(entry.object());
        if (!spatial)
            return nullptr;
        oxPointer<oxSpatial> used = spatial;
        // A spatial without a parent is used as it is, and an attached one is instanced so that it
        // keeps its place. For a group defined inside a Switch, the first USE can take the
        // original; once that is attached, the second USE gets an instance.
        if (spatial->getParent())
            used = loader.instanciateComponent(spatial);
        if (!used)
            return nullptr;
        if (entry.kind == tNodeItem::kShape)
            return std::make_unique<tNodeItemShape>(used.get());
        return std::make_unique<tNodeItemOx>(entry.kind, used.get());
    }
    case tNodeItem::kAppearance: {
        const auto& appearance = static_cast<const tNodeItemAppearance&>(entry);
        return std::make_unique<tNodeItemAppearance>(appearance.material.get(), appearance.texture.get());
    }
    case tNodeItem::kGeometry: {
        auto* geometry = oxStaticCast<oxBaseGeometry>(entry.object());
        if (!geometry)
            return nullptr;
        // The smart pointer keeps the copy alive until the new item refers to it; copied is only a
        // raw view of the same object.
        oxPointer<oxSpatial> copy = loader.copyNode(geometry);
        auto* copied = oxStaticCast<oxBaseGeometry>(copy.get());
        if (!copied)
            return nullptr;
        // The states are cleared on the copy, so the defined geometry keeps its own material and
        // texture.
        copied->setMaterialState(nullptr, true);
        copied->setTextureState(nullptr, true);
        return std::make_unique<tNodeItemOx>(entry.kind, copied);
    }
    case tNodeItem::kMaterial:
    case tNodeItem::kTexture:
    case tNodeItem::kTexCoords:
    case tNodeItem::kColors:
    case tNodeItem::kPoints:
    case tNodeItem::kNormals:
        return std::make_unique<tNodeItemOx>(entry.kind, entry.object());
    default:
        return nullptr;
    }
}

} // namespace

// The list is registered empty and filled through appendNode, so the first node passes the same
// test as later ones. A first value that is no node leaves an empty list, not 0.
uint64_t newNodeList(VrmlLoader& loader, uint64_t node)
{
    return appendNode(loader, loader.registerElement(std::make_unique<tNodeArray>()), node);
}

uint64_t appendNode(VrmlLoader& loader, uint64_t list, uint64_t node)
{
    return addTo<tNodeArray>(
        loader, list, tParseElement::kNodeArray, [&](tNodeArray& nodes) { moveInto(loader, nodes.nodes, node, &tParseElement::isNode); },
        [&] { loader.releaseElement(node); });
}

uint64_t keepNode(VrmlLoader& loader, uint64_t node)
{
    tParseElement* element = loader.element(node);
    if (element && element->isNode())
        return node;
    loader.releaseElement(node);
    return 0;
}

uint64_t newEmptyBody(VrmlLoader& loader)
{
    return loader.registerElement(std::make_unique<tNodeBody>());
}

// A rejected first value still leaves an empty body, so the node can be built from its remaining
// fields or from defaults alone.
uint64_t newNodeBody(VrmlLoader& loader, uint64_t value)
{
    return appendToBody(loader, newEmptyBody(loader), value);
}

uint64_t appendToBody(VrmlLoader& loader, uint64_t body, uint64_t value)
{
    return addTo<tNodeBody>(
        loader, body, tParseElement::kNodeBody,
        [&](tNodeBody& nodeBody) { moveInto(loader, nodeBody.elements, value, &tParseElement::isFieldValue); },
        [&] { loader.releaseElement(value); });
}

uint64_t nameValue(VrmlLoader& loader, uint64_t name, uint64_t value)
{
    tParseElement* element = loader.element(value);
    uint64_t result = 0;
    if (element && element->isFieldValue()) {
        // The name is written into the element in place and the handle stays the same.
        // UnifiedParser::handle later looks up the handler by this name.
        static_cast<tNodeBodyElement*>(element)->name = loader.getString(name);
        result = value;
    } else {
        loader.releaseElement(value);
    }
    loader.releaseString(name);
    return result;
}

uint64_t newBool(VrmlLoader& loader, bool value)
{
    return loader.registerElement(std::make_unique<tBoolElement>(value));
}

uint64_t newStrings(VrmlLoader& loader, uint64_t text)
{
    return appendString(loader, loader.registerElement(std::make_unique<tStringArrayElement>()), text);
}

uint64_t appendString(VrmlLoader& loader, uint64_t strings, uint64_t text)
{
    const uint64_t result = addTo<tStringArrayElement>(
        loader, strings, tParseElement::kStringArray,
        [&](tStringArrayElement& array) { array.texts.emplace_back(loader.getString(text)); }, [] {});
    // Released here for both outcomes, after the add callback has read the text, which is why the
    // drop callback is empty.
    loader.releaseString(text);
    return result;
}

uint64_t newNumbers(VrmlLoader& loader, const VrmlTokenValue& number)
{
    auto numbers = std::make_unique<tNumericArrayElement>();
    addNumber(*numbers, number);
    return loader.registerElement(std::move(numbers));
}

uint64_t appendNumber(VrmlLoader& loader, uint64_t numbers, const VrmlTokenValue& number)
{
    // A number is passed by value and has no handle, so a missing container leaves nothing to
    // drop.
    return addTo<tNumericArrayElement>(
        loader, numbers, tParseElement::kNumericArray,
        [&](tNumericArrayElement& array) { addNumber(array, number); }, [] {});
}

uint64_t createNode(VrmlLoader& loader, uint64_t typeName, uint64_t body, const VrmlTokenLocation& location)
{
    loader.reportProgress();
    std::unique_ptr<tNodeItem> item;
    // The parser only borrows the body, which stays in the loader's table during the call. Both
    // handles are therefore released afterwards, also when the body is missing and no item is
    // made.
    if (auto* nodeBody = elementAs<tNodeBody>(loader, body, tParseElement::kNodeBody))
        item = loader.createNodeItem(loader.getString(typeName), nodeBody, location);
    loader.releaseString(typeName);
    loader.releaseElement(body);
    return item ? wrapItem(loader, std::move(item)) : 0;
}

uint64_t defineNode(VrmlLoader& loader, uint64_t name, uint64_t node)
{
    auto* element = elementAs<tNode>(loader, node, tParseElement::kNode);
    // A node that built nothing, such as a Switch, arrives here as 0 and its name is not entered.
    // Definitions made inside it were entered when their own statements were reduced.
    if (!element) {
        loader.releaseElement(node);
        loader.releaseString(name);
        return 0;
    }
    if (element->item) {
        const std::string defName = loader.getString(name);
        // definitionOf runs before the map is consulted, so a repeated DEF still names its own
        // objects although emplace then keeps the earlier entry.
        if (std::unique_ptr<tNodeItem> definition = definitionOf(loader, *element->item, defName))
            // The first definition of a name stays in force for the whole file.
            loader.defMap().emplace(defName, std::move(definition));
    }
    loader.releaseString(name);
    return node;
}

uint64_t useNode(VrmlLoader& loader, uint64_t name, const VrmlTokenLocation& location)
{
    // Taken as a copy, because the lookup and the error message need the name after its handle is
    // released.
    const std::string useName = loader.getString(name);
    loader.releaseString(name);
    auto entry = loader.defMap().find(useName);
    if (entry == loader.defMap().end()) {
        loader.addErrorMessage(VrmlLoader::UNKNOWN_DEF, location.first_line, useName);
        return 0;
    }
    std::unique_ptr<tNodeItem> item = useOf(loader, *entry->second);
    return item ? wrapItem(loader, std::move(item)) : 0;
}

void finishScene(VrmlLoader& loader, uint64_t list)
{
    // Clearing the definitions first takes nothing from the results, since the listed nodes hold
    // their own items. Names do not carry over to the next scene.
    loader.defMap().clear();
    loader.clearImageCache();
    if (auto* nodes = elementAs<tNodeArray>(loader, list, tParseElement::kNodeArray)) {
        std::vector<oxPointer<oxObject>>& results = loader.results();
        results.reserve(nodes->nodes.size());
        for (const auto& node : nodes->nodes) {
            const tNodeItem* item = node ? node->item.get() : nullptr;
            // The same kind test as in readChildren, but without asking for a spatial: an object
            // of another class is passed on too.
            if (!item || !((item->kind & tNodeItem::kObjectBit) || item->kind == tNodeItem::kShape))
                continue;
            if (oxObject* object = item->object())
                results.emplace_back(object);
        }
    }
    // The list goes last. By now each result holds its own reference, so the objects outlive the
    // parse tree.
    loader.releaseElement(list);
}

} // namespace ox::vrml
