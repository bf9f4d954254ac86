/*
 * Writes and reads single typed values that hang as leaves under the branches of an attribute
 * tree. The Create calls go through newLeaf, which adds the object, links it to its parent and
 * tags it with a type name; the call then fills the one value field that fits. The Ask calls go
 * through leaf, which compares that same tag before the field is read. The tag strings must
 * therefore match exactly between the two sides.
 */
#include "platform/cadkernel/CT_HLEAF_IO.h"

#include "platform/cadkernel/detail/CadStore.h"

#include <algorithm>

using cadkernel::Store;

namespace {

// Both the object type and the exact type name must fit. No conversion takes place: asking a
// "LEAFINTEGER" for a double yields null here and IO_ERROR_NOT_FOUND from the caller.
const cadkernel::Object* leaf(CT_OBJECT_ID id, const char* typeName)
{
    const cadkernel::Object* object = Store::Instance().find(id);
    return object && object->type == CT_HLEAF_TYPE && object->typeName == typeName ? object : nullptr;
}

// A new leaf under a branch; null when the parent is no branch.
cadkernel::Object* newLeaf(CT_OBJECT_ID parent, const CT_STR& fieldName, const char* typeName)
{
    Store& store = Store::Instance();
    const cadkernel::Object* owner = store.find(parent);
    if (!owner || owner->type != CT_HBRANCH_TYPE)
        return nullptr;
    // The parent has been verified by now, so a failed call adds no object. From here on the
    // parent is reached by its id again and not through owner, so nothing depends on that pointer
    // outliving the add.
    const CT_OBJECT_ID id = store.add(CT_HLEAF_TYPE);
    // Leaves and sub-branches share the nodes list, so creation order fixes the index under which
    // CT_HBRANCH_IO::AskIthNode finds this leaf.
    store.objects[parent - 1].nodes.push_back(id);
    cadkernel::Object& object = store.objects[id - 1];
    object.fieldName = fieldName.str();
    object.typeName = typeName;
    return &object;
}

} // namespace

CT_IO_ERROR CT_HLEAF_IO::AskMatrix(CT_OBJECT_ID id, double matrix[16])
{
    const cadkernel::Object* object = leaf(id, "LEAFMATRIX");
    if (!object)
        return IO_ERROR_NOT_FOUND;
    // The numbers are copied in stored order, which is the order CreateMatrix received them in.
    std::copy(object->leafMatrix.begin(), object->leafMatrix.end(), matrix);
    return IO_OK;
}

CT_IO_ERROR CT_HLEAF_IO::AskString(CT_OBJECT_ID id, CT_STR& value)
{
    const cadkernel::Object* object = leaf(id, "LEAFSTRING");
    if (!object)
        return IO_ERROR_NOT_FOUND;
    value = CT_STR(object->leafString);
    return IO_OK;
}

CT_IO_ERROR CT_HLEAF_IO::AskDouble(CT_OBJECT_ID id, double& value)
{
    const cadkernel::Object* object = leaf(id, "LEAFDOUBLE");
    if (!object)
        return IO_ERROR_NOT_FOUND;
    value = object->leafDouble;
    return IO_OK;
}

CT_IO_ERROR CT_HLEAF_IO::AskInteger(CT_OBJECT_ID id, int& value)
{
    const cadkernel::Object* object = leaf(id, "LEAFINTEGER");
    if (!object)
        return IO_ERROR_NOT_FOUND;
    value = object->leafInteger;
    return IO_OK;
}

CT_IO_ERROR CT_HLEAF_IO::AskChar(CT_OBJECT_ID id, char& value)
{
    const cadkernel::Object* object = leaf(id, "LEAFCHAR");
    if (!object)
        return IO_ERROR_NOT_FOUND;
    // Characters have no field of their own; they share leafInteger with integers and booleans,
    // and the type name tells the three apart.
    value = char(object->leafInteger);
    return IO_OK;
}

