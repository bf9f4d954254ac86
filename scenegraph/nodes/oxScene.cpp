/*
 * Extends the group node with scene-wide settings, a linked physics object and a cached list of
 * cameras. Its record changes with the stream version, so Load, Save and GetDiskUsed repeat the
 * same version tests in the same order, and Link and Register repeat the one for the physics
 * reference. A change to one must be made in the others, or everything after the changed field is
 * read from the wrong place.
 */
#include "scenegraph/nodes/oxScene.h"

#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxPhysicsSceneParameters.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <cmath>
#include <iostream>

namespace ox {

OX_IMPLEMENT_RTTI(oxScene, "oxCore.oxScene", oxNode)
OX_IMPLEMENT_FACTORY(oxScene)

namespace {

// The major number sits in the high 16 bits and the minor in the low ones: 0x4000A is 4.10 and
// 0x5000E is 5.14. A test against a constant + 1 means newer than that version.
constexpr uint32_t kVersion410 = 0x4000A;
constexpr uint32_t kVersion500 = 0x50000;
constexpr uint32_t kVersion502 = 0x50002;
constexpr uint32_t kVersion504 = 0x50004;
constexpr uint32_t kVersion507 = 0x50007;
constexpr uint32_t kVersion508 = 0x50008;
constexpr uint32_t kVersion514 = 0x5000E;

bool inRange(const oxBaseStream& stream, uint32_t first, uint32_t last)
{
    // Both ends are included: for 5.04 to 5.14, 0x5000E passes and 0x5000F does not.
    return stream.IsVersionAtLeast(first) && !stream.IsVersionAtLeast(last + 1);
}

} // namespace

oxScene::oxScene() = default;

oxScene::~oxScene() = default;

oxPointer<oxPhysicsSceneParameters> oxScene::getPhysicsParameters() const
{
    return mPhysics;
}

void oxScene::setPhysicsParameters(const oxPointer<oxPhysicsSceneParameters>& parameters)
{
    mPhysics = parameters.get();
}

const std::vector<oxCameraNode*>& oxScene::getCameraNodes(bool refresh)
{
    // Without refresh the list of the last refresh is returned, empty if there was none. Its
    // pointers hold no references, so refresh after cameras are removed.
    if (refresh) {
        mCameraNodes.clear();
        // Ignored subtrees are left out, hidden ones are searched. The functor only appends, hence
        // the clear before it.
        oxMeshUtils::GetNodeFunctor<oxCameraNode> functor(mCameraNodes, false, true);
        oxSceneGraphVisitor(functor).preApply(this);
    }
    return mCameraNodes;
}

void oxScene::printSceneGraph(oxBaseStream& stream)
{
    // Prints nothing itself: it makes the scene a top-level object of the stream, at most once.
    if (!stream.IsTopLevel(this))
        stream.InsertTopLevel(this);
}

void oxScene::MillisecondToMSS(double milliseconds, double& minutes, double& seconds, double& rest)
{
    // A minute is 60,000 ms.
    minutes = std::floor(milliseconds / 60000.0);
    // 125250.5 ms gives 2 minutes, 5 seconds and 250 rest, the fraction being dropped. Below zero
    // only the minutes turn negative: -1 ms gives -1, 59 and 999.
    seconds = std::floor((milliseconds - minutes * 60000.0) / 1000.0);
    rest = std::floor(milliseconds - minutes * 60000.0 - seconds * 1000.0);
}

void oxScene::Load(oxBaseStream& stream, oxLink* link)
{
    oxNode::Load(stream, link);
    stream.Read(mColor);
    if (stream.IsVersionAtLeast(kVersion410 + 1))
        stream.Read(mAmbient);
    if (stream.IsVersionAtLeast(kVersion500 + 1)) {
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        // Queued after the child references of oxNode::Load, so Link must resolve it after
        // oxNode::Link.
        stream.addObjectReference(link, id);
    }
    if (stream.IsVersionAtLeast(kVersion502 + 1)) {
        stream.Read(mMaxUnitReference);
        stream.Read(mMaxFramerate);
    }
    // These three blocks exist only up to 5.14. Their contents are passed over, but the position
    // must move by exactly what Save writes: 8, 4 and 11 bytes.
    if (inRange(stream, kVersion504, kVersion514))
        stream.Skip(8);
    if (inRange(stream, kVersion507, kVersion514))
        stream.Skip(4);
    if (inRange(stream, kVersion508, kVersion514))
        stream.Skip(11);
    mFilePath = stream.getFilenameLoading();
}

void oxScene::Link(oxBaseStream& stream, oxLink* link)
{
    oxNode::Link(stream, link);
    // The same test as in Load: an older stream queued no physics reference to resolve.
    if (stream.IsVersionAtLeast(kVersion500 + 1))
        mPhysics = stream.ResolveLink<oxPhysicsSceneParameters>(link);
}

bool oxScene::Register(oxBaseStream& stream) const
{
    if (!oxNode::Register(stream))
        return false;
    if (stream.IsVersionAtLeast(kVersion500 + 1) && mPhysics)
        mPhysics->Register(stream);
    return true;
}

void oxScene::Save(oxBaseStream& stream) const
{
    oxNode::Save(stream);
    stream.Write(mColor);
    if (stream.IsVersionAtLeast(kVersion410 + 1))
        stream.Write(mAmbient);
    if (stream.IsVersionAtLeast(kVersion500 + 1))
        stream.Write(static_cast<const oxRttiInterface*>(mPhysics.get()));
    if (stream.IsVersionAtLeast(kVersion502 + 1)) {
        stream.Write(mMaxUnitReference);
        stream.Write(mMaxFramerate);
    }
    // Zeros fill the fields that Load skips, which keeps the layout these versions expect.
    if (inRange(stream, kVersion504, kVersion514)) {
        stream.Write(0.0f);
        stream.Write(int32_t(0));
    }
    if (inRange(stream, kVersion507, kVersion514))
        stream.Write(int32_t(0));
    if (inRange(stream, kVersion508, kVersion514)) {
        stream.Write(0.0f);
        stream.Write(int32_t(0));
        const bool flags[3] = {false, false, false};
        stream.Write(3, flags);
    }
}

int64_t oxScene::GetDiskUsed(const oxBaseStream& stream) const
{
    // For version 5.10 all tests pass: 12 + 12 + 8 + 8 + 8 + 4 + 11 = 63 bytes on top of the
    // node's.
    int64_t size = oxNode::GetDiskUsed(stream) + 12;
    if (stream.IsVersionAtLeast(kVersion410 + 1))
        size += 12;
    if (stream.IsVersionAtLeast(kVersion500 + 1))
        size += 8;
    if (stream.IsVersionAtLeast(kVersion502 + 1))
        size += 8;
    if (inRange(stream, kVersion504, kVersion514))
        size += 8;
    if (inRange(stream, kVersion507, kVersion514))
        size += 4;
    if (inRange(stream, kVersion508, kVersion514))
        size += 11;
    return size;
}

bool oxScene::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE))
        return false;
    const oxScene* scene = static_cast<const oxScene*>(other);
    // Physics parameters, file path and camera list are not compared.
    if (oxSpatial::Equals(other) && getNbChildren() == scene->getNbChildren() && mColor == scene->mColor &&
        mAmbient == scene->mAmbient && mMaxUnitReference == scene->mMaxUnitReference &&
        mMaxFramerate == scene->mMaxFramerate)
        return true;
    // The values are printed on any mismatch, so they may all look the same when the spatial part
    // or the child count differs. A wrong type is refused silently.
    std::cout << "OxScene not equal !!!\n";
    std::cout << scene->mColor.X() << ' ' << scene->mColor.Y() << ' ' << scene->mColor.Z() << ' ' << mColor.X() << ' '
              << mColor.Y() << ' ' << mColor.Z() << '\n';
    std::cout << scene->mAmbient.R() << ' ' << scene->mAmbient.G() << ' ' << scene->mAmbient.B() << ' ' << mAmbient.R()
              << ' ' << mAmbient.G() << ' ' << mAmbient.B() << '\n';
    std::cout << scene->mMaxUnitReference << ' ' << mMaxUnitReference << '\n';
    std::cout << scene->mMaxFramerate << ' ' << mMaxFramerate << std::endl;
    return false;
}

bool oxScene::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxScene;
    else if (!target->IsDerived(TYPE))
        return false;
    if (!oxNode::Clone(target))
        return false;
    oxScene* scene = static_cast<oxScene*>(target);
    // Only these four settings are copied; the physics reference is not, and the child slots
    // arrive empty from oxNode::Clone.
    scene->mColor = mColor;
    scene->mAmbient = mAmbient;
    scene->mMaxUnitReference = mMaxUnitReference;
    scene->mMaxFramerate = mMaxFramerate;
    return true;
}

} // namespace ox
