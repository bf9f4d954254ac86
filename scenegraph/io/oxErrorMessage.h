#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

namespace ox {

// One error or warning of a driver's last load or save. line is a position in
// the file (usually a line number), -1 when there is none; code is the
// driver's own message code.
struct OX_SCENEGRAPH_API oxErrorMessage {
    int64_t line = -1;
    int64_t code = 0;
    std::string text;

    oxErrorMessage() = default;
    oxErrorMessage(int64_t messageCode, int64_t messageLine, std::string messageText)
        : line(messageLine), code(messageCode), text(std::move(messageText))
    {}

    bool operator<(const oxErrorMessage& other) const
    {
        return std::tie(line, code, text) < std::tie(other.line, other.code, other.text);
    }
    bool operator==(const oxErrorMessage& other) const
    {
        return line == other.line && code == other.code && text == other.text;
    }
};

} // namespace ox
