#pragma once

#include <cstddef>
#include <cstdint>

namespace ox::test {

// Gives one input to every scene-stream reader as the scene-stream fuzz
// target does, so that a test replays a finding exactly as it was found: a
// file stream (its buffer size, and whether buffers and pixels stay in the
// file, chosen by the input's size), a universal stream whose header may name
// one pass-through layer, and a bare memory stream. The results are dropped:
// only crashes and sanitizer reports count. Leaves the load policies of
// buffers and images set; a test clears them afterwards.
void feedSceneStreamReaders(const uint8_t* data, size_t size);

} // namespace ox::test
