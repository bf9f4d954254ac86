#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/io/oxCoreMeshDriver.h"
#include "scenegraph/stream/oxStreamVersion.h"

#include <map>
#include <string>
#include <vector>

namespace ox {

class oxDataStreamLoader;
class oxRtti;

// Mesh driver of the binary scene stream ("veb", "vab", "oxs", "fx"): reads
// and writes scene-stream files through an oxFileStream.
class OX_SCENEGRAPH_API oxFileStreamMeshDriver : public oxCoreMeshDriver {
public:
    // Option keys: the name recorded by device loads and saves, and the
    // version to write.
    static const std::string sOptionFileName;     // "filename"
    static const std::string sOptionVersionMajor; // "versionMajor"
    static const std::string sOptionVersionMinor; // "versionMinor"
    static constexpr int kDefaultBufferSize = 1048576;

    oxFileStreamMeshDriver();
    ~oxFileStreamMeshDriver() override;

    // Sizes below 8 bytes are raised to 8: the block reads need a whole block.
    void setStreamBufferSize(int readSize, int writeSize);
    void getStreamBufferSize(int& readSize, int& writeSize) const;

    // The driver does not own the loaders; unregister one before deleting it.
    bool registerStreamLoader(const oxRtti* type, oxDataStreamLoader* loader);
    bool unregisterStreamLoader(const oxRtti* type);

    static oxVariantMapImpl SetVersionToOptions(const oxStreamVersion& version);
    static void SetVersionToOptions(const oxStreamVersion& version, oxVariantMapImpl& options);
    // 6.30 unless both version keys are present.
    static oxStreamVersion GetVersionFromOptions(const oxVariantMapImpl& options);

    // Appends the top-level objects that are scene objects; true when at least one came.
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    // append writes a further stream, without header, after the existing
    // bytes; with nothing before it (no file, an empty file, a device at
    // position 0) the stream gets its header. Appending by file name reads
    // the file's header first: the records are written in its version (a
    // different version named in the options refuses the save), and a file
    // that is not a scene stream is left alone (false). Every refusal, the
    // version or a record too large among them, comes before the file is
    // opened, so that a refused save never empties its target.
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;

private:
    [[nodiscard]] bool loadFromDevice(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device,
                                      const std::string& fileName, oxProgressNotifierInterface* notifier,
                                      oxCatalog<oxImage>& images);

    int mReadBufferSize = kDefaultBufferSize;
    int mWriteBufferSize = kDefaultBufferSize;
    std::map<const oxRtti*, oxDataStreamLoader*> mStreamLoaders;
};

} // namespace ox
