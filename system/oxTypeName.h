#pragma once

#include "system/oxSystemApi.h"

#include <string>
#include <typeinfo>

namespace ox {

// Readable C++ name of a type ("ox::ConcurrentPool::Worker"). Every place that
// shows or compares platform type names goes through this one function.
OX_SYSTEM_API std::string demangledTypeName(const std::type_info& type);

template <class T>
std::string demangledTypeName(const T& object)
{
    return demangledTypeName(typeid(object));
}

} // namespace ox
