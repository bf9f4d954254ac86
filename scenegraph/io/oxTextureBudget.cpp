/*
 * Keeps one current budget per thread, set by the outermost Scope and cleared when it ends.
 */
#include "scenegraph/io/oxTextureBudget.h"

namespace ox {

namespace {

thread_local oxTextureBudget* tCurrent = nullptr;

} // namespace

oxTextureBudget* oxTextureBudget::current()
{
    return tCurrent;
}

oxTextureBudget::Scope::Scope(uint64_t bytes)
{
    if (tCurrent)
        return;
    mOwned.reset(new oxTextureBudget(bytes));
    tCurrent = mOwned.get();
}

oxTextureBudget::Scope::~Scope()
{
    // An inner scope owns nothing, so its end leaves the outer budget current.
    if (mOwned)
        tCurrent = nullptr;
}

} // namespace ox
