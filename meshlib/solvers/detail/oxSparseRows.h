#pragma once

#include "meshlib/solvers/oxMatrixVectors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <vector>

namespace ox::detail {

// Stable least-significant-digit sort of sparse rows by column: four
// counting passes over the bytes of the index, linear in the row length.
// The scratch arrays are sized once, by the longest row to come.
template <class T>
class oxRowRadixSorter {
public:
    explicit oxRowRadixSorter(size_t longest) : mEntries(longest), mOther(longest) {}

    void sort(std::vector<oxIndexedRowElement<T>>& row) { sortRange(row.begin(), row.end(), row.size()); }
    void sort(std::list<oxIndexedRowElement<T>>& row) { sortRange(row.begin(), row.end(), row.size()); }

private:
    template <class It>
    void sortRange(It first, It last, size_t count)
    {
        if (count < 2)
            return;
        size_t k = 0;
        bool sorted = true;
        uint32_t previous = 0;
        for (It it = first; it != last; ++it, ++k) {
            mEntries[k] = *it;
            sorted = sorted && (k == 0 || previous < it->index);
            previous = it->index;
        }
        if (sorted)
            return;
        auto* from = &mEntries;
        auto* to = &mOther;
        for (unsigned shift = 0; shift < 32; shift += 8) {
            std::array<size_t, 256> offsets{};
            for (size_t i = 0; i < count; ++i)
                ++offsets[((*from)[i].index >> shift) & 0xFF];
            size_t sum = 0;
            for (size_t& o : offsets) {
                const size_t c = o;
                o = sum;
                sum += c;
            }
            for (size_t i = 0; i < count; ++i)
                (*to)[offsets[((*from)[i].index >> shift) & 0xFF]++] = (*from)[i];
            std::swap(from, to);
        }
        k = 0;
        for (It it = first; it != last; ++it, ++k)
            *it = (*from)[k];
    }

    std::vector<oxIndexedRowElement<T>> mEntries;
    std::vector<oxIndexedRowElement<T>> mOther;
};

// target[l] -= factor * value for every entry (l, value) of [first, last);
// both sorted by column. A missing entry is inserted at its place (fill-in).
template <class T, class It>
void subtractScaledTail(std::list<oxIndexedRowElement<T>>& target, It first, It last, T factor)
{
    auto position = target.begin();
    for (It it = first; it != last; ++it) {
        while (position != target.end() && position->index < it->index)
            ++position;
        if (position != target.end() && position->index == it->index)
            position->value -= factor * it->value;
        else
            position = target.insert(position, {it->index, -factor * it->value});
    }
}

} // namespace ox::detail
