#pragma once

namespace ox::rc {

// Answers of the scheduler's settle operations besides the compare values 1,
// 2 and 4.
inline constexpr int kNoDecision = 8; // requests of the id queued, none decided
inline constexpr int kNoRequestOfId = 16;

} // namespace ox::rc
