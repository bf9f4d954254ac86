#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/io/oxCoreMeshDriver.h"

#include <memory>
#include <string>
#include <vector>

namespace ox {

class oxUniversalStream;

// Mesh driver of "vub" universal streams. It keeps one stream for every call;
// the application registers its delegating devices and the chain to save
// with through editStream.
class OX_SCENEGRAPH_API oxUniversalStreamMeshDriver : public oxCoreMeshDriver {
public:
    oxUniversalStreamMeshDriver();
    ~oxUniversalStreamMeshDriver() override;

    oxUniversalStream& editStream() { return *mStream; }

    // Appends the top-level objects that are scene objects; true when at least one came.
    bool loadMeshes(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device, oxProgressNotifierInterface* notifier,
                    const oxVariantMapImpl& options, oxCatalog<oxImage>& images) override;
    bool loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                    oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                    oxCatalog<oxImage>& images) override;
    // append is refused (false, CRITICAL record, the file untouched): a
    // universal stream behind another one, or one without its inner header,
    // could never be loaded.
    bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                    oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options, bool append) override;
    bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                    oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options, bool append) override;

private:
    // Fills the stream's top-level list; false (nothing saved) when the save would be refused.
    bool prepareSave(const std::vector<oxPointer<oxObject>>& objects, oxProgressNotifierInterface* notifier,
                     const oxVariantMapImpl& options, bool append);

    std::unique_ptr<oxUniversalStream> mStream;
};

} // namespace ox
