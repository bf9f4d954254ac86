#pragma once

#include "manipulation/ox3DManipulationApi.h"

#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ox {

class ox3DManipulatorMotionListener;
class oxCamera;
class oxGizmoNode;

// One rotation drag at a time: the objects turn about the picked ring's
// world axis through the gizmo centre, by the angle swept from the point
// grabbed at the press to the mouse, in whole steps of 5 degrees. Only the
// half of a ring that faces the camera can be picked, and the mouse is
// ignored within 1.6 pixels of the centre, where the angle means nothing.
// Owned by one gizmo controller; GUI thread only.
class OX_3DMANIPULATION_API oxGizmoControllerRotate {
public:
    oxGizmoControllerRotate();
    virtual ~oxGizmoControllerRotate();
    oxGizmoControllerRotate(const oxGizmoControllerRotate&) = delete;
    oxGizmoControllerRotate& operator=(const oxGizmoControllerRotate&) = delete;

    // The picked ring's world axis; zero while no drag runs.
    virtual Wm4::Vector3<float> getPickedWorldAxe();
    virtual int getPickedAxe() const { return mPickedAxis; }

    bool install3DManipulatorMotionListener(ox3DManipulatorMotionListener* listener);
    bool uninstall3DManipulatorMotionListener(ox3DManipulatorMotionListener* listener);

    bool updateRotateHover(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p, float tolerance,
                           int width, int height);
    bool isOver(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p, float tolerance, int width,
                int height) const;

    void setMousePressed(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p, int width,
                         int height);
    void setMousePos(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p, int width, int height);
    void setMouseReleased(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p, int width,
                          int height);

private:
    static constexpr int kCirclePoints = 40;

    Wm4::Vector3<float> getWorldNormal(const Wm4::Vector3<float>& local, const oxGizmoNode* node) const;
    bool pickCircle(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p, float tolerance,
                    int width, int height);
    // Pixel distance from the mouse to the camera-facing half of ring axis,
    // closed by one chord between its ends.
    float getNearestDistCirclePoint(const oxGizmoNode* node, uint32_t axis, const oxCamera* camera,
                                    const Wm4::Vector2<float>& mouse, int width, int height) const;
    // Snaps the gizmo's own frame to whole 5-degree yaws and pitches.
    void onEndPos(oxGizmoNode* node);
    void initRotate();
    bool inDeadZone(const oxCamera* camera, const Wm4::Vector2<float>& p, int width, int height) const;

    oxGenericTransformation<float> mStartFrame;
    oxGenericTransformation<float> mDragTransformation;
    // Point k of the unit circle, 9 degrees apart; the last repeats the first.
    std::array<std::array<float, 2>, kCirclePoints + 1> mCircle{};
    oxGizmoNode* mNode = nullptr;
    Wm4::Vector3<float> mStartPoint{0.0f, 0.0f, 0.0f};
    std::vector<ox3DManipulatorMotionListener*> mListeners;
    int32_t mPickedAxis = -1;
};

} // namespace ox
