#pragma once

#include "manipulation/drag/oxGizmoControllerTranslate.h"

namespace ox {

// One scale drag at a time, about the gizmo centre: the point grabbed on the
// picked axis follows the mouse as with a translation, and its displacement
// in handle lengths becomes the factor (outwards by one length doubles,
// inwards by one length halves). With the node's uniform-scale flag all
// three axes scale alike. Scale drags notify their own listener list.
class OX_3DMANIPULATION_API oxGizmoControllerScale : public oxGizmoControllerTranslate {
public:
    oxGizmoControllerScale();
    ~oxGizmoControllerScale() override;

    bool install3DManipulatorMotionListener(ox3DManipulatorMotionListener* listener);
    bool uninstall3DManipulatorMotionListener(ox3DManipulatorMotionListener* listener);

    bool updateScaleHover(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p, float tolerance,
                          int width, int height);

    void setMouseScalePressed(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p);
    void setMouseScalePos(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p);
    void setMouseScaleReleased(oxGizmoNode* node, const oxCamera* camera, const Wm4::Vector2<float>& p);

private:
    std::vector<ox3DManipulatorMotionListener*> mScaleListeners;
    oxGenericTransformation<float> mScaleTransformation;
    Wm4::Vector3<float> mAxisEnd{0.0f, 0.0f, 0.0f};
};

} // namespace ox
