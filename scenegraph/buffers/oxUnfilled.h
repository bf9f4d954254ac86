#pragma once

namespace ox {

// Asks a buffer for storage left as it comes: its maker writes every byte
// before anything reads it, so zeroing it first would only cost a pass.
struct oxUnfilledTag {
    explicit oxUnfilledTag() = default;
};
inline constexpr oxUnfilledTag oxUnfilled{};

} // namespace ox
