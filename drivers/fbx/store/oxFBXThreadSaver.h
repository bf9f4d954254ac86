#pragma once

#include "drivers/fbx/oxFBXApi.h"
#include "system/oxThread.h"

namespace ox {

class oxFbxPeripheral;

// The writer thread of one out-of-core store.
class OX_FBX_API oxFBXThreadSaver : public oxThread {
public:
    explicit oxFBXThreadSaver(oxFbxPeripheral* peripheral) : mPeripheral(peripheral) {}
    ~oxFBXThreadSaver() override;

protected:
    void run() override;

private:
    oxFbxPeripheral* mPeripheral;
};

} // namespace ox
