#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstdint>

namespace ox {

class oxEngineInterface;
class oxRC_WorkingThreadContext;
class oxResourceRequestClientInterface;

// One unit of work on a resource (load or free CPU or GPU data) that the
// resource controller schedules. Requests of one resource id meet through
// compare; queues are ordered by isHigherPriorityThan.
class OX_SCENEGRAPH_API oxRequestInterface {
public:
    // Level decides first; the weight orders requests of one level.
    struct RequestPriority {
        enum PredefinedPriorities : int32_t {
            PP_LOWEST = 0,
            PP_NEUTRAL = 1, // also what any value other than 0 and 2 means
            PP_HIGHEST = 2,
        };

        float weight = 0.0f;
        int32_t level = 0;

        RequestPriority() = default;
        RequestPriority(float priorityWeight, int32_t priorityLevel) : weight(priorityWeight), level(priorityLevel) {}
        RequestPriority(PredefinedPriorities predefined) { clearPriority(predefined); }

        void clearPriority(PredefinedPriorities predefined);
        // Float equality: a NaN weight never matches.
        bool isPriority(PredefinedPriorities predefined) const;

        bool operator>(const RequestPriority& other) const
        {
            return level != other.level ? level > other.level : weight > other.weight;
        }
        bool operator>=(const RequestPriority& other) const
        {
            return level != other.level ? level > other.level : weight >= other.weight;
        }
        bool operator<(const RequestPriority& other) const
        {
            return level != other.level ? level < other.level : weight < other.weight;
        }
        bool operator<=(const RequestPriority& other) const
        {
            return level != other.level ? level < other.level : weight <= other.weight;
        }
        bool operator==(const RequestPriority& other) const { return level == other.level && weight == other.weight; }
        bool operator!=(const RequestPriority& other) const { return !(*this == other); }
    };

    enum ThreadingPolicy : int32_t {
        TP_MAIN_THREAD = 0,   // never executed on a worker
        TP_WORKER_THREAD = 1, // execute runs on a worker under the CPU memory budget
    };

    // The main-thread queue a request ends in.
    enum ExecutionPolicy : int32_t {
        EP_FINALIZE_FIRST = 0,
        EP_FINALIZE_ON_PICK = 1,
        EP_FINALIZE_DEFERRED = 2,
    };

    // Fields are threading first, but the constructor takes execution first.
    class SchedulingPolicy {
    public:
        SchedulingPolicy() = default;
        SchedulingPolicy(ExecutionPolicy execution, ThreadingPolicy threading)
            : mThreadingPolicy(threading), mExecutionPolicy(execution)
        {}

        void setPolicies(ExecutionPolicy execution, ThreadingPolicy threading)
        {
            mExecutionPolicy = execution;
            mThreadingPolicy = threading;
        }
        void setExecutionPolicy(ExecutionPolicy execution) { mExecutionPolicy = execution; }
        void setThreadingPolicy(ThreadingPolicy threading) { mThreadingPolicy = threading; }
        ExecutionPolicy getExecutionPolicy() const { return mExecutionPolicy; }
        ThreadingPolicy getThreadingPolicy() const { return mThreadingPolicy; }

    private:
        ThreadingPolicy mThreadingPolicy = TP_MAIN_THREAD;
        ExecutionPolicy mExecutionPolicy = EP_FINALIZE_ON_PICK;
    };

    // How a new request relates to a queued one of the same resource id. Any
    // other value counts as RCT_UNRELATED.
    enum RequestCompareType : int32_t {
        RCT_CANCEL_BOTH = 1,    // drop both
        RCT_REPLACE = 2,        // drop the queued one, keep the new one
        RCT_ALREADY_QUEUED = 4, // drop the new one
        RCT_UNRELATED = 8,
    };

    static constexpr uint64_t kNoResourceID = 0xFFFFFFFFFFFFFFFFull;

    oxRequestInterface(oxResourceRequestClientInterface* emitter, const SchedulingPolicy& policy)
        : mEmitter(emitter), mSchedulingPolicy(policy)
    {}
    oxRequestInterface(const oxRequestInterface&) = delete;
    oxRequestInterface& operator=(const oxRequestInterface&) = delete;
    virtual ~oxRequestInterface() = default;

    // Background work on a worker thread; must not touch main-thread state.
    virtual void execute(oxRC_WorkingThreadContext* context) = 0;
    // Called on the scheduler thread with a queued request of the same id.
    virtual RequestCompareType compare(oxRequestInterface* queued) = 0;
    // Bytes held from the moment a worker takes the request until it is finalised.
    virtual uint64_t getThreadCPUMemoryAllocation() const { return 0; }
    // A newer request cancelled this one; execute may be running meanwhile.
    virtual void cancelRequest() = 0;
    // Main thread; false asks to be called again later.
    virtual bool finalizeRequest(oxEngineInterface* engine) = 0;
    // Once, just before deletion; cancelled is true when the request was dropped.
    virtual void onFinished(bool cancelled) { (void)cancelled; }

    oxResourceRequestClientInterface* getEmitter() const { return mEmitter; }
    uint64_t getID() const { return mID; }
    void setID(uint64_t id) { mID = id; }
    const RequestPriority& getRequestPriority() const { return mPriority; }
    void setRequestPriority(const RequestPriority& priority) { mPriority = priority; }
    const SchedulingPolicy& getSchedulingPolicy() const { return mSchedulingPolicy; }
    SchedulingPolicy& editSchedulingPolicy() { return mSchedulingPolicy; }

    // The queue order: priority, then the older request (smaller id), then a
    // fixed order between two distinct objects. Never true for the object itself.
    bool isHigherPriorityThan(const oxRequestInterface& other) const;

private:
    oxResourceRequestClientInterface* mEmitter;
    uint64_t mID = kNoResourceID;
    RequestPriority mPriority;
    SchedulingPolicy mSchedulingPolicy;
};

} // namespace ox
