#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/io/oxCoreDriver.h"

#include <string>

namespace ox {

// The plain-text driver, also the base of richer text drivers. The text-file
// manager asks with an empty format, so this one takes every read and
// refuses every write.
class OX_SCENEGRAPH_API oxCoreTextDriver : public oxCoreDriver<std::string, std::string> {
public:
    // Longest row readText accepts, line end excluded.
    static constexpr int kMaxRowLength = 2047;

    oxCoreTextDriver() = default;
    ~oxCoreTextDriver() override = default;

    // PREFERRED for the empty format, else CANNOT_HANDLE.
    HandleRequestResult canLoad(const std::string& format, const oxVariantMapImpl& options) const override;
    HandleRequestResult canSave(const std::string& format, const oxVariantMapImpl& options) const override;

    // Reads the non-empty rows, each followed by "\n". An over-long row stops
    // the read with a warning; text keeps the rows read until then.
    [[nodiscard]] virtual bool readTextFile(std::string& text, const std::string& fileName) const;
    // Writing is left to derived drivers: always false here.
    [[nodiscard]] virtual bool saveTextFile(const std::string& text, const std::string& fileName) const;
};

} // namespace ox
