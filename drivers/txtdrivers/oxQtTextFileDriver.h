#pragma once

#include "drivers/txtdrivers/oxTxtDriversApi.h"

#include "scenegraph/io/oxCoreTextDriver.h"

namespace ox {

// Reads whole UTF-8 text files through Qt, whatever the locale; it writes none.
class OX_TXTDRIVERS_API oxQtTextFileDriver : public oxCoreTextDriver {
public:
    ~oxQtTextFileDriver() override = default;

    // The non-empty lines, each followed by "\n" (line ends "\n", "\r\n").
    // Backslashes in the UTF-8 file name are taken for slashes. False, with
    // an empty text, when the file cannot be opened.
    [[nodiscard]] bool readTextFile(std::string& text, const std::string& fileName) const override;
    // Always false: nothing is written.
    [[nodiscard]] bool saveTextFile(const std::string& text, const std::string& fileName) const override;
};

} // namespace ox
