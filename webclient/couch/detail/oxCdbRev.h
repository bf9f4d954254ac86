#pragma once

#include <cstdint>
#include <string>

namespace ox::couch {

// A CouchDB revision text ("<generation>-<32 hex digits>") in comparable form.
struct CdbRev {
    uint8_t hash[16] = {};
    uint32_t number = 0;

    bool operator!=(const CdbRev& other) const;
    bool operator==(const CdbRev& other) const { return !(*this != other); }
};

// An empty text gives a zero revision quietly; a bad one is logged and keeps
// the parts read before the fault.
CdbRev parseCdbRev(const std::string& text);

} // namespace ox::couch
