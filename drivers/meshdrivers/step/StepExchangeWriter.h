#pragma once

#include "drivers/meshdrivers/oxMeshDriversApi.h"
#include "drivers/meshdrivers/step/ExpressSchema.h"
#include "drivers/meshdrivers/step/StepExchangeWriterUserData.h"

#include "system/oxVariant.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ox {
class oxIoDevice;
}

namespace ox::step {

// Writes an ISO 10303-21 exchange file instance by instance. Attribute values
// are given by name; the order, the "$" of missing optional attributes and
// the "*" of derived ones come from the EXPRESS schema. The first failure is
// sticky: later writes and the end fail too, so a caller tests the end only.
class OX_MESHDRIVERS_API Part21Writer {
public:
    Part21Writer() = default;

    // Resets the writer and writes the header section; name (UTF-8) becomes
    // the FILE_NAME name. The schema and the device are not owned.
    [[nodiscard]] bool beginWritePart21(const std::string& name, const express::ExpressSchema* schema,
                                        oxIoDevice* device);
    // One name: a simple instance; several: a complex one. id must have been
    // handed out by generateEntityId and not written yet.
    [[nodiscard]] bool writeEntity(const std::vector<std::string>& names, const oxVariantMapImpl& values,
                                   const Part21WriterUserData& id);
    [[nodiscard]] bool writeEntity(std::initializer_list<std::string> names, const oxVariantMapImpl& values,
                                   const Part21WriterUserData& id)
    {
        return writeEntity(std::vector<std::string>(names), values, id);
    }
    [[nodiscard]] bool writeEntity(const std::string& name, const oxVariantMapImpl& values,
                                   const Part21WriterUserData& id)
    {
        return writeEntity(std::vector<std::string>{name}, values, id);
    }
    // Fails unless every id handed out was written.
    [[nodiscard]] bool endWritePart21();
    Part21WriterUserData generateEntityId() { return Part21WriterUserData(mNextId++); }
    bool isWriteError() const { return mWriteError; }

    // Apostrophes and reverse solidi doubled, printable ASCII as it is, every
    // other code point as \X2\ or \X4\ hexadecimal. False on invalid UTF-8,
    // out then holding what came before the fault.
    static bool Utf8ToPart21Encoding(const std::string& in, std::string& out);
    // A real as Part 21 writes it: exact digits, always a decimal point.
    // False for NaN, which has no Part 21 form.
    static bool formatDouble(double value, std::string& out);

private:
    const express::AttributeLists* getEntityDefinition(const std::vector<std::string>& names);
    bool writeValue(const oxVariant& value);
    bool writeDouble(double value);
    bool writeUtf8Str(const std::string& text);
    bool writeBytes(const std::string& bytes);
    bool fail();
    void clearPart21Writer();

    std::set<uint64_t> mStreamedIds;
    std::map<std::vector<std::string>, express::AttributeLists> mDefinitions;
    const express::ExpressSchema* mSchema = nullptr;
    oxIoDevice* mDevice = nullptr;
    uint64_t mNextId = 1;
    bool mWriteError = false;
};

} // namespace ox::step
