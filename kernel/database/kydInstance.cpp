/*
 * Implements a placeholder that stands in the scene graph for a shared spatial and takes no part
 * in culling, dirty marking or bounds. Its memory comes from one process-wide pool. In a stream it
 * is saved as the spatial part and one link; Load reads the link as a mere id, and Link turns it
 * into the reference once objects can be resolved. Comparing and cloning treat the shared spatial
 * by identity and do not copy it.
 */
#include "kernel/database/kydInstance.h"

#include "kernel/database/detail/DMTransientPool.h"

#include "scenegraph/stream/oxBaseStream.h"

namespace kyd {

namespace {

detail::DMTransientPool& placeholders()
{
    // Never destroyed: a static object may free a placeholder after it.
    static detail::DMTransientPool* const pool = new detail::DMTransientPool(sizeof(kydInstance));
    return *pool;
}

} // namespace

OX_IMPLEMENT_RTTI(kydInstance, "kyd.kydInstance", ox::oxSpatial)
OX_IMPLEMENT_FACTORY(kydInstance)

kydInstance::kydInstance() = default;

kydInstance::~kydInstance() = default;

void* kydInstance::operator new(std::size_t size)
{
    // A class derived from it is not a placeholder of a load.
    return size == sizeof(kydInstance) ? placeholders().allocate() : ox::oxObject::operator new(size);
}

// The size must lead to the same branch as in operator new, or a block would go back to an
// allocator that did not make it. The virtual destructor makes a delete through a base pointer
// pass the size of the real class.
void kydInstance::operator delete(void* object, std::size_t size) noexcept
{
    if (size == sizeof(kydInstance))
        placeholders().release(object);
    else
        ox::oxObject::operator delete(object, size);
}

void kydInstance::setInstance(ox::oxSpatial* instance)
{
    if (mInstance.get() != instance)
        mInstance = instance;
}

void kydInstance::GetVisibleSet(ox::oxCuller&, bool, bool) {}

uint32_t kydInstance::setDirtyDown(bool)
{
    return 0;
}

void kydInstance::UpdateWorldBound() {}

void kydInstance::Load(ox::oxBaseStream& stream, ox::oxLink* link)
{
    ox::oxSpatial::Load(stream, link);
    ox::oxRttiInterface* id = nullptr;
    stream.Read(id);
    // The id is no usable pointer yet: it is queued for Link, and mInstance is left alone here.
    stream.addObjectReference(link, id);
}

void kydInstance::Link(ox::oxBaseStream& stream, ox::oxLink* link)
{
    ox::oxSpatial::Link(stream, link);
    // Checked against the spatial type: a damaged stream may name any object.
    setInstance(stream.ResolveLink<ox::oxSpatial>(link));
}

bool kydInstance::Register(ox::oxBaseStream& stream) const
{
    if (!ox::oxSpatial::Register(stream))
        return false;
    // Registering goes on into the shared spatial, so that the link written by Save has an object
    // to name. An empty placeholder counts as success.
    return mInstance ? mInstance->Register(stream) : true;
}

void kydInstance::Save(ox::oxBaseStream& stream) const
{
    ox::oxSpatial::Save(stream);
    // Must stay after the spatial part, the order in which Load reads them back.
    stream.Write(static_cast<const ox::oxRttiInterface*>(mInstance.get()));
}

int64_t kydInstance::GetDiskUsed(const ox::oxBaseStream& stream) const
{
    // The 8 bytes are the link that Save adds.
    return ox::oxSpatial::GetDiskUsed(stream) + 8;
}

bool kydInstance::Equals(const ox::oxRttiInterface* other) const
{
    // The type check comes before the cast below.
    if (!other || !other->IsDerived(TYPE) || !ox::oxSpatial::Equals(other))
        return false;
    return static_cast<const kydInstance*>(other)->mInstance.get() == mInstance.get();
}

bool kydInstance::Clone(ox::oxRttiInterface*& target) const
{
    // A null target is created here; a given one must already be a kydInstance or derive from it.
    if (!target)
        target = new kydInstance;
    else if (!target->IsDerived(TYPE))
        return false;
    if (!ox::oxSpatial::Clone(target))
        return false;
    static_cast<kydInstance*>(target)->setInstance(mInstance.get());
    return true;
}

} // namespace kyd
