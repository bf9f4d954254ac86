#pragma once

#include "drivers/vrml/detail/VrmlTokens.h"

#include <stdexcept>
#include <string>

namespace ox::vrml {

class VrmlLoader;

// What the generated scanner throws where it would end the process (no
// memory, or a token too long for its buffer): the load fails instead.
class VrmlScannerFatal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One scanner state per parse, over the loader's open input.
class VrmlScanner {
public:
    // Longest single match the scanner's buffer may grow to hold.
    static constexpr size_t kMaxTokenBytes = size_t(16) << 20;

    explicit VrmlScanner(VrmlLoader& loader);
    ~VrmlScanner();
    VrmlScanner(const VrmlScanner&) = delete;
    VrmlScanner& operator=(const VrmlScanner&) = delete;

    // False when the state could not be made.
    bool valid() const { return mState != nullptr; }
    // The next token; value and location written as the token says. After a
    // fatal error, -1 and failure() holds the message.
    int next(VrmlTokenValue& value, VrmlTokenLocation& location);
    const std::string& failure() const { return mFailure; }

    VrmlLoader& loader() const { return mLoader; }
    int line = 1;

private:
    VrmlLoader& mLoader;
    void* mState = nullptr;
    std::string mFailure;
};

// Parses the loader's open input: 0 accepted, 1 syntax error, 2 when the
// parser stacks would pass their limit.
int parseVrml(VrmlLoader& loader, VrmlScanner& scanner);

} // namespace ox::vrml
