/*
 * Wraps one tagged value so that it can travel inside an oxVariant to the writer; the tag says
 * which payload field counts, and a field that is not used keeps its default.
 */
#pragma once

#include "drivers/meshdrivers/oxMeshDriversApi.h"

#include "system/oxVariant.h"

#include <cstdint>
#include <string>

namespace ox::step {

// The Part 21 values an oxVariant cannot hold itself: an entity reference, an
// enumeration and the select value IDENTIFIER('.').
class OX_MESHDRIVERS_API Part21WriterUserData : public oxVariant::UserDataInterface {
public:
    // Undefined is what the default constructor leaves, so it doubles as "no id"; the writer
    // refuses it as a value.
    enum Type : int32_t { Undefined = 0, Ref = 1, Enum = 2, DotIdentifier = 3 };

    Part21WriterUserData() = default;
    // Fits DotIdentifier, which has no payload; a Ref built this way would keep id 0, which the
    // writer rejects.
    explicit Part21WriterUserData(Type type) : mType(type) {}
    // The name comes without dots; the writer adds them.
    explicit Part21WriterUserData(const std::string& enumValue) : mType(Enum), mEnumValue(enumValue) {}
    explicit Part21WriterUserData(uint64_t ref) : mType(Ref), mRef(ref) {}
    Part21WriterUserData(const Part21WriterUserData&) = default;
    Part21WriterUserData& operator=(const Part21WriterUserData&) = default;
    ~Part21WriterUserData() override;

    UserDataInterface* createCopy() const override { return new Part21WriterUserData(*this); }
    bool isEqualTo(const UserDataInterface* other) const override;
    bool operator==(const Part21WriterUserData& other) const
    {
        return mType == other.mType && mRef == other.mRef && mEnumValue == other.mEnumValue;
    }

    Type getType() const { return mType; }
    uint64_t getRef() const { return mRef; }
    const std::string& getEnumValue() const { return mEnumValue; }

    // The value as a variant, for attribute maps.
    oxVariant toVariant() const
    {
        oxVariant value;
        value.setUserData(*this);
        return value;
    }

private:
    Type mType = Undefined;
    uint64_t mRef = 0;
    std::string mEnumValue;
};

} // namespace ox::step
