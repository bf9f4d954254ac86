/*
 * Gives a node's pass mask its streaming, comparison and copy hooks: the streaming ones do nothing
 * and report success, while Equals and Clone take the mask into account.
 */
#include "kernel/passes/oxGLPassMetaData.h"

#include "scenegraph/core/oxLink.h"

namespace kyd {

OX_IMPLEMENT_RTTI(oxGLPassMetaData, "oxDMUKernel.oxGLPassMetaData", ox::oxMetadataInterface)
OX_IMPLEMENT_FACTORY(oxGLPassMetaData)

oxGLPassMetaData::oxGLPassMetaData() : ox::oxMetadataInterface(MetadataTypeId)
{}

oxGLPassMetaData::~oxGLPassMetaData() = default;

// Pass membership is decided again each run: nothing of it is streamed.
void oxGLPassMetaData::Load(ox::oxBaseStream&, ox::oxLink*)
{}

void oxGLPassMetaData::Link(ox::oxBaseStream&, ox::oxLink*)
{}

bool oxGLPassMetaData::PostLink()
{
    return true;
}

bool oxGLPassMetaData::Register(ox::oxBaseStream&) const
{
    return true;
}

void oxGLPassMetaData::Save(ox::oxBaseStream&) const
{}

int64_t oxGLPassMetaData::GetDiskUsed(const ox::oxBaseStream&) const
{
    // Zero because Save writes nothing: the two must change together.
    return 0;
}

bool oxGLPassMetaData::Equals(const ox::oxRttiInterface* other) const
{
    // The type test comes before the cast, so that mMask is read only from an object that has one.
    if (!other || !other->IsDerived(TYPE) || !ox::oxMetadataInterface::Equals(other))
        return false;
    return static_cast<const oxGLPassMetaData*>(other)->mMask == mMask;
}

bool oxGLPassMetaData::Clone(ox::oxRttiInterface*& target) const
{
    // A null target gets a new object; a given one of a foreign type is refused before anything is
    // written to it.
    if (!target)
        target = new oxGLPassMetaData;
    else if (!target->IsDerived(TYPE))
        return false;
    static_cast<oxGLPassMetaData*>(target)->mMask = mMask;
    return ox::oxMetadataInterface::Clone(target);
}

} // namespace kyd
