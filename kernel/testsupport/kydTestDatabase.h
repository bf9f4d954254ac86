#pragma once

#include "kernel/database/oxDMComponentId.h"
#include "kernel/database/oxDMInstanceId.h"
#include "system/oxVariant.h"

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace kyd {

class oxDMDatabase;

// Readable ids in test failures.
inline void PrintTo(const oxDMInstanceId& id, std::ostream* out)
{
    *out << "i" << id.id;
}
inline void PrintTo(const oxDMComponentId& id, std::ostream* out)
{
    *out << "c" << id.id;
}

namespace test {

std::vector<oxDMInstanceId> instanceIds(std::initializer_list<uint32_t> values);

// Every structural invariant of the database, checked from its tables: each
// used instance names a used component that lists it once, with the record's
// address at the same position; each component's two lists are parallel and
// name only its own live instances; parents and children agree both ways;
// roots are live, parentless and listed once; no parent chain loops; the
// counters agree with the slots. Empty when all hold, else one line per fault.
std::string checkDatabaseInvariants(const oxDMDatabase& database);

// A component of the database with a fresh instance attached below parent (0
// for a root); the instance id.
oxDMInstanceId addInstance(oxDMDatabase& database, oxDMInstanceId parent, const std::string& name = "");

// The type of the value under key in a metadata map; UNKNOWN when there is none.
inline ox::oxVariant::Type typeOf(const ox::oxVariantMapImpl& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? ox::oxVariant::UNKNOWN : it->second.getType();
}

} // namespace test
} // namespace kyd
