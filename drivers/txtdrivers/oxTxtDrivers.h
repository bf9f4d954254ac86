#pragma once

#include "drivers/txtdrivers/oxTxtDriversApi.h"

#include "system/oxVersionRecord.h"

namespace ox {

class LibInitCounter;

// The first call registers the library's text-file, INI and material
// drivers with the I/O manager of the scene graph, which must be started
// before; later calls only count.
OX_TXTDRIVERS_API void initializeOxTxtDrivers();
// The last call unregisters and deletes them, so that a later start makes new ones.
OX_TXTDRIVERS_API void terminateOxTxtDrivers();
OX_TXTDRIVERS_API LibInitCounter& txtDriversInitCounter();

namespace oxTxtDrivers {
// Version numbers and texts of the text-driver library.
OX_DECLARE_VERSION_RECORD(OX_TXTDRIVERS_API);
} // namespace oxTxtDrivers

} // namespace ox
