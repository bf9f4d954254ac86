#pragma once

#include "platform/wm4/Wm4Eigen.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ox::detail {

// The fits' solvers and sample arrays, made once per process (thread-safe
// first use) and reused by every call so that a fit allocates nothing; the
// fits are therefore not reentrant.
struct oxPointSetFitScratch {
    static constexpr std::size_t kMaxSamples = 1024;

    struct Sample {
        std::uint32_t index;
        double weight;
        float position[3];
        double robustWeight;
    };

    static oxPointSetFitScratch& instance();

    Wm4::Eigen<double> eigen3;
    Wm4::Eigen<double> eigen5;
    double factor[25] = {};
    std::vector<Sample> samples;

private:
    oxPointSetFitScratch();
};

} // namespace ox::detail
