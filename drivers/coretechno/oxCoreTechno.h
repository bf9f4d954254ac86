#pragma once

#include "drivers/coretechno/oxCoreTechnoApi.h"
#include "drivers/coretechno/oxCoreTechnoInterface.h"

#include <string>

namespace ox {

// Start-up of the CAD bridge. The kernel adapter library is loaded at run
// time, never linked, so the CAD kernel enters the process only once the
// bridge starts and can be reloaded while the application runs. Called on the
// main thread only; no lock.

// When the first initializeCoreTechno brings the kernel in. The kernel and the
// CAD libraries under it are large: a process that may never read a CAD file
// need not map them while it starts. Deferred, the first
// getCoreTechnoInterface loads and starts them, on the thread that asks
// (a load thread), once; the start-up answers whether the adapter is there.
enum class CoreTechnoStart { Now, OnFirstUse };

// Counted: only the first call loads the adapter and starts the kernel (or
// defers both); later calls answer the remembered result. registerDriver
// creates and registers the bridge's own mesh driver (before the adapter is
// loaded: it stays registered when the adapter is missing).
OX_CORETECHNO_API bool initializeCoreTechno(bool registerDriver, CoreTechnoStart start = CoreTechnoStart::Now);
OX_CORETECHNO_API void terminateCoreTechno();
// libraryPath is absolute: the process's search order never chooses the
// kernel. Answers true at once when an interface is already loaded.
[[nodiscard]] OX_CORETECHNO_API bool loadCoreTechnoInterface(const std::string& libraryPath);
OX_CORETECHNO_API void unloadCoreTechnoInterface();
// Unloads, loads from libraryPath (absolute, else refused) and starts the kernel.
[[nodiscard]] OX_CORETECHNO_API bool reloadCoreTechnoInterface(const std::string& libraryPath);
// Null when no interface is loaded. Read afresh by every load and save. Any
// thread may ask while a deferred start is pending.
OX_CORETECHNO_API oxCoreTechnoInterface* getCoreTechnoInterface();
// The adapter beside the bridge library: the path initializeCoreTechno loads.
OX_CORETECHNO_API std::string getDefaultCoreTechnoImplementationPath();

namespace oxCoreTechno {
using Version = oxCoreTechnoVersionRecord;
} // namespace oxCoreTechno

} // namespace ox
