/*
 * Saves a scene through a StepExportContext and refuses to load. Both saveMeshes versions end in
 * saveMeshesToStep, which works in a fixed order: header, shared context entities, node tree,
 * product categories, footer. The schema is loaded once by the constructor and only read
 * afterwards, while the writer's state lives in a context made for each save.
 */
#include "drivers/meshdrivers/step/StepMeshDriver.h"

#include "drivers/meshdrivers/detail/oxSafeFileWriter.h"
#include "drivers/meshdrivers/detail/oxSingleRoot.h"
#include "drivers/meshdrivers/step/ExpressSchema.h"
#include "drivers/meshdrivers/step/detail/StepExportContext.h"

#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "system/oxIoDevice.h"
#include "system/oxLog.h"
#include "system/oxStringUtils.h"

namespace ox::step {

const char* const StepMeshDriver::kDisableOption = "NoOxStepMeshDriver";

StepMeshDriver::StepMeshDriver(const std::string& schemaPath) : mSchema(std::make_unique<express::ExpressSchema>())
{
    // A null mSchema is the one sign of a failed load: the constructor still completes, and each
    // save then returns false.
    if (!mSchema->loadSchema(schemaPath))
        mSchema.reset();
    mSaveExtensions = {"stp", "step"};
}

StepMeshDriver::~StepMeshDriver() = default;

StepMeshDriver::HandleRequestResult StepMeshDriver::canSave(const std::string& extension,
                                                            const oxVariantMapImpl& options) const
{
    // Only the presence of the key counts, so even a false value turns the driver off.
    if (options.find(kDisableOption) != options.end())
        return CANNOT_HANDLE;
    return oxCoreMeshDriver::canSave(extension, options);
}

bool StepMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>&, oxIoDevice&, oxProgressNotifierInterface*,
                                const oxVariantMapImpl&, oxCatalog<oxImage>&)
{
    return false;
}

bool StepMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>&, const std::string&, oxProgressNotifierInterface*,
                                const oxVariantMapImpl&, oxCatalog<oxImage>&)
{
    return false;
}

bool StepMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                oxProgressNotifierInterface* notifier, const oxVariantMapImpl&, bool)
{
    return saveMeshesToStep(objects, device, notifier, "InMemory");
}

bool StepMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                oxProgressNotifierInterface* notifier, const oxVariantMapImpl&, bool)
{
    // Tested before any file work starts; saveMeshesToStep repeats both tests for callers that
    // bring their own device.
    if (!mSchema || !meshdrivers::singleSpatialRoot(objects))
        return false;
    const std::string name = oxStringUtils::ExtractFileBaseName(fileName);
    return meshdrivers::saveFileSafely(
        fileName, [&](oxIoDevice& device) { return saveMeshesToStep(objects, device, notifier, name); });
}

bool StepMeshDriver::saveMeshesToStep(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                      oxProgressNotifierInterface* notifier, const std::string& name) const
{
    oxSpatial* root = meshdrivers::singleSpatialRoot(objects);
    if (!mSchema || !root)
        return false;
    StepExportContext context(notifier);
    if (!context.writer.beginWritePart21(name, mSchema.get(), &device))
        return false;
    const auto* units =
        oxStaticCast<oxWorldUnitsMetaData>(root->findMetadata(oxWorldUnitsMetaData::MetadataTypeId));
    // units may be null, which means metres. The result can be ignored because a failed write
    // sticks in the writer and makes exportNode return false.
    context.writeContextEntities(units);
    StepExportContext::ProductIds* ids = nullptr;
    // The ids are of use to a parent node only; the root has none, so they are not read here.
    if (!context.exportNode(root, &ids)) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Fail to save spatial tree in step " << root->GetType().GetName();
        return false;
    }
    // Has to follow the tree, which fills the product lists written here.
    context.writeProductCategories();
    return context.writer.endWritePart21() && device.good() && !context.writer.isWriteError();
}

} // namespace ox::step
