/*
 * Implements small streamable classes that exercise the object model: strong child links, a weak
 * link, a record whose declared size can be wrong, and a controller that counts updates. Loading
 * takes two passes: Load reads plain fields and queues link ids, then Link turns the queued ids
 * into pointers. Save and GetDiskUsed must describe the same bytes for the same stream version,
 * except in the class that breaks this on purpose. The factories are registered and removed as one
 * set.
 */
#include "scenegraph/testsupport/oxTestObjects.h"

#include "scenegraph/stream/oxBaseStream.h"

namespace ox::test {

OX_IMPLEMENT_RTTI(oxFakeController, "oxTest.oxFakeController", oxController)
OX_IMPLEMENT_FACTORY(oxFakeController)
OX_IMPLEMENT_RTTI(oxTestNode, "oxTest.oxTestNode", oxObject)
OX_IMPLEMENT_FACTORY(oxTestNode)
OX_IMPLEMENT_RTTI(oxTestBadSizeObject, "oxTest.oxTestBadSizeObject", oxObject)
OX_IMPLEMENT_FACTORY(oxTestBadSizeObject)
OX_IMPLEMENT_RTTI(oxTestObserver, "oxTest.oxTestObserver", oxObject)
OX_IMPLEMENT_FACTORY(oxTestObserver)
OX_IMPLEMENT_RTTI(oxTestPostLinkFails, "oxTest.oxTestPostLinkFails", oxObject)
OX_IMPLEMENT_FACTORY(oxTestPostLinkFails)

bool oxFakeController::Update(double time)
{
    // Counts each call, even with a repeated time; the answer comes from setUpdateResult and does
    // not depend on the time.
    ++mUpdates;
    mLastTime = time;
    return mResult;
}

// The live count still drops here, through the destructor of the mLiveCounter member.
oxTestNode::~oxTestNode() = default;

namespace {
// The major version sits above the low 16 bits and the minor in them: 0x14 is 20. Load, Save and
// GetDiskUsed all test this one constant, so that they agree on whether the weight is present.
constexpr uint32_t kWeightVersion = 0x60014; // 6.20
}

void oxTestNode::Load(oxBaseStream& stream, oxLink* link)
{
    oxObject::Load(stream, link);
    stream.Read(mValue);
    if (stream.IsVersionAtLeast(kWeightVersion))
        stream.Read(mWeight);
    int32_t count = 0;
    stream.Read(count);
    // Each link id takes 8 bytes. The count is checked before the resize, so a damaged count
    // cannot cause a huge allocation; on failure no slots are added and no references queued.
    if (!stream.CheckRemaining(count, 8))
        return;
    mChildren.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        stream.addObjectReference(link, id);
    }
}

void oxTestNode::Link(oxBaseStream& stream, oxLink* link)
{
    oxObject::Link(stream, link);
    // Resolves one link per slot, in the order in which Load queued them; the base part goes first
    // in both passes.
    for (auto& child : mChildren)
        child = stream.ResolveLink<oxObject>(link);
}

bool oxTestNode::Register(oxBaseStream& stream) const
{
    // A false answer from the base ends the walk before the children are visited. The children's
    // own answers are ignored.
    if (!oxObject::Register(stream))
        return false;
    for (const auto& child : mChildren)
        if (child)
            child->Register(stream);
    return true;
}

void oxTestNode::Save(oxBaseStream& stream) const
{
    oxObject::Save(stream);
    stream.Write(mValue);
    if (stream.IsVersionAtLeast(kWeightVersion))
        stream.Write(mWeight);
    stream.Write(int32_t(mChildren.size()));
    for (const auto& child : mChildren)
        stream.Write(static_cast<const oxRttiInterface*>(child.get()));
}

int64_t oxTestNode::GetDiskUsed(const oxBaseStream& stream) const
{
    // Value and child count take 4 bytes each and every link id 8, null children included. Two
    // children at 6.20 add 4 + 4 + 16 + 4 = 28 bytes to the base part.
    int64_t size = oxObject::GetDiskUsed(stream) + 4 + 4 + 8 * int64_t(childCount());
    if (stream.IsVersionAtLeast(kWeightVersion))
        size += 4;
    return size;
}

void oxTestBadSizeObject::Save(oxBaseStream& stream) const
{
    oxObject::Save(stream);
    for (int i = 0; i < mWritten; ++i)
        stream.Write(static_cast<unsigned char>(0xAB));
}

int64_t oxTestBadSizeObject::GetDiskUsed(const oxBaseStream& stream) const
{
    // Adds the declared number, not mWritten. With the defaults, 1 byte is written and 0 declared,
    // so the record runs one byte past its stated size.
    return oxObject::GetDiskUsed(stream) + mDeclared;
}

void oxTestObserver::Load(oxBaseStream& stream, oxLink* link)
{
    oxObject::Load(stream, link);
    oxRttiInterface* id = nullptr;
    stream.Read(id);
    // Queued as weak because mWatched is a raw pointer that keeps nothing alive. The class adds no
    // Register of its own, so an observer does not register the object it watches.
    stream.addObjectReference(link, id, oxLinkKind::Weak);
}

void oxTestObserver::Link(oxBaseStream& stream, oxLink* link)
{
    oxObject::Link(stream, link);
    mWatched = stream.ResolveLink<oxObject>(link);
}

void oxTestObserver::Save(oxBaseStream& stream) const
{
    oxObject::Save(stream);
    stream.Write(static_cast<const oxRttiInterface*>(mWatched));
}

int64_t oxTestObserver::GetDiskUsed(const oxBaseStream& stream) const
{
    return oxObject::GetDiskUsed(stream) + 8;
}

void registerTestTypes()
{
    oxFakeController::RegisterFactory();
    oxTestNode::RegisterFactory();
    oxTestBadSizeObject::RegisterFactory();
    oxTestObserver::RegisterFactory();
    oxTestPostLinkFails::RegisterFactory();
}

void unregisterTestTypes()
{
    oxFakeController::UnRegisterFactory();
    oxTestNode::UnRegisterFactory();
    oxTestBadSizeObject::UnRegisterFactory();
    oxTestObserver::UnRegisterFactory();
    oxTestPostLinkFails::UnRegisterFactory();
}

} // namespace ox::test
