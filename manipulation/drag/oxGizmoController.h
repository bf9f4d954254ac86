#pragma once

#include "manipulation/ox3DManipulationApi.h"

#include "scenegraph/engine/oxGenericControllerInterface.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace ox {

class ox3DManipulatorMotionListener;
class oxCamera;
class oxGizmoControllerRotate;
class oxGizmoControllerScale;
class oxGizmoControllerTranslate;
class oxGizmoNode;
class oxNode;
class oxSpatial;

// Turns mouse input into manipulations of the gizmo nodes below its root.
// The mouse calls answer at once whether a gizmo takes the event (so that
// the view can keep it from camera navigation) and queue it; the engine's
// per-frame update then handles the queue in order, places every gizmo at
// the centre of its objects in the chosen orientation at screen-constant
// size, and tells the listeners which gizmos moved. Every listener call is
// made there, never from the mouse calls. GUI thread only.
class OX_3DMANIPULATION_API oxGizmoController : public oxGenericControllerInterface {
public:
    enum OrientationReference : int32_t { LOCAL = 0, WORLD = 1, VIEW = 2, CUSTOM = 3, CUSTOM_FEATURE = 4 };

    oxGizmoController();
    ~oxGizmoController() override;
    oxGizmoController(const oxGizmoController&) = delete;
    oxGizmoController& operator=(const oxGizmoController&) = delete;

    void updateController(oxGenericRenderingContext* context) override;

    // Also installs it in the drag controllers' lists; false when it was in
    // the controller's own list already.
    bool install3DManipulatorMotionListener(ox3DManipulatorMotionListener* listener);
    bool uninstall3DManipulatorMotionListener(ox3DManipulatorMotionListener* listener);

    // Pixel positions in the view, rows from the top. True when a handle of a
    // gizmo lies within the pick tolerance of the press; moves answer the
    // same until the release, which answers it once and clears it.
    bool setMousePressed(const oxCamera* camera, int x, int y, int width, int height);
    bool setMouseReleased(int x, int y);
    bool setMousePos(int x, int y);

    // Forgets the queue and the drag state; switch the controller on or off
    // with this, since a disabled controller keeps its queue.
    void clearControllerEvents();
    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool isEnabled() const { return mEnabled; }

    // Null: the engine's scene.
    void setRootNode(oxNode* root) { mRootNode = root; }
    const std::vector<oxGizmoNode*>& get3DManipulators() const { return mGizmoNodes; }
    std::vector<oxGizmoNode*>& edit3DManipulators() { return mGizmoNodes; }

    void setOrientationReference(OrientationReference reference) { mOrientationReference = reference; }
    OrientationReference getOrientationReference() const { return mOrientationReference; }
    void setCustomTransformation(const oxGenericTransformation<float>& transformation)
    {
        mCustomTransformation = transformation;
    }
    const oxGenericTransformation<float>& getCustomTransformation() const { return mCustomTransformation; }
    const oxGenericTransformation<float>& getCurrentTransformation() const { return mCurrentTransformation; }
    // Places gizmos at the custom translation instead of their objects' centre;
    // translation drags then carry the custom translation along.
    void useCustomTranslate(bool use) { mUseCustomTranslate = use; }

    // Of the drag controller of the node's mode: -1 for none or another mode.
    int getPickedAxeIndex(const oxGizmoNode* node) const;
    // Black without a picked axis.
    Wm4::ColorRGB getPickedAxeColor(const oxGizmoNode* node) const;
    Wm4::ColorRGB getPickedAxeHighlightColor(const oxGizmoNode* node) const;
    Wm4::Vector3<float> getPickedWorldAxe(const oxGizmoNode* node) const;

protected:
    void clearController() override;

private:
    enum EventKind : int32_t { PRESS = 0, RELEASE = 1, MOVE = 2 };
    struct MouseEvent {
        int32_t x;
        int32_t y;
        EventKind kind;
    };

    Wm4::Vector2<float> getMousePos(int x, int y, int width, int height) const;
    bool hasGizmo(const oxCamera* camera, const Wm4::Vector2<float>& p, int width, int height) const;
    oxGizmoNode* updateHover(const oxCamera* camera, const Wm4::Vector2<float>& p, int width, int height);
    void handlePress(const oxCamera* camera, const Wm4::Vector2<float>& p, int width, int height);
    void handleMove(const oxCamera* camera, const Wm4::Vector2<float>& p, int width, int height);
    void handleRelease(const oxCamera* camera, const Wm4::Vector2<float>& p, int width, int height);
    void place(oxGizmoNode* node, const oxCamera* camera, int height);

    oxGizmoNode* mCurrentNode = nullptr;
    std::unique_ptr<oxGizmoControllerRotate> mRotate;
    std::unique_ptr<oxGizmoControllerTranslate> mTranslate;
    std::unique_ptr<oxGizmoControllerScale> mScale;
    OrientationReference mOrientationReference = LOCAL;
    oxNode* mRootNode = nullptr;
    oxGenericTransformation<float> mCustomTransformation;
    oxGenericTransformation<float> mCurrentTransformation;
    std::vector<ox3DManipulatorMotionListener*> mListeners;
    std::vector<oxGizmoNode*> mGizmoNodes;
    std::vector<MouseEvent> mEvents;
    std::set<oxGizmoNode*> mMovedNodes;
    // The root the gizmo list was gathered from; only compared.
    const oxSpatial* mGatheredRoot = nullptr;
    float mPickTolerance = 10.0f;
    bool mUseCustomTranslate = false;
    bool mPressed = false;
    bool mPressHit = false;
    bool mEnabled = true;
};

} // namespace ox
