#pragma once

#include "manipulation/ox3DManipulationApi.h"

#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/nodes/oxNode.h"

#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4ColorRGBA.h"
#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {

class oxCamera;
class oxGeometry;
class oxGizmoControllerRotate;
class oxGizmoControllerScale;
class oxGizmoControllerTranslate;
namespace detail {
struct oxGizmoParts;
}

// The scene node of one 3D manipulator. Its children are the line handles of
// the three kinds (translate arrows, rotation rings, scale handles), built in
// unit size in node space: the node's own transformation carries the
// position, the orientation and the screen-constant scale. It also carries
// the objects it moves (not referenced: their owners keep them alive while
// they are listed) with their state at the start of the current drag.
//
// A new gizmo shows nothing: its own culling mode is 1 and its mode 3 until a
// client shows it and chooses a mode. Gizmo nodes are never streamed. GUI
// thread only.
class OX_3DMANIPULATION_API oxGizmoNode : public oxNode {
    OX_DECLARE_RTTI
public:
    enum GizmoMode : int32_t { TRANSLATE = 0, ROTATE = 1, SCALE = 2, NONE = 3 };

    // Default and highlighted colours of the axes X, Y, Z.
    static const Wm4::ColorRGB csColors[3];
    static const Wm4::ColorRGB csColorsHighlight[3];

    oxGizmoNode();
    ~oxGizmoNode() override;
    oxGizmoNode(const oxGizmoNode&) = delete;
    oxGizmoNode& operator=(const oxGizmoNode&) = delete;

    GizmoMode getMode() const { return mMode; }
    // Any value is recorded; only 0, 1 and 2 show handles (those of the
    // enabled axes of that mode).
    void setMode(GizmoMode mode);
    // Stores the mask of mode 0, 1 or 2 and shows that mode's handles alone,
    // without changing the recorded mode; any other mode hides everything.
    void setEnabledAxis(GizmoMode mode, uint8_t mask);
    // 0 for a mode other than 0, 1 and 2.
    uint8_t getEnabledAxis(GizmoMode mode) const;
    void setHighlightColor(GizmoMode mode, const Wm4::ColorRGBA& color);

    bool shouldUseUniformScale() const { return (mFlags & kUniformScale) != 0; }
    void setUseUniformScale(bool use) { setFlag(kUniformScale, use); }
    bool shouldSnapRotationToAxis() const { return (mFlags & kSnapRotation) != 0; }
    void setSnapRotationToAxis(bool snap) { setFlag(kSnapRotation, snap); }
    bool shouldRestrictPositionBetweenNearFar() const { return (mFlags & kRestrictNearFar) != 0; }
    void restrictPositionBetweenNearFar(bool restrict) { setFlag(kRestrictNearFar, restrict); }
    // On-screen length of a handle axis, in pixels.
    float getExpectedPixelSize() const { return mExpectedPixelSize; }
    void setExpectedPixelSize(float pixels) { mExpectedPixelSize = pixels; }
    const Wm4::Vector3<float>& getScaleReference() const { return mScaleReference; }
    void setScaleReference(const Wm4::Vector3<float>& scale) { mScaleReference = scale; }

    const std::vector<oxSpatial*>& getReferenceObjects() const { return mReferenceObjects; }
    // A client that changes the list during a drag calls storeOriginalTransform again.
    std::vector<oxSpatial*>& editReferenceObjects() { return mReferenceObjects; }
    void setReferenceObject(oxSpatial* object);
    void setReferenceObjects(const std::vector<oxSpatial*>& objects);
    const Wm4::Vector3<float>& getGizmoPosition() const { return getLocalTransform().GetTranslate(); }

    bool loadGPUResources() { return true; }
    void getChildrenOxGeometries(std::vector<oxPointer<oxGeometry>>&) {}

