#pragma once

#include "drivers/meshdrivers/oxMeshDriversApi.h"

#include <string>

namespace ox::express {

// One explicit (or redeclared derived) attribute of an ENTITY block.
struct OX_MESHDRIVERS_API Attribute {
    std::string name;
    // The entity whose block declares it.
    std::string entity;
    // For "SELF\x.y": the supertype x.
    std::string redeclaredFrom;
    bool isOptional = false;
    bool isDerived = false;
    bool isRedeclaration = false;
    // Set in query results only: the writer puts "*" in its place.
    bool writeAsDerived = false;
    // Set in query results only: the writer leaves it out.
    bool isSkipped = false;

    void clearAttribute() { *this = Attribute(); }
};

} // namespace ox::express
