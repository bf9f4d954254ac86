#pragma once

#include "manipulation/ox3DManipulationApi.h"

#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <vector>

namespace ox {

class ox3DManipulatorMotionListener;
class oxCamera;
class oxGizmoNode;

// One translation drag at a time: the objects move along the picked axis of
// the gizmo, following the point of the axis under the mouse in the drag
// plane chosen at the press (of the two planes through the axis, the one
// that faces the viewer best). Mouse positions are normalised to 0..1 with
// the origin bottom-left; pixel tolerances are in view pixels. Owned by one
// gizmo controller; GUI thread only.
class OX_3DMANIPULATION_API oxGizmoControllerTranslate {
public:
    oxGizmoControllerTranslate();
    virtual ~oxGizmoControllerTranslate();
    oxGizmoControllerTranslate(const oxGizmoControllerTranslate&) = delete;
    oxGizmoControllerTranslate& operator=(const oxGizmoControllerTranslate&) = delete;

    // The picked axis's world direction, normalised; zero before a press or without a pick.
    virtual Wm4::Vector3<float> getPickedWorldAxe();
    // 0 X, 1 Y, 2 Z; -1 for none.
    virtual int getPickedAxe() const { return mPickedAxis; }

    // False when already installed, or not installed.
    bool install3DManipulatorMotionListener(ox3DManipulatorMotionListener* listener);
    bool uninstall3DManipulatorMotionListener(ox3DManipulatorMotionListener* listener);

    // Picks the enabled axis of the node's mode nearest the mouse, within the
    // tolerance (the later axis wins ties), colours it and keeps it.
    bool updateTranslateHover(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p,
                              float tolerance, int width, int height);
    // Whether an enabled axis lies within the tolerance; nothing is kept.
    bool isOver(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p, float tolerance, int width,
                int height) const;

    void setMousePressed(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p);
    void setMousePos(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p);
    void setMouseReleased(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p);

protected:
    bool updateTranslateHover(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p,
                              float tolerance, int width, int height, uint8_t mask);
    // The vector through the stored node's world matrix, normalised.
    Wm4::Vector3<float> getWorldOrientation(const Wm4::Vector3<float>& local) const;
    // (1, 1, 1) with the picked axis's component times the factor; zero without a pick.
    Wm4::Vector3<float> getResultingScale(float factor) const;
    // The point of the picked axis line under the mouse, and its
    // displacement along the axis since the press; held between the near and
    // far planes when restrict is set. False when the pick ray misses the
    // drag plane.
    bool getProjectedPoint(const oxCamera* camera, const Wm4::Vector2<float>& p, bool restrict,
                           Wm4::Vector3<float>& point, float& displacement) const;
    // The world position of the tip of the picked axis handle; zero without a pick.
    Wm4::Vector3<float> getCurrentWorldPointPosition(const oxGizmoNode* node) const;
    void clearPick() { mPickedAxis = -1; }

    oxGenericTransformation<float> mStartFrame;
    oxGenericTransformation<float> mDragTransformation;
    oxGizmoNode* mNode = nullptr;
    Wm4::Vector3<float> mStartPoint{0.0f, 0.0f, 0.0f};
    std::vector<ox3DManipulatorMotionListener*> mListeners;
    int32_t mPickedAxis = -1;
    // The drag plane holds the axis and the next axis but one (else the next one).
    bool mSecondPlane = false;
};

} // namespace ox
