#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxCatalog.h"
#include "scenegraph/io/oxCoreDriver.h"
#include "scenegraph/io/oxErrorMessage.h"
#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxPointer.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ox {

class oxBaseStream;
class oxImage;
class oxIoDevice;
class oxProgressNotifierInterface;

using oxMeshDriverBase = oxCoreDriver<std::pair<oxIoDevice*, std::string>, std::string>;

// Base of the mesh and scene file drivers. A load request is (device or null,
// lower-case extension); a save request is the extension. The driver keeps
// the errors and warnings of its last load or save.
class OX_SCENEGRAPH_API oxCoreMeshDriver : public oxMeshDriverBase {
public:
    ~oxCoreMeshDriver() override;

    // PREFERRED when the extension is exactly one of the driver's (case-sensitive).
    HandleRequestResult canLoad(const std::pair<oxIoDevice*, std::string>& request,
                                const oxVariantMapImpl& options) const override;
    HandleRequestResult canSave(const std::string& extension, const oxVariantMapImpl& options) const override;

    // Loaded objects are appended to out; images is the catalogue in which
    // loaders share images by name. fileName is in the narrow path encoding.
    [[nodiscard]] virtual bool loadMeshes(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device,
                                          oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                          oxCatalog<oxImage>& images) = 0;
    [[nodiscard]] virtual bool loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                          oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                          oxCatalog<oxImage>& images) = 0;
    [[nodiscard]] virtual bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                          oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                          bool append) = 0;
    [[nodiscard]] virtual bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                          oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                          bool append) = 0;

    virtual std::vector<std::string> getLoadExtensions() const { return mLoadExtensions; }
    virtual std::vector<std::string> getSaveExtensions() const { return mSaveExtensions; }

    void clearErrorMessages();
    // Replaces out by a copy of the messages, in the order they were added.
    void getLastErrorsAndWarnings(std::vector<oxErrorMessage>& out) const;

protected:
    oxCoreMeshDriver();

    void addErrorMessage(int64_t code, int64_t line, const std::string& text);
    // Replaces the messages at once: a driver serving loads on several
    // threads publishes each load's list whole when it ends.
    void setErrorMessages(std::vector<oxErrorMessage> messages);
    // The scene-stream drivers' list of a load: the stream's refusal of it
    // as a whole (code 0), if any.
    void publishRefusal(const oxBaseStream& stream);

    std::vector<std::string> mLoadExtensions;
    std::vector<std::string> mSaveExtensions;
    // Only through the functions above, which take the lock.
    std::vector<oxErrorMessage> mMessages;
    mutable std::mutex mMessagesMutex;
};

} // namespace ox
