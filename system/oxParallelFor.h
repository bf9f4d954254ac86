#pragma once

#include "system/oxSystemApi.h"

#include <cstddef>
#include <functional>

namespace ox {

// Runs body over [0, count) in chunks of at most grain items, on the calling
// thread and up to threads - 1 helpers (0: one per hardware thread). Chunks
// are numbered in order, so callers can keep per-chunk results and join them
// in the serial order. poll, when given, runs on the calling thread only,
// between its chunks, with the number of items finished since its last call;
// returning false stops the loop: chunks already started finish, the others
// never start. Answers whether every chunk ran. The helpers are threads kept
// for the whole process: a call that finds them busy (nested or concurrent
// loops) runs with fewer, at worst on the calling thread alone, and never
// waits for one to come free.
struct ParallelChunk {
    std::size_t index;
    std::size_t begin;
    std::size_t end;
};

OX_SYSTEM_API std::size_t parallelChunkCount(std::size_t count, std::size_t grain);

OX_SYSTEM_API bool parallelFor(std::size_t count, std::size_t grain, const std::function<void(const ParallelChunk&)>& body,
                               const std::function<bool(std::size_t finished)>& poll = {}, unsigned threads = 0);

} // namespace ox
