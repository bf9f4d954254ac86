#pragma once

#include <iterator>

namespace ox {

// Turns each count into the sum of the counts before it and answers the sum
// of them all: the first slot of every bucket of a counting or radix sort.
template <class Counts>
auto exclusivePrefixSum(Counts& counts)
{
    using Count = typename std::iterator_traits<decltype(std::begin(counts))>::value_type;
    Count sum = 0;
    for (Count& count : counts) {
        const Count here = count;
        count = sum;
        sum += here;
    }
    return sum;
}

} // namespace ox
