/*
 * Adapts the CAD mesh driver to the kernel by overriding the hooks with which it builds materials
 * and placements. Repeated components become kydInstance nodes that refer to the existing subtree,
 * and materials take their lighting from the driver's default material. The face and geometry
 * hooks log a message and fall back to the base class.
 */
#include "kernel/loading/kydMeshLoader.h"

#include "kernel/database/kydInstance.h"

#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxLog.h"

namespace kyd {

namespace {

void logUnexpected(const char* text)
{
    // Without a log instance the message is dropped, so callers need no check.
    if (ox::oxLog::msInstance)
        ox::oxLogObject(ox::oxLogType::DEBUG, "", ox::oxLog::msInstance, nullptr) << text;
}

} // namespace

kydMeshLoader::kydMeshLoader() = default;

kydMeshLoader::~kydMeshLoader() = default;

// The unnamed parameters, the file's ambient, specular and shininess, are ignored on purpose. The
// default material must exist, as it is read at once.
ox::oxMaterialState* kydMeshLoader::createMaterial(const Wm4::ColorRGB& diffuse, const Wm4::ColorRGB&,
                                                   const Wm4::ColorRGB&, float, float alpha, float third)
{
    const ox::oxMaterialState* lighting = getDefaultMaterial();
    return oxCaoMeshDriver::createMaterial(diffuse, lighting->getAmbient(), lighting->getSpecular(),
                                           lighting->getShininess(), alpha, third);
}

ox::oxSpatial* kydMeshLoader::instanciateFace(Id parentId, ox::oxNode* parent, const Transformation& transformation,
                                              const std::string& name, Id id, ox::oxSpatial* existing,
                                              ox::oxVariantMapImpl& instanceMetadata)
{
    logUnexpected("kydMeshLoader::instanciateFace should not happen");
    return oxCaoMeshDriver::instanciateFace(parentId, parent, transformation, name, id, existing, instanceMetadata);
}

ox::oxGeometry* kydMeshLoader::instanciateGeometry(ox::oxGeometry* geometry)
{
    logUnexpected("kydMeshLoader::instanciateGeometry should not happen");
    return oxCaoMeshDriver::instanciateGeometry(geometry);
}

// Does not call the base or attach the result to the parent; parent and ids are unused.
ox::oxSpatial* kydMeshLoader::instanciateComponent(Id, ox::oxNode*, const Transformation& transformation,
                                                   const std::string& name, Id, ox::oxSpatial* existing,
                                                   ox::oxVariantMapImpl& instanceMetadata)
{
    auto* instance = new kydInstance;
    instance->setInstance(existing);
    instance->editLocalTransform(true) = transformation;
    if (!name.empty())
        instance->SetName(name);
    // Placements without attributes carry no metadata object at all.
    if (!instanceMetadata.empty()) {
        auto* metadata = new ox::oxInstanceMetaData;
        metadata->editMd() = instanceMetadata;
        instance->setMetadata(metadata);
    }
    return instance;
}

} // namespace kyd
