/*
 * Answers questions about attribute types from one constant table. Both queries go through find,
 * and an unknown type is reported as not found with the outputs left unchanged. The model store is
 * not involved.
 */
#include "platform/cadkernel/CT_ATTRIB_DEFINITION_IO.h"

#include <iterator>

namespace {

struct FieldDefinition {
    const char* name;
    int type;
};

// Only the first fieldCount entries of fields are real; an unused second one has a null name.
struct Definition {
    CT_ATTRIB_TYPE type;
    const char* name;
    FieldDefinition fields[2];
    unsigned short fieldCount;
};

// Fixed once: these names are the keys under which applications keep the
// values in their metadata.
constexpr Definition kDefinitions[] = {
    {CT_ATTRIB_NAME, "Name", {{"Name", CT_FIELD_STRING}, {}}, 1},
    {CT_ATTRIB_COLORID, "ColorId", {{"ColorId", CT_FIELD_INTEGER}, {}}, 1},
    {CT_ATTRIB_MATERIALID, "MaterialId", {{"MaterialId", CT_FIELD_INTEGER}, {}}, 1},
    {CT_ATTRIB_INTEGER_PARAMETER, "IntegerParameter", {{"Name", CT_FIELD_STRING}, {"Value", CT_FIELD_INTEGER}}, 2},
    {CT_ATTRIB_DOUBLE_PARAMETER, "RealParameter", {{"Name", CT_FIELD_STRING}, {"Value", CT_FIELD_DOUBLE}}, 2},
    {CT_ATTRIB_STRING_PARAMETER, "StringParameter", {{"Name", CT_FIELD_STRING}, {"Value", CT_FIELD_STRING}}, 2},
    {CT_ATTRIB_FILENAME, "OriginalFileName", {{"OriginalFileName", CT_FIELD_STRING}, {}}, 1},
    {CT_ATTRIB_ORIGINAL_NAME, "OriginalName", {{"OriginalName", CT_FIELD_STRING}, {}}, 1},
};

// Returns null for a type without a row, which callers have to test.
const Definition* find(CT_ATTRIB_TYPE type)
{
    for (const Definition& definition : kDefinitions)
        if (definition.type == type)
            return &definition;
    return nullptr;
}

} // namespace

CT_IO_ERROR CT_ATTRIB_DEFINITION_IO::AskAttributeDefinition(CT_ATTRIB_TYPE type, CT_STR& name, unsigned char& flags,
                                                            unsigned short& fieldCount)
{
    const Definition* definition = find(type);
    if (!definition)
        return IO_ERROR_NOT_FOUND;
    name = CT_STR(definition->name);
    flags = 0;
    fieldCount = definition->fieldCount;
    return IO_OK;
}

CT_IO_ERROR CT_ATTRIB_DEFINITION_IO::AskFieldDefinition(CT_ATTRIB_TYPE type, int field, int& fieldType, CT_STR& name)
{
    const Definition* definition = find(type);
    // Fields count from 0 and are limited by fieldCount, not by the array size: CT_ATTRIB_NAME has
    // one field, so field 1 is refused and its null name never reaches CT_STR.
    if (!definition || field < 0 || field >= int(definition->fieldCount))
        return IO_ERROR_NOT_FOUND;
    fieldType = definition->fields[field].type;
    name = CT_STR(definition->fields[field].name);
    return IO_OK;
}
