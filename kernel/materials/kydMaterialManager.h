#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/core/oxPointer.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <vector>

namespace ox {
class oxMaterialState;
}

namespace kyd {

class oxDMIApplication;

// The materials of the model. Holds the template of the default material,
// which is cloned wherever a default material is needed and never put on
// geometry itself, and the names of the material types of the library.
class KYD_KERNEL_API kydMaterialManager : public QObject {
    Q_OBJECT
public:
    // noGpuTable: the engine is not the deferred one.
    kydMaterialManager(oxDMIApplication* application, bool noGpuTable, QObject* parent = nullptr);
    ~kydMaterialManager() override;

    oxDMIApplication* getApplication() const { return mApplication; }
    const ox::oxMaterialState* getDefaultMaterial() const { return mDefaultMaterial.get(); }
    bool hasNoGpuTable() const { return mNoGpuTable; }

    // The type name written for a material without type (-1): "3DTrelkUnknown".
    static const QString& GetUnknownMaterialType();
    static const std::vector<QString>& GetMaterialTypeNames();
    static void SetMaterialTypeNames(const std::vector<QString>& names);
    static void ClearMaterialTypeNames();

private:
    oxDMIApplication* mApplication;
    ox::oxPointer<ox::oxMaterialState> mDefaultMaterial;
    bool mNoGpuTable;
};

} // namespace kyd
