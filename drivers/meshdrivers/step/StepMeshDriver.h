#pragma once

#include "drivers/meshdrivers/oxMeshDriversApi.h"

#include "scenegraph/io/oxCoreMeshDriver.h"

#include <memory>
#include <string>

namespace ox::express {
class ExpressSchema;
}

namespace ox::step {

// Saves a node tree as an AP242 product structure ("stp", "step"): products
// placed by the nodes' transforms, external references as document
// references, metadata as properties. No geometry; no loading.
class OX_MESHDRIVERS_API StepMeshDriver : public oxCoreMeshDriver {
public:
    static const char* const kDisableOption; // "NoOxStepMeshDriver"

    // schemaPath: the long-form EXPRESS schema (UTF-8).
    explicit StepMeshDriver(const std::string& schemaPath);
    ~StepMeshDriver() override;

    bool isSchemaValid() const { return mSchema != nullptr; }

    // Nothing when the options hold "NoOxStepMeshDriver".
    HandleRequestResult canSave(const std::string& extension, const oxVariantMapImpl& options) const override;
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    // FILE_NAME 'InMemory'.
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;
    // FILE_NAME: the file's base name. The old file stays unless the save succeeds.
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;

    [[nodiscard]] bool saveMeshesToStep(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                        oxProgressNotifierInterface* notifier, const std::string& name) const;

private:
    std::unique_ptr<express::ExpressSchema> mSchema;
};

} // namespace ox::step
