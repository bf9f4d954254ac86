/*
 * Streams, compares and copies the render-to-texture settings on top of what the base class
 * handles. Save and Load use one field order, with the camera written last as an object reference.
 * Loading takes two steps: Load records the camera's id with the link, and Link later turns it
 * into a node pointer.
 */
#include "scenegraph/metadata/oxCommonInterface.h"

#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxCommonInterface, "oxCore.oxCommonInterface", oxMetadataInterface)
OX_IMPLEMENT_FACTORY(oxCommonInterface)

oxCommonInterface::oxCommonInterface() : oxMetadataInterface(MetadataTypeId)
{}

oxCommonInterface::~oxCommonInterface() = default;

void oxCommonInterface::setRTTCamera(oxCameraNode* camera)
{
    if (camera != mRTTCamera.get())
        mRTTCamera = camera;
}

void oxCommonInterface::Load(oxBaseStream& stream, oxLink* link)
{
    oxMetadataInterface::Load(stream, link);
    stream.Read(mRTT);
    stream.Read(mRTTFrequency);
    stream.Read(mResX);
    stream.Read(mResY);
    // Holds the saved id of the camera, not a usable object, so it must not be dereferenced here.
    oxRttiInterface* id = nullptr;
    stream.Read(id);
    mCameraLinkPending = id != nullptr;
    if (mCameraLinkPending)
        stream.addObjectReference(link, id);
}

void oxCommonInterface::Link(oxBaseStream& stream, oxLink* link)
{
    oxMetadataInterface::Link(stream, link);
    // ResolveLink takes no id, so it may be called only if Load added a reference; a null camera
    // adds none.
    if (!mCameraLinkPending)
        return;
    mCameraLinkPending = false;
    setRTTCamera(stream.ResolveLink<oxCameraNode>(link));
}

bool oxCommonInterface::Register(oxBaseStream& stream) const
{
    if (!oxMetadataInterface::Register(stream))
        return false;
    // Reached only when the base accepts the registration; a false result leaves the camera
    // unvisited.
    if (mRTTCamera)
        mRTTCamera->Register(stream);
    return true;
}

void oxCommonInterface::Save(oxBaseStream& stream) const
{
    oxMetadataInterface::Save(stream);
    stream.Write(mRTT);
    stream.Write(mRTTFrequency);
    stream.Write(mResX);
    stream.Write(mResY);
    stream.Write(static_cast<const oxRttiInterface*>(mRTTCamera.get()));
}

int64_t oxCommonInterface::GetDiskUsed(const oxBaseStream& stream) const
{
    // Adds 21 bytes to the base size: 1 for the flag, 12 for three 32-bit integers and 8 for the
    // camera reference. Keep in step with Save.
    return oxMetadataInterface::GetDiskUsed(stream) + 1 + 3 * 4 + 8;
}

bool oxCommonInterface::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxMetadataInterface::Equals(other))
        return false;
    const oxCommonInterface* settings = static_cast<const oxCommonInterface*>(other);
    return mRTT == settings->mRTT && mRTTFrequency == settings->mRTTFrequency && mResX == settings->mResX &&
           mResY == settings->mResY && mRTTCamera.get() == settings->mRTTCamera.get();
}

bool oxCommonInterface::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxCommonInterface;
    else if (!target->IsDerived(TYPE))
        return false;
    oxCommonInterface* settings = static_cast<oxCommonInterface*>(target);
    settings->mRTT = mRTT;
    settings->mRTTFrequency = mRTTFrequency;
    settings->mResX = mResX;
    settings->mResY = mResY;
    // The target is non-null by now, so the base receives an existing object to fill.
    return oxMetadataInterface::Clone(target);
}

} // namespace ox
