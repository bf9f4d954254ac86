#pragma once

#include "drivers/coretechno/oxCaoMeshDriver.h"

#include "scenegraph/io/oxErrorMessage.h"

#include <string>
#include <vector>

namespace ox::test {

// One load through a CAD driver with what it leaves: the objects, the
// driver's messages and what the walk printed.
struct oxCaoLoadCall {
    std::vector<oxPointer<oxObject>> objects;
    std::vector<oxErrorMessage> messages;
    std::string printed;

    bool run(oxCaoMeshDriver& driver, const std::string& path, const oxVariantMapImpl& options);
    // The first message's text, else what was printed: for failure reports.
    std::string why() const { return messages.empty() ? printed : messages[0].text; }
};

} // namespace ox::test
