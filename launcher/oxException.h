#pragma once

#include <exception>
#include <string>

namespace ox {

// The launcher's own failure: the text of what it tried, then the system's
// word on why (the dynamic loader's message), joined by ": ".
struct Exception : std::exception {
    Exception(const std::string& text, const char* systemText);
    Exception(const Exception&) = default;
    ~Exception() override;

    const char* what() const noexcept override { return mMessage.c_str(); }

private:
    std::string mMessage;
};

} // namespace ox
