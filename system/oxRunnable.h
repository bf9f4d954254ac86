#pragma once

namespace ox {

// A task an oxLegacyThread runs.
class oxRunnable {
public:
    virtual void run() = 0;

protected:
    ~oxRunnable() = default;
};

} // namespace ox
