#pragma once

namespace ox {

// A task that can be started and asked to stop, for callers that keep tasks
// apart from the threads that run them.
class oxRunnableInterface {
public:
    virtual ~oxRunnableInterface() = default;
    virtual void run() = 0;
    virtual void requestStop() = 0;
};

} // namespace ox
