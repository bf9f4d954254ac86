#pragma once

#include "drivers/meshdrivers/oxMeshDriversApi.h"

#include "scenegraph/io/oxCoreMeshDriver.h"

namespace ox {

// Loads and saves "vez" files: the scene stream of the top-level objects,
// deflated (oxCompressedFileStream).
class OX_MESHDRIVERS_API oxCompressedFileStreamMeshDriver : public oxCoreMeshDriver {
public:
    static constexpr int kBufferSize = 1048576;

    oxCompressedFileStreamMeshDriver();
    ~oxCompressedFileStreamMeshDriver() override;

    // Appends the top-level objects; true when at least one came.
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    // fileName is a UTF-8 path.
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    // omitHeader writes the records without the stream header; the version
    // comes from the options "versionMajor" and "versionMinor".
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool omitHeader) override;
    // The file is written beside the target and replaces it only once it is
    // complete: a refused, failed or cancelled save leaves the old file.
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool omitHeader) override;
};

} // namespace ox
