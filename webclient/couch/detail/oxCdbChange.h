#pragma once

#include "webclient/couch/detail/oxCdbRev.h"

#include <cstdint>
#include <string>

namespace ox::couch {

// One change of one document as the change feed announced it.
struct CdbChange {
    std::string id;
    CdbRev rev;
    uint64_t seq = 0;
    bool deleted = false;
};

} // namespace ox::couch
