#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/materials/MaterialId.h"

#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace ox {
class oxGenericRenderingContext;
class oxGPUTextureBuffer;
class oxMaterialState;
} // namespace ox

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

    // The GPU material table, the highlight material and the selection pulse
    // (kydMaterialManagerGpu.cpp).
public:
    // Two RGBA texels per material: diffuse and self-illumination, then
    // specular (times its level) and shininess. Slot 0 is never written: the
    // shaders draw ids up to 0 with the highlight, so a material there
    // would glow. Null before the first frame and with the software engine.
    const ox::oxGPUTextureBuffer* getGPUTextureBuffer() const { return mGpuTable.get(); }
    // Slots of the table; 0 before it exists.
    unsigned int getMaxGPUMaterial() const { return mGpuCapacity; }
    int getPixelsPerMaterial() const { return 2; }
    // Only once the table exists.
    int getMaterialsPerRow() const;
    // Selected geometry is drawn with it; its colours follow the pulse.
    ox::oxMaterialState* getHighlightMaterial() const;
    float getPulse() const { return mPulse; }
    bool getPulseEnabled() const { return mPulseEnabled; }
    // Off freezes the highlight half-way (screenshots must not catch it mid-pulse).
    void setPulseEnabled(bool enabled);
    // Once per frame: makes the table, uploads it after a change, advances
    // the pulse and keeps the view redrawing while something is selected,
    // unless the computer saves its battery.
    void updateController(ox::oxGenericRenderingContext* context);
    void clearController() {}
    // Writes the slot of id; ids 0 and from getMaxGPUMaterial() on are ignored.
    void setGPUMaterial(uint32_t id, const ox::oxMaterialState* state);
    void markGPUTableDirty() { mGpuTableDirty = true; }
    static const Wm4::ColorRGB& HighlightColor();

private:
    struct GpuTableDeleter {
        void operator()(ox::oxGPUTextureBuffer* table) const;
    };
    void createMaterialTexture();

    std::unique_ptr<ox::oxGPUTextureBuffer, GpuTableDeleter> mGpuTable;
    uint32_t mGpuCapacity = 0;
    bool mGpuTableDirty = false;
    int32_t mPulsePhase = 0;
    float mPulse = 0.0f;
    bool mPulseEnabled = true;
    // Made on first use, so that this header needs no material definition.
    mutable ox::oxPointer<ox::oxMaterialState> mHighlightMaterial;

    // Which view material each instance uses, both ways
    // (kydMaterialManagerViewTable.cpp).
public:
    // 0 for an instance outside the table or without a view material.
    MaterialId getViewMaterialIdFromInstance(const oxDMInstanceId& id) const;
    // May list sub-instances; a shared empty list for an unknown material.
    const std::vector<oxDMInstanceId>& getViewDMInstancesFromMaterial(MaterialId id) const;
    // Moves one instance onto a view material (0: none); false for id 0.
    bool _changeViewMaterialOfInstance(oxDMInstanceId id, MaterialId material);

private:
    std::vector<MaterialId> mViewMaterialOfInstance;
    std::map<MaterialId, std::vector<oxDMInstanceId>> mViewInstances;
};

} // namespace kyd
