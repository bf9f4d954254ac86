#pragma once

#include "webclient/couch/detail/oxCdbChange.h"

#include <cstddef>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace ox::couch {

// The documents of one database that changed and wait to be indexed, one
// entry per document: a document changed again while waiting moves to the
// end with its latest revision, so it is indexed once.
class PendingChangeQueue {
public:
    PendingChangeQueue() = default;
    PendingChangeQueue(const PendingChangeQueue&) = delete;
    PendingChangeQueue& operator=(const PendingChangeQueue&) = delete;

    void appendChange(const CdbChange& change);
    // Precondition: the queue is not empty.
    CdbChange takeFront();
    // Puts a batch's unprocessed tail back in front, in batch order; a record
    // whose document was queued again meanwhile is dropped for the newer one.
    void putBackFront(const std::vector<CdbChange>& changes);
    void clear();
    size_t size() const { return mOrder.size(); }
    bool empty() const { return mOrder.empty(); }
    // The ids in queue order (for tests and logs).
    std::vector<std::string> ids() const;
    const CdbChange* find(const std::string& id) const;

private:
    std::list<CdbChange> mOrder;
    std::map<std::string, std::list<CdbChange>::iterator> mById;
};

} // namespace ox::couch