    // Colours the handles of the current mode: axis `axis` (0 to 2)
    // highlighted, the others in their default colours.
    void highlight(uint32_t axis);
    void applyDefaultColors();
    // Turns each translate arrowhead about its axis so that it faces the viewer.
    void updateCameraFacing(const oxCamera* camera);

    // The mean of the reference objects' centres (the centre of a non-empty
    // world bound, else the world translation) plus the centre offset. Null
    // entries count in the divisor and add nothing; an empty list gives the
    // offset.
    Wm4::Vector3<float> getCenterReferences() const;
    // Keeps each reference object's world transformation and its parent's
    // inverse world transformation, as the state every drag step starts from.
    void storeOriginalTransform();
    // Places every reference object that is neither null nor ignored at
    // transformation × its stored world transformation.
    void applyWorldTransformForReferencedObjects(const oxGenericTransformation<float>& transformation);
    // Puts the node at that world frame; marks it dirty only when its local
    // transformation changes.
    void applyWorldTransformation(const oxGenericTransformation<float>& frame);
    // Places the node at the frame's rotation and translation (its scale is
    // dropped) at screen-constant size. A frame not in rotation-scale form is
    // refused with a CRITICAL log record; the node keeps its placement.
    void calculateFrameFromObjectWorldTranform(const oxGenericTransformation<float>& frame, const oxCamera* camera,
                                               float pixels, int viewportHeight);

    // The world size for which one unit covers `pixels` pixels of a viewport
    // `viewportHeight` pixels high at the depth of the point.
    static float ComputeGizmoScale(const oxCamera* camera, const Wm4::Vector3<float>& point, float pixels,
                                   int viewportHeight);
    // The rotation by angle (radians, counter-clockwise) about the unit axis
    // through the centre.
    static void ComputeRotation(const Wm4::Vector3<float>& axis, float angle, const Wm4::Vector3<float>& centre,
                                oxGenericTransformation<float>& out);
    // Scaling by the factors along the columns of the orientation, about the centre.
    static void ComputeHomotheticTransform(const Wm4::Vector3<float>& factors, const Wm4::Matrix3<float>& orientation,
                                           const Wm4::Vector3<float>& centre, oxGenericTransformation<float>& out);
    // A right-handed orthonormal rotation close to the transformation's linear part.
    static void ExtractRotation(const oxGenericTransformation<float>& transformation, Wm4::Matrix3<float>& out);

    uint32_t setDirtyDown(bool all) override;
    void UpdateWorldData() override;
    void UpdateWorldData_Flags() override;

protected:
    void setCenterOffset(const Wm4::Vector3<float>& offset) { mCenterOffset = offset; }
    // The drag controllers show the dragged ring plainly and the scale
    // plane of the dragged axis while a drag lasts.
    void setActiveState(uint32_t axis, bool active);
    // ComputeGizmoScale along the line from the eye through the centre of the node's world bound.
    float getBestScale(const oxCamera* camera, float pixels, int viewportHeight) const;

private:
    friend class oxGizmoControllerRotate;
    friend class oxGizmoControllerScale;
    friend class oxGizmoControllerTranslate;

    static constexpr uint32_t kUniformScale = 0x1;
    static constexpr uint32_t kSnapRotation = 0x2;
    static constexpr uint32_t kRestrictNearFar = 0x4;

    void setFlag(uint32_t bit, bool on) { mFlags = on ? (mFlags | bit) : (mFlags & ~bit); }
    void showOnly(int32_t mode);

    std::unique_ptr<detail::oxGizmoParts> mParts;
    std::vector<oxSpatial*> mReferenceObjects;
    std::vector<oxGenericTransformation<float>> mStartWorld;
    std::vector<oxGenericTransformation<float>> mInverseParentWorld;
    Wm4::Vector3<float> mCenterOffset{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> mScaleReference{1.0f, 1.0f, 1.0f};
    float mExpectedPixelSize = 60.0f;
    GizmoMode mMode = NONE;
    uint32_t mFlags = 0;
};

} // namespace ox
