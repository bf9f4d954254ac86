#pragma once

#include "scenegraph/requests/oxRequestInterface.h"
#include "system/oxMutex.h"

#include <cstdint>

namespace ox::rc {

// Answers of the settle operations besides the compare values 1, 2 and 4.
inline constexpr int kNoDecision = 8; // requests of the id queued, none decided
inline constexpr int kNoRequestOfId = 16;

// What happens to a queued request that a new one cancels or replaces.
enum class DroppedRequestAction : int {
    FinishAndDelete = 0,        // waiting request: onFinished(true), delete
    CancelRunning = 1,          // running on a worker: cancelRequest, memory off the count; the worker deletes it
    FinishReleaseAndDelete = 2, // onFinished(true), memory off the count, delete
};

// Settles a new request against a queue of waiting or running requests of
// its id, under the queue's lock: 1 or 2 when the new request cancelled or
// replaced a queued one (dropped by action), 4 when one already covers it,
// kNoDecision or kNoRequestOfId otherwise.
template <class Queue, class Counter>
int resolveAgainstQueue(Queue& queue, oxRequestInterface* newRequest, DroppedRequestAction action,
                        Counter& cpuMemoryCount)
{
    oxScopedLock<Queue> lock(queue);
    auto entry = queue.index().find(newRequest->getID());
    if (entry == queue.index().end())
        return kNoRequestOfId;
    for (auto position : entry->second) {
        oxRequestInterface* queued = *position;
        const int answer = newRequest->compare(queued);
        if (answer == oxRequestInterface::RCT_CANCEL_BOTH || answer == oxRequestInterface::RCT_REPLACE) {
            queue.removeRequest(position); // invalidates entry: leave the loop now
            switch (action) {
            case DroppedRequestAction::FinishAndDelete:
                queued->onFinished(true);
                delete queued;
                break;
            case DroppedRequestAction::CancelRunning:
                queued->cancelRequest();
                cpuMemoryCount -= queued->getThreadCPUMemoryAllocation();
                break;
            case DroppedRequestAction::FinishReleaseAndDelete:
                queued->onFinished(true);
                cpuMemoryCount -= queued->getThreadCPUMemoryAllocation();
                delete queued;
                break;
            }
            return answer;
        }
        if (answer == oxRequestInterface::RCT_ALREADY_QUEUED)
            return answer;
    }
    return kNoDecision;
}

// The same against a queue of finished requests: a dropped request is
// finished, its memory taken off the count, and deleted.
template <class Queue, class Counter>
int resolveAgainstFinalizeQueue(Queue& queue, oxRequestInterface* newRequest, Counter& cpuMemoryCount)
{
    return resolveAgainstQueue(queue, newRequest, DroppedRequestAction::FinishReleaseAndDelete, cpuMemoryCount);
}

} // namespace ox::rc
