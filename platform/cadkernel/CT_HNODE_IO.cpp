/*
 * Answers the questions that branches and leaves have in common: type name, field name and
 * membership of a type family. All of them pass through one lookup that accepts both kinds of node
 * and nothing else in the Store.
 */
#include "platform/cadkernel/CT_HNODE_IO.h"

#include "platform/cadkernel/detail/CadStore.h"

namespace {

const cadkernel::Object* node(CT_OBJECT_ID id)
{
    const cadkernel::Object* object = cadkernel::Store::Instance().find(id);
    return object && (object->type == CT_HBRANCH_TYPE || object->type == CT_HLEAF_TYPE) ? object : nullptr;
}

} // namespace

CT_IO_ERROR CT_HNODE_IO::AskTypeName(CT_OBJECT_ID id, CT_STR& typeName)
{
    const cadkernel::Object* object = node(id);
    if (!object)
        return IO_ERROR_NOT_FOUND;
    typeName = CT_STR(object->typeName);
    return IO_OK;
}

CT_LOGICAL CT_HNODE_IO::IsOfType(CT_OBJECT_ID id, const CT_STR& typeName)
{
    const cadkernel::Object* object = node(id);
    if (!object)
        return CT_FALSE;
    // Type names form a hierarchy by prefix: a MARKUP_DIMENSION_DISTANCE is a MARKUP_DIMENSION.
    const std::string& own = object->typeName;
    const std::string& wanted = typeName.str();
    if (own == wanted)
        return CT_TRUE;
    // The size test comes first and keeps own[wanted.size()] in range. Wanting the 16 characters
    // of MARKUP_DIMENSION, MARKUP_DIMENSION_DISTANCE has '_' at position 16 and matches, while
    // MARKUP_DIMENSIONAL has 'A' there and does not.
    return own.size() > wanted.size() && own.compare(0, wanted.size(), wanted) == 0 && own[wanted.size()] == '_'
               ? CT_TRUE
               : CT_FALSE;
}

CT_IO_ERROR CT_HNODE_IO::AskFieldName(CT_OBJECT_ID id, CT_STR& fieldName, int)
{
    const cadkernel::Object* object = node(id);
    if (!object)
        return IO_ERROR_NOT_FOUND;
    fieldName = CT_STR(object->fieldName);
    return IO_OK;
}
