#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/metadata/oxMetadataInterface.h"
#include "system/oxVariant.h"

#include <cstdint>
#include <string>

namespace ox {

class oxBaseStream;

// The semantic attributes of a spatial (a CAD part's or an imported node's),
// as a map from attribute name to value.
//
// Also the one binary encoding of variant values in scene streams, which the
// model-database streams share: an int32 type code, then the payload. Three
// payloads depend on the stream version: integers are 64-bit from 6.12 (32-bit
// before), string lists and maps are carried from 6.08, lists from 6.12; older
// streams write the code alone and read those back empty. A code that carries
// no payload reads as UNKNOWN.
class OX_SCENEGRAPH_API oxSemanticMetaData : public oxMetadataInterface {
    OX_DECLARE_RTTI
public:
    static constexpr int MetadataTypeId = 3;
    // Nesting a damaged stream may claim before the read gives up; real
    // attribute trees are a few levels deep.
    static constexpr int kMaxVariantDepth = 128;

    oxSemanticMetaData();
    ~oxSemanticMetaData() override;

    OX_NO_CONTROLLERS_NO_NAME()

    oxVariantMapImpl& edit() { return mAttributes; }
    const oxVariantMapImpl& get() const { return mAttributes; }
    oxVariantMapImpl::const_iterator begin() const { return mAttributes.begin(); }
    oxVariantMapImpl::const_iterator end() const { return mAttributes.end(); }

    // Moves every entry of source in (source keeps empty values): a new name
    // is inserted, a present one gathers both values (two strings become a
    // string list, two maps merge, anything else becomes a list).
    void addAndDestroy(oxVariantMapImpl& source);
    void addAndDestroy(const std::string& name, oxVariant& value);
    void clear() { mAttributes.clear(); }

    // Whether LoadVariant, or LoadVariantMap for a map, reads the value back:
    // non-empty maps and lists nest at most kMaxVariantDepth levels, a map's
    // own level counted. The Save operations fail the stream for anything
    // deeper (the record is still written whole).
    static bool FitsVariantDepth(const oxVariant& value);
    static bool FitsVariantDepth(const oxVariantMapImpl& map);

    // Sizes are exactly what the Save operations write at the stream's version.
    static int64_t GetDiskUsedVariant(const oxBaseStream& stream, const oxVariant& value);
    static void SaveVariant(oxBaseStream& stream, const oxVariant& value);
    // Counts are checked against the bytes left before anything is allocated;
    // a damaged stream is marked failed.
    static void LoadVariant(oxBaseStream& stream, oxVariant& value);

    // A uint32 entry count, then name and value per entry in name order.
    static int64_t GetDiskUsedVariantMap(const oxBaseStream& stream, const oxVariantMapImpl& map);
    static void SaveVariantMap(oxBaseStream& stream, const oxVariantMapImpl& map);
    // Adds to map without clearing it; a name present already keeps its value.
    static void LoadVariantMap(oxBaseStream& stream, oxVariantMapImpl& map);

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // Replaces the target's map with a copy of this one.
    bool Clone(oxRttiInterface*& target) const override;

private:
    oxVariantMapImpl mAttributes;
};

} // namespace ox
