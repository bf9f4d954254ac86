#pragma once

#include "drivers/meshdrivers/oxMeshDriversApi.h"

#include "scenegraph/io/oxCoreMeshDriver.h"

namespace ox {

// Writes the triangle meshes of one sub-tree as one binary STL file, moved so
// that the lowest corner of all their transformed vertices is the origin.
// Saving only.
class OX_MESHDRIVERS_API StlMeshDriver : public oxCoreMeshDriver {
public:
    static const char* const kHeaderText; // "Stl binary file, Korvane exporter"

    StlMeshDriver();
    ~StlMeshDriver() override;

    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    // objects holds exactly one spatial, the root. False when the device
    // failed or fell short, the notifier cancelled, or a mesh's indices leave
    // its vertices.
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;
    // fileName is a UTF-8 path; the old file stays unless the save succeeds.
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;
};

} // namespace ox
