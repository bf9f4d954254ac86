#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <map>
#include <memory>
#include <string>

namespace ox {

// Per-worker data that requests keep between executions on the same worker
// thread, by name. The context owns the data.
class OX_SCENEGRAPH_API oxRC_WorkingThreadContext {
public:
    class ThreadData {
    public:
        virtual ~ThreadData() = default;
    };

    oxRC_WorkingThreadContext() = default;
    oxRC_WorkingThreadContext(const oxRC_WorkingThreadContext&) = delete;
    oxRC_WorkingThreadContext& operator=(const oxRC_WorkingThreadContext&) = delete;
    ~oxRC_WorkingThreadContext() { clear(); }

    // Takes the data and answers true; when the name is taken, takes nothing
    // and answers false (the caller keeps the data).
    bool setThreadData(const std::string& name, ThreadData* data);
    ThreadData* getThreadData(const std::string& name) const;
    // Hands the data of the name back to the caller; null when absent.
    ThreadData* removeThreadData(const std::string& name);
    void clear() { mData.clear(); }

private:
    std::map<std::string, std::unique_ptr<ThreadData>> mData;
};

} // namespace ox
