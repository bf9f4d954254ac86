#pragma once

#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "system/oxVariant.h"

#include <string>

namespace ox::annotation::detail {

// A key read as text: a string as it is, another kind through its text
// conversion, the default when the key is absent.
inline std::string readText(const oxVariantMapImpl& map, std::string_view key, const std::string& otherwise = {})
{
    const auto it = map.find(key);
    if (it == map.end())
        return otherwise;
    return it->second.getType() == oxVariant::STRING ? it->second.getString() : it->second.toString();
}

// A key read as a bool: false when absent.
inline bool readBool(const oxVariantMapImpl& map, std::string_view key)
{
    const auto it = map.find(key);
    return it != map.end() && it->second.toBool();
}

// Metadata nested deeper than a scene stream reads back is refused on import:
// the scene holding it could be saved but never loaded again.
inline std::string tooDeepMetadataMessage()
{
    return "'metadata' field nested deeper than " + std::to_string(oxSemanticMetaData::kMaxVariantDepth) + " levels";
}

} // namespace ox::annotation::detail
