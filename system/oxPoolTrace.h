#pragma once

#include "system/oxSystemApi.h"

namespace ox::concurrent {

// Moments of one pool computation, for studying how its threads start and
// finish. Recorded only when the environment variable OX_POOL_TRACE is set;
// the process then prints, at its end, each thread's median moments against
// the moment the workers were called, per worker count, and with
// OX_POOL_TRACE=raw every computation's moments before them.
enum class PoolMark : unsigned {
    Enter,     // the submitter holds the pool
    Ring,      // the submitter calls the workers
    Rung,      // the submitter is back from calling them
    Woken,     // a worker stops waiting
    Assigned,  // a worker holds the pool mutex and its assignment
    FirstItem, // the thread starts walking
    WalkOver,  // the thread finds nothing left
    Ended,     // the thread's end-of-walk work is done
    Relocked,  // the thread holds the pool mutex again
    Left,      // a worker gave its assignment back
    AllDone,   // the submitter saw every worker leave
    Count
};

// Whether OX_POOL_TRACE was set when the process started.
OX_SYSTEM_API bool poolTraceOn();
// Records mark for the calling thread in the running computation.
OX_SYSTEM_API void markPoolSlow(PoolMark mark);
inline void markPool(PoolMark mark)
{
    if (poolTraceOn()) [[unlikely]]
        markPoolSlow(mark);
}
// The calling thread's place in the pool's table: worker index, or the
// worker count for the submitter; -1 for none.
OX_SYSTEM_API void setPoolTraceSlot(int slot);
// A new computation of workers threads starts: the last one is kept.
OX_SYSTEM_API void beginPoolTrace(unsigned workers);

} // namespace ox::concurrent
