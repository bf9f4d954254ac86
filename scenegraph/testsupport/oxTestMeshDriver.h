#pragma once

#include "scenegraph/io/oxCoreMeshDriver.h"

#include <functional>
#include <string>
#include <vector>

namespace ox::test {

// A mesh driver with set answers that records what it was asked. Loads return
// the configured objects and messages; saves record the call.
class oxTestMeshDriver : public oxCoreMeshDriver {
public:
    oxTestMeshDriver(std::vector<std::string> loadExtensions = {}, std::vector<std::string> saveExtensions = {});

    // A fixed answer to canLoad and canSave; -1 keeps the extension rule of the base.
    int fixedAnswer = -1;
    mutable int canLoadCalls = 0;
    mutable int canSaveCalls = 0;
    mutable std::vector<std::string> askedExtensions;

    bool loadResult = true;
    std::vector<oxPointer<oxObject>> objectsToReturn;
    std::vector<oxErrorMessage> messagesToReport;
    int loadCalls = 0;
    int saveCalls = 0;
    std::string lastFileName;
    oxCatalog<oxImage>* lastCatalog = nullptr;
    // Called inside every load, for what a real driver would do there.
    std::function<void()> duringLoad;

    HandleRequestResult canLoad(const std::pair<oxIoDevice*, std::string>& request,
                                const oxVariantMapImpl& options) const override;
    HandleRequestResult canSave(const std::string& extension, const oxVariantMapImpl& options) const override;

    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;

    // Exposes the protected message adder.
    void report(int64_t code, int64_t line, const std::string& text) { addErrorMessage(code, line, text); }
    size_t messageCount() const { return mMessages.size(); }
};

} // namespace ox::test
