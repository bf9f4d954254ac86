#pragma once

#include "drivers/vrml/detail/VrmlTokens.h"

#include <cstdint>

namespace ox::vrml {

class VrmlLoader;

// The actions of the grammar's rules. Every value is a handle of the
// loader's element or string table; 0 is none. Each action consumes the
// handles it is given: it moves them into its result or releases them.

// A new node list holding node when it is a node.
uint64_t newNodeList(VrmlLoader& loader, uint64_t node);
uint64_t appendNode(VrmlLoader& loader, uint64_t list, uint64_t node);
// node when it is a node, else 0.
uint64_t keepNode(VrmlLoader& loader, uint64_t node);
uint64_t newEmptyBody(VrmlLoader& loader);
uint64_t newNodeBody(VrmlLoader& loader, uint64_t value);
uint64_t appendToBody(VrmlLoader& loader, uint64_t body, uint64_t value);
uint64_t nameValue(VrmlLoader& loader, uint64_t name, uint64_t value);
uint64_t newBool(VrmlLoader& loader, bool value);
uint64_t newStrings(VrmlLoader& loader, uint64_t text);
uint64_t appendString(VrmlLoader& loader, uint64_t strings, uint64_t text);
uint64_t newNumbers(VrmlLoader& loader, const VrmlTokenValue& number);
uint64_t appendNumber(VrmlLoader& loader, uint64_t numbers, const VrmlTokenValue& number);
// The scene item of a node statement, or 0 when its parser built nothing.
uint64_t createNode(VrmlLoader& loader, uint64_t typeName, uint64_t body, const VrmlTokenLocation& location);
uint64_t defineNode(VrmlLoader& loader, uint64_t name, uint64_t node);
uint64_t useNode(VrmlLoader& loader, uint64_t name, const VrmlTokenLocation& location);
// Hands the objects of the top-level nodes to the loader's results.
void finishScene(VrmlLoader& loader, uint64_t list);

} // namespace ox::vrml
