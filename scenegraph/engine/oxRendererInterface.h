#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/resources/oxDynamicLoadingResourceHandler.h"

namespace ox {

class oxDynamicLoadingResource;
class oxHardwareRendererInterface;

// Holds the process-wide hardware renderer, and loads or frees a resource's
// CPU data at once on the calling thread through its CPU requests.
class OX_SCENEGRAPH_API oxRendererInterface {
public:
    virtual ~oxRendererInterface() = default;

    // Setting does not delete a previous renderer.
    static void SetHardwareRenderer(oxHardwareRendererInterface* renderer) { msHardwareRenderer = renderer; }
    static oxHardwareRendererInterface* GetHardwareRenderer() { return msHardwareRenderer; }
    // Both do nothing without a renderer.
    static void InitializeRenderer();
    static void FinalizeRenderer();

    // Nothing for a resource the resource controller controls or whose data
    // is in memory; otherwise its CPU load request is built, executed and
    // applied here. The data may still be missing afterwards when the read
    // failed: callers test isCPUResident.
    static oxDynamicLoadingResourceHandler::ReturnCode LoadCPUData(oxDynamicLoadingResource* resource);
    // Frees the data of a resident, uncontrolled resource through its CPU
    // delete request: only when it can be read back (file path) unless forced.
    static oxDynamicLoadingResourceHandler::ReturnCode DeleteCPUData(oxDynamicLoadingResource* resource, bool force);

private:
    static oxHardwareRendererInterface* msHardwareRenderer;
};

} // namespace ox
