#include "kernel/kydKernelApi.h"

// The update library looks this mark up by name: a kernel that carries it
// belongs to a build that updates itself. A build handed out through an
// application store leaves it out, and the updater then starts the viewer
// straight away.
#ifndef KYD_STORE_BUILD
extern "C" KYD_KERNEL_API const int csNoStore = 1;
#endif

namespace {
// The updater reads the installed version of the kernel from the library's
// bytes; it follows the kernel's version record.
[[gnu::used]] const char kFileVersionMarker[] = "FileVersion=2.4.4380.0";
} // namespace
