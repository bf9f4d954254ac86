/*
 * Normalises a list of ratios in place so that it starts with 1, holds no duplicates and is
 * otherwise in descending order, and reports whether the list changed.
 */
#include "kernel/model/oxDMManager.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace kyd {

bool oxDMManager::correctRatios(std::vector<float>& ratios)
{
    std::vector<float> corrected = ratios;
    std::sort(corrected.begin(), corrected.end(), std::greater<float>());
    const float smallest = std::numeric_limits<float>::min();
    for (float& ratio : corrected) {
        if (ratio < smallest)
            ratio = smallest;
        else if (ratio > 1.0f && ratio < 2.0f)
            ratio = 1.0f;
    }
    // Needs equal values to be adjacent; the clamping above keeps the descending order. {0.5, 1.5,
    // 4} is {4, 1, 0.5} here and {1, 4, 0.5} at the end.
    corrected.erase(std::unique(corrected.begin(), corrected.end()), corrected.end());
    if (corrected.empty())
        corrected.push_back(1.0f);
    if (corrected.front() != 1.0f) {
        const auto one = std::find(corrected.begin(), corrected.end(), 1.0f);
        if (one != corrected.end())
            corrected.erase(one);
        corrected.insert(corrected.begin(), 1.0f);
    }
    const bool changed = corrected != ratios;
    ratios = std::move(corrected);
    return changed;
}

} // namespace kyd
