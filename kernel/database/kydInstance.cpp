#include "kernel/database/kydInstance.h"

#include "scenegraph/stream/oxBaseStream.h"

namespace kyd {

OX_IMPLEMENT_RTTI(kydInstance, "kyd.kydInstance", ox::oxSpatial)
OX_IMPLEMENT_FACTORY(kydInstance)

kydInstance::kydInstance() = default;

kydInstance::~kydInstance() = default;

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
    return mInstance ? mInstance->Register(stream) : true;
}

void kydInstance::Save(ox::oxBaseStream& stream) const
{
    ox::oxSpatial::Save(stream);
    stream.Write(static_cast<const ox::oxRttiInterface*>(mInstance.get()));
}

int64_t kydInstance::GetDiskUsed(const ox::oxBaseStream& stream) const
{
    return ox::oxSpatial::GetDiskUsed(stream) + 8;
}

bool kydInstance::Equals(const ox::oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !ox::oxSpatial::Equals(other))
        return false;
    return static_cast<const kydInstance*>(other)->mInstance.get() == mInstance.get();
}

bool kydInstance::Clone(ox::oxRttiInterface*& target) const
{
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
