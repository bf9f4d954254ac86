#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/animation/oxActionAnimation.h"
#include "scenegraph/animation/oxAnimationInterface.h"

#include <set>
#include <string>

namespace ox {

class oxAnimationManager;
class oxNode;

// The animation of one spatial: the continuous playback of an action
// animation cut into frames, with its state reported through the manager.
// A frame f sits at position f * 100000 / frameCount; an animation without
// frames (no controller, or controllers without duration) stays at 0.
class OX_SCENEGRAPH_API oxAnimation : public oxAnimationInterface {
public:
    oxAnimation(oxSpatial* spatial, oxAnimationManager* manager);

    State state() override;
    void play(unsigned first, unsigned last) override;
    void play(unsigned last) override;
    void play() override;
    void pause() override;
    void stop() override;
    void gotoFrame(unsigned frame) override;
    void gotoTime(unsigned frame) override;
    void setFirstFrame(unsigned frame) override;
    void setLastFrame(unsigned frame) override;
    void setSpeed(float speed) override;
    void setReversed(bool reversed) override;
    void setLoop(bool loop) override;
    int getNbSpatialControlled() const override;

    // Replaces the controllers of the animated subtree by clones of those of
    // an animation file, matched by name inclusion. False, with the subtree
    // and the animation as they were, when the file does not load as one
    // node with children whose first child is a node, or when the animated
    // spatial is not a node.
    [[nodiscard]] bool loadAnimationFromFile(const std::string& fileName);

    // The playback engine, for owners that drive or inspect it directly.
    oxActionAnimation& editAction() { return mAction; }
    const oxActionAnimation& getAction() const { return mAction; }

protected:
    ~oxAnimation() override;

    void updateAnimationTimes();
    int updateAnimation();
    void updated(float position);
    void endUpdate();
    void triggerFrameChanged();
    bool applyFileAnimation(oxNode* fileNode, oxNode* ownNode);

private:
    friend class oxAnimationManager;

    void notify(State state);
    void deriveFrames();
    int positionOfFrame(unsigned frame) const;

    oxAnimationManager* mManager;
    oxActionAnimation mAction;
    float mLastPosition = -1.0f;
    // Children of the file already used in this load (leaves as well as nodes).
    std::set<oxSpatial*> mMatchedFileNodes;
};

} // namespace ox
