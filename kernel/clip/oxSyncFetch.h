#pragma once

#include "kernel/kydKernelApi.h"

#include <cstdint>

namespace ox {
class oxResourceController;
class oxTriangles;
} // namespace ox

// Reads a geometry's triangles at once on the calling thread: the load takes
// both buffers out of the resource controller's hands and loads what is not
// in memory; the unload frees what the load brought in and gives the buffers
// back their former state. Called in pairs, on one thread, with one record.
namespace ox::oxSyncFetch {

struct ResourceData {
    int32_t vertexBufferState = 0;
    int32_t indexBufferState = 0;
    bool vertexBufferLoadOk = false;
    bool indexBufferLoadOk = false;
    bool vertexBufferFetched = false;
    bool indexBufferFetched = false;

    // Both buffers' data are in memory between the two calls.
    bool readable() const
    {
        return vertexBufferLoadOk && indexBufferLoadOk;
    }
};

// When a resource controller is given, the state switch and the loads run
// while it is paused, so that none of its workers loads or frees the same
// buffers meanwhile; it is resumed before returning. A load that leaves the
// data missing clears its flag and writes one WARNING record.
KYD_KERNEL_API void CheckAndLoadGeometry(const oxTriangles* geometry, ResourceData& data,
                                         oxResourceController* controller = nullptr);
// Frees only what the load brought in, then restores the states (vertex
// buffer first); under the controller's pause like the load.
KYD_KERNEL_API void CheckAndUnloadGeometry(const oxTriangles* geometry, const ResourceData& data,
                                           oxResourceController* controller = nullptr);

} // namespace ox::oxSyncFetch
