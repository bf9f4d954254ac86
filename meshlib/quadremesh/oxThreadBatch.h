#pragma once

#include "meshlib/oxMeshLibApi.h"

#include <cstdint>

namespace ox {

// A fixed number of units of work, one thread each, joined before run
// returns. Subclasses supply runUnit and protect whatever their units share.
class OX_MESHLIB_API oxThreadBatch {
public:
    oxThreadBatch() = default;
    explicit oxThreadBatch(unsigned noThreads) : mNoThreads(noThreads) {}
    oxThreadBatch(const oxThreadBatch&) = default;
    oxThreadBatch(oxThreadBatch&&) = default;
    oxThreadBatch& operator=(const oxThreadBatch&) = default;
    oxThreadBatch& operator=(oxThreadBatch&&) = default;
    // Subclasses are deleted through this base by clients.
    virtual ~oxThreadBatch() = default;

    void setNoThreads(unsigned noThreads) { mNoThreads = noThreads; }
    unsigned getNoThreads() const { return mNoThreads; }

    // Starts every unit before waiting for any; returns once the slowest has
    // returned. A unit whose thread cannot be started runs on the calling
    // thread instead, so that no unit is ever skipped.
    void run();

protected:
    // Called once per run for each index below getNoThreads(), concurrently.
    virtual void runUnit(unsigned unit) = 0;

private:
    uint32_t mNoThreads = 0;
};

} // namespace ox
