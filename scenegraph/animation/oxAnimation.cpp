/*
 * Cuts the continuous playback of the action engine into numbered frames and turns its progress
 * into state notifications. Seeking and playing convert a frame to an engine position, while the
 * per-frame path goes the other way: updateAnimationTimes stores the position reached,
 * updateAnimation applies it, endUpdate converts it to the current frame and handles the end of
 * the range, and triggerFrameChanged reports that frame. The four run in that order because they
 * share mLastPosition and mCurrentFrame. Loading an animation file swaps the controllers and then
 * derives the frames anew.
 */
#include "scenegraph/animation/oxAnimation.h"


#include "scenegraph/animation/oxAnimationManager.h"
#include "scenegraph/animation/oxController.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"

#include "system/oxVariant.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ox {

namespace {

// Clones of the controllers of from, attached to to in order.
void attachClones(const oxObject* from, oxObject* to)
{
    const int quantity = from->GetControllerQuantity();
    for (int i = 0; i < quantity; ++i) {
        const oxController* controller = from->GetController(i);
        if (!controller)
            continue;
        oxRttiInterface* copy = nullptr;
        if (!controller->Clone(copy) || !copy)
            continue;
        oxPointer<oxController> clone = oxStaticCast<oxController>(copy);
        // A copy that is not a controller is not held by the smart pointer, so it is deleted by
        // hand.
        if (!clone) {
            delete copy;
            continue;
        }
        to->AttachController(clone.get());
    }
}

} // namespace

// The engine gets the spatial before deriveFrames runs, since the duration read there comes from
// the collected controllers.
oxAnimation::oxAnimation(oxSpatial* spatial, oxAnimationManager* manager) : mManager(manager)
{
    mSpatial = spatial;
    mAction.setControlledSpatial(spatial);
    mAction.changeAnimationType(oxActionAnimation::AT_FORWARD);
    deriveFrames();
}

// Deactivates the engine's entries without notifying; destroyAnimation calls stop() first when
// listeners are to be told.
oxAnimation::~oxAnimation()
{
    mAction.stopAnimation();
}

