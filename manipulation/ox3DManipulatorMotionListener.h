#pragma once

#include "manipulation/ox3DManipulationApi.h"

#include "scenegraph/math/oxGenericTransformation.h"

namespace ox {

class oxGizmoNode;

// Follows the manipulations of a gizmo controller. Every call is made on the
// GUI thread during the engine's per-frame controller update, never from
// inside a Qt event handler. The transformations handed to the end calls are
// world-space and relative to the objects' state at the press: compose them
// with the transformations kept then. A listener uninstalls itself from the
// controller before it is destroyed.
class OX_3DMANIPULATION_API ox3DManipulatorMotionListener {
public:
    virtual ~ox3DManipulatorMotionListener();

    // Once per frame for each gizmo node that took part in a press, a drag
    // step or a release during that frame.
    virtual void on3DManipulatorMoved(oxGizmoNode* node) = 0;
    virtual void onTranslateManipulatorStart();
    // A pure translation along the picked axis.
    virtual void onTranslateManipulatorEnd(const oxGenericTransformation<float>& translation);
    virtual void onRotateManipulatorStart();
    // A rotation about the picked axis through the gizmo centre, by a multiple of 5 degrees.
    virtual void onRotateManipulatorEnd(const oxGenericTransformation<float>& rotation);
    virtual void onScaleManipulatorStart();
    // A homothety about the gizmo centre.
    virtual void onScaleManipulatorEnd(const oxGenericTransformation<float>& scaling);

protected:
    ox3DManipulatorMotionListener() = default;
    ox3DManipulatorMotionListener(const ox3DManipulatorMotionListener&) = default;
    ox3DManipulatorMotionListener& operator=(const ox3DManipulatorMotionListener&) = default;
};

} // namespace ox
