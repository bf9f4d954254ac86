#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/io/oxCoreTextDriver.h"
#include "scenegraph/io/oxTemplateManager.h"

namespace ox {

// Registry of the text drivers. Every driver that takes the empty format is
// tried, the last registered first, until one succeeds.
class OX_SCENEGRAPH_API oxTextFileManager : public oxTemplateManager<oxCoreTextDriver> {
public:
    // On failure: a warning, an empty text and false.
    [[nodiscard]] bool readTextFile(std::string& text, const std::string& fileName) const;
    [[nodiscard]] bool saveTextFile(const std::string& text, const std::string& fileName) const;

private:
    friend class oxIoManager;
    oxTextFileManager() = default;
    ~oxTextFileManager() = default;
};

} // namespace ox
