/*
 * Reads and writes single fields of the attribute the store marks as current. Each call finds its
 * field anew through currentField, then checks that it holds the type asked for. A missing object,
 * attribute or field and a wrong type all give the same not-found error, and nothing is changed.
 */
#include "platform/cadkernel/CT_CURRENT_ATTRIB_IO.h"

#include "platform/cadkernel/detail/CadStore.h"

namespace {

// Returns a pointer into the store, or null when object, attribute or field does not exist.
// Negative numbers are tested before the casts, which would turn them into huge positions.
cadkernel::Field* currentField(int field)
{
    cadkernel::Store& store = cadkernel::Store::Instance();
    cadkernel::Object* object = store.find(store.currentObject);
    if (!object || store.currentAttribute < 0 || std::size_t(store.currentAttribute) >= object->attributes.size())
        return nullptr;
    auto& fields = object->attributes[std::size_t(store.currentAttribute)].fields;
    return field >= 0 && std::size_t(field) < fields.size() ? &fields[std::size_t(field)] : nullptr;
}

} // namespace

CT_IO_ERROR CT_CURRENT_ATTRIB_IO::AskIntField(int field, int& value)
{
    const auto* found = currentField(field);
    // Types are not converted: an integer field asked for as a double is refused.
    if (!found || !std::holds_alternative<int>(*found))
        return IO_ERROR_NOT_FOUND;
    value = std::get<int>(*found);
    return IO_OK;
}

CT_IO_ERROR CT_CURRENT_ATTRIB_IO::AskDblField(int field, double& value)
{
    const auto* found = currentField(field);
    if (!found || !std::holds_alternative<double>(*found))
        return IO_ERROR_NOT_FOUND;
    value = std::get<double>(*found);
    return IO_OK;
}

CT_IO_ERROR CT_CURRENT_ATTRIB_IO::AskStrField(int field, CT_STR& value)
{
    const auto* found = currentField(field);
    if (!found || !std::holds_alternative<std::string>(*found))
        return IO_ERROR_NOT_FOUND;
    value = CT_STR(std::get<std::string>(*found));
    return IO_OK;
}

CT_IO_ERROR CT_CURRENT_ATTRIB_IO::SetIntField(int field, int value)
{
    auto* found = currentField(field);
    // Assigning to the variant would switch its type, so this check keeps a field at the type it
    // already has.
    if (!found || !std::holds_alternative<int>(*found))
        return IO_ERROR_NOT_FOUND;
    *found = value;
    return IO_OK;
}

CT_IO_ERROR CT_CURRENT_ATTRIB_IO::SetDblField(int field, double value)
{
    auto* found = currentField(field);
    if (!found || !std::holds_alternative<double>(*found))
        return IO_ERROR_NOT_FOUND;
    *found = value;
    return IO_OK;
}

CT_IO_ERROR CT_CURRENT_ATTRIB_IO::SetStrField(int field, const CT_STR& value)
{
    auto* found = currentField(field);
    if (!found || !std::holds_alternative<std::string>(*found))
        return IO_ERROR_NOT_FOUND;
    *found = value.str();
    return IO_OK;
}
