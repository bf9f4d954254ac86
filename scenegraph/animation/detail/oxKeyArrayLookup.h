/*
 * Looks for objects by name or ID in a controller's key arrays by passing the question on to each
 * array in turn. The arrays are taken by reference, so N is deduced and code with differing
 * channel counts for times and values does not compile. A null array is skipped.
 */
#pragma once

#include "scenegraph/core/oxObject.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ox::detail {

// The object lookups of a keyframe controller with one time array and one
// value array per channel: channel by channel, times before values.
template <class Times, class Values, std::size_t N>
oxObject* findInKeyArraysByName(const std::string& name, Times (&times)[N], Values (&values)[N])
{
    // With N = 2 the order is times[0], values[0], times[1], values[1]. The first match ends the
    // search, so of two objects with one name the earlier is returned.
    for (std::size_t channel = 0; channel < N; ++channel) {
        if (times[channel])
            if (oxObject* found = times[channel]->GetObjectByName(name))
                return found;
        if (values[channel])
            if (oxObject* found = values[channel]->GetObjectByName(name))
                return found;
    }
    return nullptr;
}

// Visits every channel instead of stopping at a match. The one vector is handed to all arrays and
// is not cleared here.
template <class Times, class Values, std::size_t N>
void findAllInKeyArraysByName(const std::string& name, std::vector<oxObject*>& objects, Times (&times)[N],
                              Values (&values)[N])
{
    for (std::size_t channel = 0; channel < N; ++channel) {
        if (times[channel])
            times[channel]->GetAllObjectsByName(name, objects);
        if (values[channel])
            values[channel]->GetAllObjectsByName(name, objects);
    }
}

template <class Times, class Values, std::size_t N>
oxObject* findInKeyArraysByID(uint32_t id, Times (&times)[N], Values (&values)[N])
{
    for (std::size_t channel = 0; channel < N; ++channel) {
        if (times[channel])
            if (oxObject* found = times[channel]->GetObjectByID(id))
                return found;
        if (values[channel])
            if (oxObject* found = values[channel]->GetObjectByID(id))
                return found;
    }
    return nullptr;
}

} // namespace ox::detail
