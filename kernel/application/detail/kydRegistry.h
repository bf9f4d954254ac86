#pragma once

#include <algorithm>
#include <vector>

namespace kyd::detail {

// The registries of the application and the main window: each pointer once,
// in registration order, never owned.
template <class T>
bool registerOnce(std::vector<T*>& list, T* entry)
{
    if (std::find(list.begin(), list.end(), entry) != list.end())
        return false;
    list.push_back(entry);
    return true;
}

template <class T>
bool unregisterFirst(std::vector<T*>& list, T* entry)
{
    const auto it = std::find(list.begin(), list.end(), entry);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

template <class T>
bool isRegistered(const std::vector<T*>& list, const T* entry)
{
    return std::find(list.begin(), list.end(), entry) != list.end();
}

} // namespace kyd::detail
