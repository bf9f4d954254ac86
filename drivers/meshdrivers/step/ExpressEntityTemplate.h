#pragma once

#include "drivers/meshdrivers/oxMeshDriversApi.h"
#include "drivers/meshdrivers/step/ExpressAttribute.h"

#include <string>
#include <vector>

namespace ox::express {

// An ENTITY block: its name, direct supertypes and own attributes in
// declaration order.
struct OX_MESHDRIVERS_API EntityTemplate {
    std::string name;
    std::vector<std::string> supertypes;
    std::vector<Attribute> attributes;

    void clearEntity() { *this = EntityTemplate(); }
};

} // namespace ox::express
