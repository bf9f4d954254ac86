#pragma once

namespace ox {

class oxBaseStream;

namespace annotation::detail {

// Puts the stream in its error state and fails the load in progress, so that
// the reader stops at the record that cannot be read.
void markStreamFailed(oxBaseStream& stream);

} // namespace annotation::detail
} // namespace ox
