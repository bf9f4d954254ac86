/*
 * Answers questions about stored objects and adds attributes to them. Each method looks the id up
 * in the one shared Store and reports an unknown id instead of failing harder. SearchAttribute and
 * AddAttribute also move the store's current object and attribute, a position shared by all
 * callers, so the next search or addition that succeeds replaces it.
 */
#include "platform/cadkernel/CT_OBJECT_IO.h"

#include "platform/cadkernel/CT_ATTRIB_DEFINITION_IO.h"
#include "platform/cadkernel/detail/CadStore.h"

using cadkernel::Store;

CT_LOGICAL CT_OBJECT_IO::IsA(CT_OBJECT_ID id, CT_OBJECT_TYPE type)
{
    const cadkernel::Object* object = Store::Instance().find(id);
    return object && object->type == type ? CT_TRUE : CT_FALSE;
}

CT_IO_ERROR CT_OBJECT_IO::AskType(CT_OBJECT_ID id, CT_OBJECT_TYPE& type)
{
    const cadkernel::Object* object = Store::Instance().find(id);
    if (!object)
        return IO_ERROR_NOT_FOUND;
    type = object->type;
    return IO_OK;
}

CT_IO_ERROR CT_OBJECT_IO::SearchAttribute(CT_OBJECT_ID id, CT_ATTRIB_TYPE type, unsigned index)
{
    Store& store = Store::Instance();
    const cadkernel::Object* object = store.find(id);
    if (!object)
        return IO_ERROR_NOT_FOUND;
    unsigned seen = 0;
    // The && counts only attributes of the wanted type. With types 2, 3, 2 and a search for type 2
    // at index 1, the match is i = 2, the position in the whole list. A failed search leaves the
    // current attribute as it was.
    for (std::size_t i = 0; i < object->attributes.size(); ++i)
        if (object->attributes[i].type == type && seen++ == index) {
            store.currentObject = id;
            store.currentAttribute = int(i);
            return IO_OK;
        }
    return IO_ERROR_NOT_FOUND;
}

CT_IO_ERROR CT_OBJECT_IO::AskShowAttribute(CT_OBJECT_ID id, int& shown)
{
    const cadkernel::Object* object = Store::Instance().find(id);
    if (!object || !object->hasShow)
        return IO_ERROR_NOT_FOUND;
    shown = object->shown ? 1 : 0;
    return IO_OK;
}

CT_IO_ERROR CT_OBJECT_IO::AddAttribute(CT_OBJECT_ID id, CT_ATTRIB_TYPE type)
{
    Store& store = Store::Instance();
    cadkernel::Object* object = store.find(id);
    if (!object)
        return IO_ERROR_NOT_FOUND;
    CT_STR name;
    unsigned char flags = 0;
    unsigned short count = 0;
    // Asked before the object is touched, so a type without a definition adds nothing.
    if (CT_ATTRIB_DEFINITION_IO::AskAttributeDefinition(type, name, flags, count) != IO_OK)
        return IO_ERROR_NOT_FOUND;
    cadkernel::Attribute attribute;
    attribute.type = type;
    for (int field = 0; field < int(count); ++field) {
        int fieldType = 0;
        CT_STR fieldName;
        (void)CT_ATTRIB_DEFINITION_IO::AskFieldDefinition(type, field, fieldType, fieldName);
        // The value put in fixes the field's kind: int, double or, for any other field type,
        // string.
        if (fieldType == CT_FIELD_INTEGER)
            attribute.fields.emplace_back(0);
        else if (fieldType == CT_FIELD_DOUBLE)
            attribute.fields.emplace_back(0.0);
        else
            attribute.fields.emplace_back(std::string());
    }
    object->attributes.push_back(std::move(attribute));
    store.currentObject = id;
    store.currentAttribute = int(object->attributes.size()) - 1;
    return IO_OK;
}
