#pragma once

#include "drivers/meshdrivers/oxMeshDriversApi.h"
#include "drivers/meshdrivers/step/ExpressEntityTemplate.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace ox::express {

// Upper-case entity name -> attributes of that partial entity, in order.
using AttributeLists = std::map<std::string, std::vector<Attribute>>;

// A shallow reader of long-form EXPRESS schemas: the ENTITY blocks with their
// supertypes and explicit attributes, enough to tell a Part 21 writer which
// attributes an instance has, in which order, and which may be "$" or must
// be "*". Types, rules and functions are not interpreted.
class OX_MESHDRIVERS_API ExpressSchema {
public:
    // path is UTF-8. Clears the schema first; on failure (logged) the
    // entities read before the fault stay and the caller discards the schema.
    [[nodiscard]] bool loadSchema(const std::string& path);
    // The same over a text in memory.
    [[nodiscard]] bool parseSchema(std::string text);

    // One name: a simple instance, its inherited attributes first. Several:
    // a complex instance, one entry per entity of the given ones and their
    // ancestors, each with its own attributes. Case-sensitive names.
    [[nodiscard]] bool getAttributeList(const std::vector<std::string>& names, AttributeLists& out) const;

    std::map<std::string, EntityTemplate> entities;

private:
    // depth counts the supertype levels above the queried entity: a chain
    // longer than the schema has entities is a cycle, and fails.
    bool getAttributeList(const std::string& name, std::set<std::string>* visited, std::vector<Attribute>* attributes,
                          bool ownOnly, size_t depth = 0) const;
};

} // namespace ox::express