// Rounds to the nearest frame: 2 seconds give 50 frames, 0.03 seconds give floor(1.25) = 1. The
// last frame is reset too, so an end set earlier is lost.
void oxAnimation::deriveFrames()
{
    // No controller (duration -1) or no duration: no frames, rather than a
    // negative count wrapped to a huge unsigned one.
    const double frames = std::floor(mAction.getMaxAnimationTime() * kFramesPerSecond + 0.5);
    uint32_t count = 0;
    if (frames > 0.0)
        count = frames >= double(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                                       : uint32_t(frames);
    mFrameCount = mLastFrame = count;
}

// Frame 10 of 50 gives 20000. A frame beyond the count is not clamped to it and gives more than
// 100000.
int oxAnimation::positionOfFrame(unsigned frame) const
{
    if (mFrameCount == 0)
        return 0;
    const float position = float(frame) * 100000.0f / float(mFrameCount);
    if (!(position < float(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return int(position);
}

void oxAnimation::notify(State state)
{
    if (mManager)
        mManager->animationStateChanged(state, this);
}

// Nothing is stored: an active engine means playing, and otherwise stopped and paused differ only
// in whether the current frame is the one where the playing direction starts.
oxAnimationInterface::State oxAnimation::state()
{
    if (mAction.isAnimationActive())
        return AS_PLAYING;
    if (mCurrentFrame == (mReversed ? mLastFrame : mFirstFrame))
        return AS_STOPPED;
    return AS_PAUSED;
}

// On an animation that is already playing, the final play() returns at once and the new range
// applies to the running playback.
void oxAnimation::play(unsigned first, unsigned last)
{
    setFirstFrame(first);
    setLastFrame(last);
    play();
}

void oxAnimation::play(unsigned last)
{
    setLastFrame(last);
    play();
}

void oxAnimation::play()
{
    if (state() == AS_PLAYING)
        return;
    notify(AS_STARTING);
    if (mReversed && mCurrentFrame == mFirstFrame)
        mCurrentFrame = mLastFrame;
    mAction.changeAnimationType(mReversed ? oxActionAnimation::AT_BACKWARD : oxActionAnimation::AT_FORWARD);
    // Resumes strictly inside the range and restarts it otherwise: forwards over 0 to 50, frame 20
    // goes on from 20, while frame 50 begins again at 0.
    if (!(mCurrentFrame > mFirstFrame && mCurrentFrame < mLastFrame))
        mCurrentFrame = mReversed ? mLastFrame : mFirstFrame;
    mAction.gotoAnimation(positionOfFrame(mCurrentFrame));
    mAction.startAnimation();
    notify(AS_PLAYING);
}

// Leaves mCurrentFrame alone, which is what lets play() resume from it.
void oxAnimation::pause()
{
    notify(AS_PAUSING);
    mAction.stopAnimation();
    notify(AS_PAUSED);
}

void oxAnimation::stop()
{
    notify(AS_STOPPING);
    mAction.stopAnimation();
    // Placed directly rather than through gotoFrame: at the first frame the
    // animation already reads as stopped, and gotoFrame would play and pause
    // it (four notifications) between the two of the stop.
    mAction.gotoAnimation(positionOfFrame(mFirstFrame));
    mCurrentFrame = mFirstFrame;
    notify(AS_STOPPED);
}

void oxAnimation::gotoFrame(unsigned frame)
{
    if (state() == AS_STOPPED) {
        play();
        pause();
    }
    mAction.gotoAnimation(positionOfFrame(frame));
    // While playing, the next endUpdate derives the current frame from the engine's position, so
    // it is not set here.
    if (state() != AS_PLAYING)
        mCurrentFrame = frame;
}

// Takes a frame, as gotoFrame does, but places the engine through its own gotoTime, which allows
// for speed and running mode.
void oxAnimation::gotoTime(unsigned frame)
{
    if (state() == AS_STOPPED) {
        play();
        pause();
    }
    mAction.gotoTime(positionOfFrame(frame));
    if (state() != AS_PLAYING)
        mCurrentFrame = frame;
}

void oxAnimation::setFirstFrame(unsigned frame)
{
    mFirstFrame = frame;
    if (state() == AS_PLAYING && mCurrentFrame < frame)
        gotoFrame(frame);
}

void oxAnimation::setLastFrame(unsigned frame)
{
    mLastFrame = frame;
    if (state() == AS_PLAYING && mCurrentFrame > frame)
        gotoFrame(frame);
}

void oxAnimation::setSpeed(float speed)
{
    mAction.setSpeedFactor(speed);
    mSpeed = speed;
}

void oxAnimation::setReversed(bool reversed)
{
    if (reversed == mReversed)
        return;
    mAction.changeAnimationType(reversed ? oxActionAnimation::AT_BACKWARD : oxActionAnimation::AT_FORWARD);
    mReversed = reversed;
}

// The engine runs in a once-mode either way; updated() reads this flag at the end of the range.
void oxAnimation::setLoop(bool loop)
{
    mLoop = loop;
}

int oxAnimation::getNbSpatialControlled() const
{
    return mAction.getNbSpatialControlled();
}

void oxAnimation::updateAnimationTimes()
{
    // The step is capped at what is left of the range, as a fraction of the whole duration:
    // forwards at frame 40 with last frame 50 of 50, that is 10 / 50 = 0.2. Converting to double
    // before subtracting keeps the unsigned frames from wrapping.
    double maxStep = 0.0;
    if (mFrameCount > 0)
        maxStep =
            (mReversed ? double(mCurrentFrame) - double(mFirstFrame) : double(mLastFrame) - double(mCurrentFrame)) /
            double(mFrameCount);
    mLastPosition = float(mAction.updateAnimationTimes(maxStep));
}

int oxAnimation::updateAnimation()
{
    return mAction.updateAnimation();
}

// Rounds towards the end being approached: with 50 frames, position 24600 is 12.3, which gives
// frame 13 forwards and 12 reversed.
void oxAnimation::updated(float position)
{
    const float x = float(mFrameCount) * (position / 100000.0f);
    // Converting a negative, NaN or too large float to unsigned is undefined, so such values are
    // cut to 0 or the maximum first.
    const auto toFrame = [](float value) {
        if (!(value > 0.0f))
            return 0u;
        if (value >= float(std::numeric_limits<uint32_t>::max()))
            return std::numeric_limits<uint32_t>::max();
        return uint32_t(value);
    };
    if (mReversed) {
        mCurrentFrame = std::max(mFirstFrame, toFrame(std::floor(x)));
        if (mCurrentFrame > mFirstFrame)
            return;
    } else {
        mCurrentFrame = std::min(mLastFrame, toFrame(std::ceil(x)));
        if (mCurrentFrame < mLastFrame)
            return;
    }
    // Looping goes through stop() and play(), so listeners hear stopping, stopped, starting and
    // playing on each round.
    if (mLoop) {
        stop();
        play();
    } else {
        pause();
    }
}

// A negative position means that no entry advanced, so the frame stays and no end of range is
// handled.
void oxAnimation::endUpdate()
{
    if (mLastPosition >= 0.0f)
        updated(mLastPosition);
}

void oxAnimation::triggerFrameChanged()
{
    if (mLastPosition >= 0.0f && mManager)
        mManager->frameChanged(mCurrentFrame, this);
}

bool oxAnimation::loadAnimationFromFile(const std::string& fileName)
{
    mMatchedFileNodes.clear();
    oxNode* ownNode = oxStaticCast<oxNode>(mSpatial);
    if (!ownNode || !oxIoManager::msInstance)
        return false;
    // Keeps the loaded scene alive while it is matched. mMatchedFileNodes holds plain pointers
    // into it and is therefore cleared before returning.
    oxPointer<oxObject> loaded;
    const oxVariantMapImpl options;
    if (!oxIoManager::edit().editMeshManager().loadMesh(loaded, fileName, nullptr, options, nullptr, nullptr))
        return false;
    oxNode* fileRoot = oxStaticCast<oxNode>(loaded.get());
    if (!fileRoot || fileRoot->getNbChildren() == 0)
        return false;
    // Everything that can refuse the file is checked before the subtree is
    // touched: a refused file leaves the current animation as it was.
    oxSpatial* first = fileRoot->getChild(0);
    oxNode* firstNode = oxStaticCast<oxNode>(first);
    if (!firstNode)
        return false;

    std::vector<oxSpatial*> spatials;
    oxMeshUtils::GetNodeFunctor<oxSpatial> collect(spatials, false, true);
    oxSceneGraphVisitor visitor(collect);
    visitor.preApply(mSpatial);
    for (oxSpatial* spatial : spatials)
        spatial->DetachAllControllers();

    // The file's first child stands for the animated spatial itself. Its own controllers are taken
    // over only under this name; its children are matched either way.
    if (first->GetName() == "root") {
        mSpatial->DetachAllControllers();
        attachClones(first, mSpatial);
    }
    const bool result = applyFileAnimation(firstNode, ownNode);
    // The detached controllers are gone: the entries are collected again
    // whatever the result, so that none of them points at a freed controller.
    mAction.setControlledSpatial(mSpatial);
    mAction.changeAnimationType(oxActionAnimation::AT_FORWARD);
    deriveFrames();
    mMatchedFileNodes.clear();
    return result;
}

// Pairs the two trees level by level. An own child takes the first unused file child whose name is
// contained in its own, so "Arm_01" takes "Arm"; without a match it is skipped together with its
// subtree.
bool oxAnimation::applyFileAnimation(oxNode* fileNode, oxNode* ownNode)
{
    const int ownCount = ownNode->getNbChildren();
    for (int i = 0; i < ownCount; ++i) {
        oxSpatial* q = ownNode->getChild(i);
        if (!q)
            continue;
        // A geometry among siblings is never matched: only a geometry that is
        // its parent's only child stands for that parent's shape.
        if (ownCount > 1 && q->IsDerived(oxGeometry::TYPE))
            continue;
        oxSpatial* match = nullptr;
        const int fileCount = fileNode->getNbChildren();
        for (int j = 0; j < fileCount && !match; ++j) {
            oxSpatial* r = fileNode->getChild(j);
            if (!r || mMatchedFileNodes.count(r) != 0)
                continue;
            if (q->GetName().find(r->GetName()) != std::string::npos)
                match = r;
        }
        if (!match)
            continue;
        if (match->GetControllerQuantity() > 0) {
            attachClones(match, q);
            match->DetachAllControllers();
        }
        oxNode* ownChild = oxStaticCast<oxNode>(q);
        oxNode* fileChild = oxStaticCast<oxNode>(match);
        if (ownChild && fileChild && !applyFileAnimation(fileChild, ownChild))
            return false;
        // Marked as used, so that a second sibling with a fitting name does not take the same file
        // child.
        mMatchedFileNodes.insert(match);
    }
    return true;
}

} // namespace ox