CT_IO_ERROR CT_HLEAF_IO::AskBool(CT_OBJECT_ID id, CT_LOGICAL& value)
{
    const cadkernel::Object* object = leaf(id, "LEAFBOOL");
    if (!object)
        return IO_ERROR_NOT_FOUND;
    // Any nonzero number reads as CT_TRUE, though CreateBool stores only 1 or 0.
    value = object->leafInteger ? CT_TRUE : CT_FALSE;
    return IO_OK;
}

CT_IO_ERROR CT_HLEAF_IO::AskGeometry(CT_OBJECT_ID id, CT_OBJECT_ID& value)
{
    const cadkernel::Object* object = leaf(id, "GEOMETRY");
    if (!object)
        return IO_ERROR_NOT_FOUND;
    // The result is the id of the object referred to, not the id of the leaf.
    value = object->leafGeometry;
    return IO_OK;
}

CT_IO_ERROR CT_HLEAF_IO::CreateString(CT_OBJECT_ID parent, const CT_STR& fieldName, const CT_STR& value)
{
    cadkernel::Object* object = newLeaf(parent, fieldName, "LEAFSTRING");
    if (!object)
        return IO_ERROR_NOT_FOUND;
    // Filling the value after newLeaf returns works because the pointer refers to the stored
    // object itself, and nothing else is added in between.
    object->leafString = value.str();
    return IO_OK;
}

CT_IO_ERROR CT_HLEAF_IO::CreateInteger(CT_OBJECT_ID parent, const CT_STR& fieldName, int value)
{
    cadkernel::Object* object = newLeaf(parent, fieldName, "LEAFINTEGER");
    if (!object)
        return IO_ERROR_NOT_FOUND;
    object->leafInteger = value;
    return IO_OK;
}

CT_IO_ERROR CT_HLEAF_IO::CreateDouble(CT_OBJECT_ID parent, const CT_STR& fieldName, double value)
{
    cadkernel::Object* object = newLeaf(parent, fieldName, "LEAFDOUBLE");
    if (!object)
        return IO_ERROR_NOT_FOUND;
    object->leafDouble = value;
    return IO_OK;
}

CT_IO_ERROR CT_HLEAF_IO::CreateBool(CT_OBJECT_ID parent, const CT_STR& fieldName, bool value)
{
    cadkernel::Object* object = newLeaf(parent, fieldName, "LEAFBOOL");
    if (!object)
        return IO_ERROR_NOT_FOUND;
    object->leafInteger = value ? 1 : 0;
    return IO_OK;
}

CT_IO_ERROR CT_HLEAF_IO::CreateChar(CT_OBJECT_ID parent, const CT_STR& fieldName, char value)
{
    cadkernel::Object* object = newLeaf(parent, fieldName, "LEAFCHAR");
    if (!object)
        return IO_ERROR_NOT_FOUND;
    // The char widens to int and AskChar narrows it back, so 'A' is held as 65 and read as 'A'
    // again.
    object->leafInteger = value;
    return IO_OK;
}

CT_IO_ERROR CT_HLEAF_IO::CreateMatrix(CT_OBJECT_ID parent, const CT_STR& fieldName, const double matrix[16])
{
    cadkernel::Object* object = newLeaf(parent, fieldName, "LEAFMATRIX");
    if (!object)
        return IO_ERROR_NOT_FOUND;
    // The caller must supply all 16 numbers; the length is not visible here, since an array
    // parameter is a plain pointer.
    std::copy(matrix, matrix + 16, object->leafMatrix.begin());
    return IO_OK;
}

CT_IO_ERROR CT_HLEAF_IO::CreateGeometry(CT_OBJECT_ID parent, const CT_STR& fieldName, CT_OBJECT_ID value)
{
    cadkernel::Object* object = newLeaf(parent, fieldName, "GEOMETRY");
    if (!object)
        return IO_ERROR_NOT_FOUND;
    // The id is stored as given, without a lookup in the store.
    object->leafGeometry = value;
    return IO_OK;
}
