#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstdint>
#include <memory_resource>
#include <vector>

namespace ox {

class oxBaseStream;
class oxRttiInterface;

// How a loaded object holds an object it references. Owning: it keeps a
// reference on it (children, controllers, buffers, states). Weak: it only
// points at it (a parent, the object a controller drives).
enum class oxLinkKind : uint8_t { Owning, Weak };

// Per-object record of a load: the loaded object and the old link ids its Load
// read, handed back in the same order to its Link.
class OX_SCENEGRAPH_API oxLink {
public:
    explicit oxLink(oxRttiInterface* object, std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : mObject(object), mIds(memory), mEntries(memory)
    {}
    // A copy is a plain heap record, whatever the original's storage.
    oxLink(const oxLink& other)
        : mObject(other.mObject), mCursor(other.mCursor), mIds(other.mIds.begin(), other.mIds.end()),
          mEntries(other.mEntries.begin(), other.mEntries.end()), mWalk(other.mWalk)
    {}
    oxLink& operator=(const oxLink& other)
    {
        mObject = other.mObject;
        mCursor = other.mCursor;
        mIds.assign(other.mIds.begin(), other.mIds.end());
        mEntries.assign(other.mEntries.begin(), other.mEntries.end());
        mWalk = other.mWalk;
        return *this;
    }

    // The link of an object a factory makes, kept in the stream's own storage
    // for the load: the records of a large load, freed all at once when it
    // ends, would otherwise leave holes between the data blocks read in the
    // meantime that the heap can never give back.
    static oxLink* Create(oxBaseStream& stream, oxRttiInterface* object);

    oxRttiInterface* getObject() const { return mObject; }
    // The id at the cursor; the cursor moves on. Past the last id: 0 (null).
    // A reference the load refused (one that would make an object its own
    // owner) reads as 0 too, so that every Link resolves it to null.
    oxRttiInterface* getLinkID()
    {
        if (mCursor < 0 || static_cast<size_t>(mCursor) >= mIds.size())
            return nullptr;
        const size_t at = static_cast<size_t>(mCursor++);
        return mEntries[at] & kRefused ? nullptr : mIds[at];
    }
    // Appends an id without counting it in the stream's link map.
    void addInterface(oxRttiInterface* id, oxLinkKind kind = oxLinkKind::Owning)
    {
        mIds.push_back(id);
        mEntries.push_back(kind == oxLinkKind::Weak ? kWeak : 0);
    }
    int getIdCount() const { return static_cast<int>(mIds.size()); }

    // The stream's view of the ids, for the check of owning cycles.
    oxRttiInterface* getIdAt(int index) const { return mIds[size_t(index)]; }
    bool isOwning(int index) const { return (mEntries[size_t(index)] & kWeak) == 0; }
    void refuse(int index) { mEntries[size_t(index)] |= kRefused; }

private:
    static constexpr uint8_t kWeak = 1;
    static constexpr uint8_t kRefused = 2;

    friend class oxBaseStream;

    oxRttiInterface* mObject;
    int32_t mCursor = 0;
    std::pmr::vector<oxRttiInterface*> mIds;
    std::pmr::vector<uint8_t> mEntries;
    // Walk state of the cycle check: 0 not seen, 1 on the path, 2 done.
    uint8_t mWalk = 0;
    // Levels of owned objects, and of nodes among them, from this one down,
    // itself included (set by the same walk once it is done).
    uint32_t mNesting = 0;
    uint32_t mNodeNesting = 0;
    // Made by Create: the stream destroys it in place, never deletes it.
    bool mStreamStorage = false;
};

} // namespace ox
