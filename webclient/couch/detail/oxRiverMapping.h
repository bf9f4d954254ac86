#pragma once

#include "system/oxVariant.h"

#include <string>

namespace ox::couch {

// The river's own copy of the mapping it applied, kept in the index metadata
// as "mappingzip", and the comparison that tells whether a wanted mapping
// can be applied in place.

// Base64 of the SHA-1 of the compact JSON text: 28 characters.
std::string computeMapHash(const oxVariant::oxVariantMapImpl& map);
// metadata["mappingzip"] = base64(little-endian 32-bit length + zlib stream of the compact JSON).
void storeMappingZip(const oxVariant::oxVariantMapImpl& mapping, oxVariant::oxVariantMapImpl& metadata);
// Empty when absent, unreadable, or claiming more than kMaxStoredMappingBytes.
oxVariant::oxVariantMapImpl loadMappingZip(const oxVariant::oxVariantMapImpl& metadata);
constexpr uint32_t kMaxStoredMappingBytes = uint32_t(64) << 20;

// Compatible when the new mapping only adds properties at levels whose
// effective "dynamic" is false; difference then holds those additions. The
// first incompatibility found ends the walk and names itself in message.
bool compareMapping(const oxVariant::oxVariantMapImpl& oldMap, const oxVariant::oxVariantMapImpl& newMap,
                    oxVariant::oxVariantMapImpl& difference, std::string& message, bool oldDynamic, bool newDynamic,
                    const std::string& path);

} // namespace ox::couch
