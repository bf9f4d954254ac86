#pragma once

#include "drivers/meshdrivers/oxMeshDriversApi.h"

#include "scenegraph/io/oxCoreMeshDriver.h"

namespace ox {

// Writes the line sets of one sub-tree as an SVG drawing, projected onto the page
// described by the oxVectorialMetadata of the sub-tree's root. Saving only.
class OX_MESHDRIVERS_API SvgDriver : public oxCoreMeshDriver {
public:
    SvgDriver();
    ~SvgDriver() override;

    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    // objects holds exactly one spatial whose metadata holds the page. False
    // when the device failed or fell short or the notifier cancelled.
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;
    // fileName is a UTF-8 path; the old file stays unless the save succeeds.
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;
};

} // namespace ox
