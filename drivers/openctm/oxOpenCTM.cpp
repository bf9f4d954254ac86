/*
 * Ties two stream factories and the version record to a use counter; the counter is a
 * function-local static, built on first use, so it exists however early in start-up either entry
 * point is called.
 */
#include "drivers/openctm/oxOpenCTM.h"

#include "drivers/openctm/oxCtmData.h"
#include "drivers/openctm/oxCtmGeometry.h"

#include "system/LibInitCounter.h"

namespace ox {

namespace {

LibInitCounter& counter()
{
    static LibInitCounter sCounter("ctm");
    return sCounter;
}

} // namespace

void initializeOxOpenCTM()
{
    if (!counter().incrementInitCounter())
        return;
    oxCtmData::RegisterFactory();
    oxCtmGeometry::RegisterFactory();
}

void terminateOxOpenCTM()
{
    if (!counter().decrementInitCounter())
        return;
    oxCtmGeometry::UnRegisterFactory();
    oxCtmData::UnRegisterFactory();
}

namespace oxOpenCTM {
OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3)
} // namespace oxOpenCTM

} // namespace ox
