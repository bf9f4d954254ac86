#pragma once

#include "scenegraph/requests/oxRequestInterface.h"

#include <cstdint>
#include <iterator>
#include <list>
#include <map>

namespace ox {

// A request queue that is its own lock (LockType: oxMutex or oxMutex2). Keeps
// the requests in arrival order and, per resource id, the positions of that
// id's requests. It does not own the requests.
template <class LockType>
class oxRC_RequestListTemplate : public LockType {
public:
    using RequestList = std::list<oxRequestInterface*>;
    using Position = RequestList::iterator;
    using Index = std::map<uint64_t, std::list<Position>>;

    // The caller holds the lock.
    void pushRequest(oxRequestInterface* request)
    {
        mRequests.push_back(request);
        mIndex[request->getID()].push_back(std::prev(mRequests.end()));
    }

    // Removes one position from the list and from its id's entry; the entry
    // goes when it becomes empty. The caller holds the lock.
    void removeRequest(Position position)
    {
        auto entry = mIndex.find((*position)->getID());
        if (entry != mIndex.end()) {
            entry->second.remove(position);
            if (entry->second.empty())
                mIndex.erase(entry);
        }
        mRequests.erase(position);
    }

    RequestList& requests() { return mRequests; }
    const RequestList& requests() const { return mRequests; }
    Index& index() { return mIndex; }
    const Index& index() const { return mIndex; }
    uint64_t size() const { return mRequests.size(); }
    bool empty() const { return mRequests.empty(); }

private:
    RequestList mRequests;
    Index mIndex;
};

} // namespace ox
