#pragma once

#include "webclient/couch/detail/oxCdbRev.h"
#include "webclient/couch/oxCouchSequence.h"

#include <cstdint>
#include <string>

namespace ox::couch {

// One change of one document as the change feed announced it.
struct CdbChange {
    std::string id;
    CdbRev rev;
    CouchSequence seq;
    bool deleted = false;
};

} // namespace ox::couch
