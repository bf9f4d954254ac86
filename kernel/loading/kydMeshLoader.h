#pragma once

#include "kernel/kydKernelApi.h"

#include "drivers/coretechno/oxCaoMeshDriver.h"

namespace kyd {

// The kernel's CAD driver: every repeated placement of a component becomes a
// kydInstance placeholder, which the model manager turns into a copy sharing
// the component's buffers, and CAD materials keep only their colour and
// transparency, their lighting coming from the driver's default material.
class KYD_KERNEL_API kydMeshLoader : public ox::oxCaoMeshDriver {
public:
    kydMeshLoader();
    ~kydMeshLoader() override;

protected:
    // The diffuse colour and alpha given; ambient, specular and shininess of
    // the default material (the specular level too, through the base).
    ox::oxMaterialState* createMaterial(const Wm4::ColorRGB& diffuse, const Wm4::ColorRGB& ambient,
                                        const Wm4::ColorRGB& specular, float shininess, float alpha,
                                        float third) override;
    // Not expected from the bridge's walk: logged, then the base's answer.
    ox::oxSpatial* instanciateFace(Id parentId, ox::oxNode* parent, const Transformation& transformation,
                                   const std::string& name, Id id, ox::oxSpatial* existing,
                                   ox::oxVariantMapImpl& instanceMetadata) override;
    ox::oxGeometry* instanciateGeometry(ox::oxGeometry* geometry) override;
    // A new kydInstance holding existing (null allowed) at the placement, with
    // the name and, when there are any, the attributes as instance metadata.
    // The caller takes the reference and attaches it.
    ox::oxSpatial* instanciateComponent(Id parentId, ox::oxNode* parent, const Transformation& transformation,
                                        const std::string& name, Id id, ox::oxSpatial* existing,
                                        ox::oxVariantMapImpl& instanceMetadata) override;
};

} // namespace kyd
