#pragma once

#include <algorithm>
#include <vector>

namespace ox::detail {

// Listener lists keep installation order and hold each listener once.
template <class T>
bool addOnce(std::vector<T*>& list, T* listener)
{
    if (!listener || std::find(list.begin(), list.end(), listener) != list.end())
        return false;
    list.push_back(listener);
    return true;
}

template <class T>
bool removeFrom(std::vector<T*>& list, T* listener)
{
    auto it = std::find(list.begin(), list.end(), listener);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

} // namespace ox::detail
