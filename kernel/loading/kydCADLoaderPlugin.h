#pragma once

#include "kernel/application/kydAppEventListener.h"
#include "kernel/kydKernelApi.h"

#include <memory>
#include <string>

namespace kyd {

class kydMeshLoader;
class oxDMIApplication;

// Creates the kernel's CAD driver, registers it with the I/O manager's mesh
// drivers (after those registered before) and hands it to the model manager's
// load thread. As an application-event listener it restarts the CAD bridge's
// adapter after each load or cancellation that went through the driver. GUI
// thread only.
class KYD_KERNEL_API kydCADLoaderPlugin : public kydAppEventListener {
public:
    explicit kydCADLoaderPlugin(oxDMIApplication* application);
    // Call finalizePlugin first: the driver is not removed here.
    ~kydCADLoaderPlugin() override;

    // Once per run, after the model manager exists. Always true.
    bool initializePlugin();
    // Takes the driver from the model manager and the registry, and deletes it.
    void finalizePlugin();
    void onAppEvent(kydAppEvent event) override;

    kydMeshLoader* getMeshLoader() const { return mDriver.get(); }

protected:
    // The restart of the adapter, by absolute path only: a bare file name
    // would let the search path (current folder, LD_LIBRARY_PATH) choose the
    // code. The answer is not checked. Tests count the calls here.
    virtual void reloadCadInterface(const std::string& absolutePath);

private:
    oxDMIApplication* mApplication;
    std::unique_ptr<kydMeshLoader> mDriver;
};

} // namespace kyd
