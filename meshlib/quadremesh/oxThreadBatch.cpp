#include "meshlib/quadremesh/oxThreadBatch.h"

#include <system_error>
#include <thread>
#include <vector>

namespace ox {

void oxThreadBatch::run()
{
    std::vector<std::thread> threads;
    threads.reserve(mNoThreads);
    std::vector<unsigned> notStarted;
    for (unsigned unit = 0; unit < mNoThreads; ++unit) {
        try {
            threads.emplace_back([this, unit] { runUnit(unit); });
        } catch (const std::system_error&) {
            notStarted.push_back(unit);
        }
    }
    // Run after all others are started, so the started ones are not held
    // back behind them.
    for (unsigned unit : notStarted)
        runUnit(unit);
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace ox
