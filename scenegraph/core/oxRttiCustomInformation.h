#pragma once

namespace ox {

// Record a class attaches to an object for the duration of one save or load;
// the stream owns and deletes it.
struct oxRttiCustomInformation {
    virtual ~oxRttiCustomInformation() = default;
};

} // namespace ox
