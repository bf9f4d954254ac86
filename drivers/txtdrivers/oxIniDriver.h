#pragma once

#include "drivers/txtdrivers/oxTxtDriversApi.h"

#include "scenegraph/io/oxCoreIniDriver.h"

namespace ox {

// Reads and writes two-level key/value files ("ini" and effect files "fx")
// through Qt's INI settings, all texts UTF-8, file names too.
class OX_TXTDRIVERS_API oxIniDriver : public oxCoreIniDriver {
public:
    ~oxIniDriver() override = default;

    // PREFERRED for exactly "ini" and "fx".
    HandleRequestResult canLoad(const std::string& extension, const oxVariantMapImpl& options) const override;
    HandleRequestResult canSave(const std::string& extension, const oxVariantMapImpl& options) const override;

    // Adds the file's sections to sections (keys outside a section are not
    // read). A section already in sections is reported on the standard output
    // and keeps its entry; a section repeating one of its keys is reported and
    // dropped. A missing file reads as empty; false for a file that exists but
    // cannot be read.
    [[nodiscard]] bool readIniFile(oxIniSections& sections, const std::string& fileName) const override;
    // Replaces the file by one holding exactly sections; false when it cannot be written.
    [[nodiscard]] bool saveIniFile(const oxIniSections& sections, const std::string& fileName) const override;
};

} // namespace ox
