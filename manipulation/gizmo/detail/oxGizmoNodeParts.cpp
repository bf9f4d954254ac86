/*
 * Builds and updates the line geometry of the translate, rotate and scale gizmos as children of
 * one gizmo node. Each constructor creates its lines in node space, attaches them, gives them
 * their default colours and leaves them hidden until show is called. Highlighting recolours all
 * axes in one pass, so the previously highlighted axis falls back without being remembered. The
 * translate arrow heads also need updateCameraFacing whenever the view or the gizmo changes, while
 * the rotate and scale parts change their look during a drag through setActiveState.
 */
#include "manipulation/gizmo/detail/oxGizmoNodeParts.h"

#include "manipulation/gizmo/detail/oxGizmoAxes.h"
#include "manipulation/gizmo/oxGizmoNode.h"

#include "scenegraph/camera/oxCamera.h"

#include "platform/wm4/Wm4Matrix3.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace ox::detail {

namespace {

using Vec3 = Wm4::Vector3<float>;

constexpr int kRingVertices = 64;
const Wm4::ColorRGB kWhite(1.0f, 1.0f, 1.0f);

// The two counts must match the lengths of the lists. With strip set, the indices form one
// connected line; otherwise each pair of indices is a segment of its own. The line is returned as
// a raw pointer, which the callers here store in a member.
oxLine* makeLine(int vertexCount, int indexCount, bool strip,
                 std::initializer_list<Vec3> vertices, std::initializer_list<uint32_t> indices, float width)
{
    auto* line = new oxLine(vertexCount, indexCount, strip);
    uint32_t i = 0;
    for (const Vec3& vertex : vertices)
        line->setVertexPosition(i++, vertex);
    i = 0;
    for (uint32_t index : indices)
        line->setIndex(i++, index);
    line->setWidth(width);
    return line;
}

// Model-space data, then the node's world data and bound.
void attach(oxGizmoNode& node, oxLine* line)
{
    line->UpdateMS(true, false, -2);
    node.attachChild(line);
    line->UpdateGS(true);
}

void setShown(oxLine* line, bool shown)
{
    line->setCullingMode(shown ? oxSpatial::CULLING_BY_BOUND : oxSpatial::CULLING_HIDDEN);
}

// Returns whether the colour really changed, which lets highlight report whether it altered
// anything.
bool setColour(oxLine* line, const Wm4::ColorRGBA& colour)
{
    if (line->getColor() == colour)
        return false;
    line->setColor(colour);
    return true;
}

Wm4::ColorRGBA opaque(const Wm4::ColorRGB& colour)
{
    return Wm4::ColorRGBA(colour.R(), colour.G(), colour.B(), 1.0f);
}

// An index that matches no axis, such as kNoAxis, gives the default colour.
Wm4::ColorRGBA axisColour(uint32_t axis, uint32_t highlighted)
{
    return opaque(axis == highlighted ? oxGizmoNode::csColorsHighlight[axis] : oxGizmoNode::csColors[axis]);
}

// Columns first, second, third.
Wm4::Matrix3<float> columns(const Vec3& first, const Vec3& second, const Vec3& third)
{
    return Wm4::Matrix3<float>(first, second, third, true);
}

// One past the last axis index, so highlight(kNoAxis) matches none and resets them all.
constexpr uint32_t kNoAxis = 3;

} // namespace

// --- translate ---

oxGizmoNodeTranslate::oxGizmoNodeTranslate(oxGizmoNode& node)
{
    mNode = &node;
    // tan(pi/8): the chevron's half opening of 22.5 degrees.
    const float half = 0.2f * float(std::tan(3.14159265358979323846 / 8.0));
    for (uint32_t i = 0; i < 3; ++i) {
        mShafts[i] = makeLine(2, 2, true, {Vec3(0.0f, 0.0f, 0.0f), gizmoAxis(i)}, {0, 1}, 2.5f);
        // The tip sits at the local origin and both arms run back along x. With half at about 0.2
        // * 0.414 = 0.083, the arms open 45 degrees in all.
        mArrowHeads[i] = makeLine(3, 3, true, {Vec3(-0.2f, half, 0.0f), Vec3(0.0f, 0.0f, 0.0f), Vec3(-0.2f, -half, 0.0f)},
                                  {0, 1, 2}, 1.8f);
        mArrowHeads[i]->editLocalTransform(false).SetTranslate(gizmoAxis(i));
    }
    for (const oxPointer<oxLine>& shaft : mShafts)
        attach(node, shaft.get());
    for (const oxPointer<oxLine>& head : mArrowHeads)
        attach(node, head.get());
    // Comes after both loops, because highlight goes through the shafts and the heads of all three
    // axes.
    applyDefaultColors();
    show(false);
}

oxGizmoNodeTranslate::~oxGizmoNodeTranslate() = default;

void oxGizmoNodeTranslate::show(bool shown)
{
    for (uint32_t i = 0; i < 3; ++i) {
        setShown(mShafts[i].get(), shown && isAxisEnabled(i));
        setShown(mArrowHeads[i].get(), shown && isAxisEnabled(i));
    }
}

bool oxGizmoNodeTranslate::applyDefaultColors()
{
    return highlight(kNoAxis);
}

bool oxGizmoNodeTranslate::highlight(uint32_t axis)
{
    bool changed = false;
    for (uint32_t i = 0; i < 3; ++i) {
        changed |= setColour(mShafts[i].get(), axisColour(i, axis));
        changed |= setColour(mArrowHeads[i].get(), axisColour(i, axis));
    }
    return changed;
}

void oxGizmoNodeTranslate::updateCameraFacing(const oxCamera& camera)
{
    const oxGenericTransformation<float>& world = mNode->getWorldTransform();
    // Normalising the rows takes a uniform scale out of the matrix: a row (2, 0, 0) becomes (1, 0,
    // 0). What remains is a rotation, so its transpose can serve as its inverse below.
    Wm4::Matrix3<float> g = world.GetRotate();
    for (int row = 0; row < 3; ++row) {
        Vec3 r = g.GetRow(row);
        r.Normalize();
        g.SetRow(row, r);
    }
    const Vec3 origin = world.GetTranslate();
    for (uint32_t i = 0; i < 3; ++i) {
        oxLine* head = mArrowHeads[i].get();
        const Vec3 tip = world.ApplyForward(gizmoAxis(i), true);
        Vec3 a = tip - origin;
        a.Normalize();
        Vec3 v = tip - camera.GetLocation();
        // With the eye practically on the tip there is no usable direction between them, so the
        // camera's view direction stands in.
        if (v.Length() < 1e-6f)
            v = camera.GetDVector();
        v.Normalize();
        // Looking along the axis: the view direction, then the right vector,
        // give the chevron its plane.
        if (std::fabs(a.Dot(v)) >= 0.99f) {
            v = camera.GetDVector();
            if (std::fabs(a.Dot(v)) >= 0.99f)
                v = camera.GetRVector();
        }
        // w is at right angles to both the axis and the view, so a chevron spread along w shows
        // its full width to the viewer. If v ran along the axis, this product would shrink towards
        // zero, which is why directions within about 8 degrees of it are replaced above.
        Vec3 w = a.Cross(v);
        w.Normalize();
        // The columns are the world directions wanted for the chevron's x, y and z: x along the
        // axis, y across the view. The transposed gizmo rotation brings them into node space,
        // where the head's local transform applies.
        const Wm4::Matrix3<float> local = g.Transpose() * columns(a, w, a.Cross(w));
        const Wm4::Matrix3<float>& current = head->getLocalTransform().GetRotate();
        // Compares the nine floats bit for bit, so that an unchanged view leaves the head's
        // transform untouched.
        if (std::memcmp(static_cast<const float*>(local), static_cast<const float*>(current), 9 * sizeof(float)) != 0)
            head->editLocalTransform(true).SetRotate(local);
    }
}

// --- rotate ---

oxGizmoNodeRotate::oxGizmoNodeRotate(oxGizmoNode& node)
{
    mNode = &node;
    for (uint32_t i = 0; i < 3; ++i) {
        auto* ring = new oxLine(uint32_t(kRingVertices));
        for (int k = 0; k < kRingVertices; ++k) {
            // 64 vertices put neighbours 360 / 64 = 5.625 degrees apart.
            const double angle = double(k) * 2.0 * 3.14159265358979323846 / kRingVertices;
            const float c = float(std::cos(angle));
            const float s = float(std::sin(angle));
            // Ring i lies in the plane at right angles to axis i. It starts on the next axis and
            // turns towards the one after: ring 0 runs from Y to Z, ring 1 from Z to X, ring 2
            // from X to Y.
            const Vec3 p = i == 0 ? Vec3(0.0f, c, s) : (i == 1 ? Vec3(s, 0.0f, c) : Vec3(c, s, 0.0f));
            ring->setVertexPosition(uint32_t(k), p);
            // The last index goes back to the first vertex: the loop closes from vertex 62.
            ring->setIndex(uint32_t(k), k + 1 < kRingVertices ? uint32_t(k) : 0u);
        }
        ring->setWidth(2.0f);
        ring->setDrawMethod(oxLine::DrawMethod(3));
        mRings[i] = ring;
        attach(node, ring);
    }
    applyDefaultColors();
    show(false);
}

oxGizmoNodeRotate::~oxGizmoNodeRotate() = default;

void oxGizmoNodeRotate::show(bool shown)
{
    for (uint32_t i = 0; i < 3; ++i)
        setShown(mRings[i].get(), shown && isAxisEnabled(i));
}

bool oxGizmoNodeRotate::applyDefaultColors()
{
    return highlight(kNoAxis);
}

bool oxGizmoNodeRotate::highlight(uint32_t axis)
{
    bool changed = false;
    for (uint32_t i = 0; i < 3; ++i)
        changed |= setColour(mRings[i].get(), axisColour(i, axis));
    return changed;
}

void oxGizmoNodeRotate::setActiveState(uint32_t axis, bool active)
{
    if (!isAxisEnabled(axis))
        return;
    // At rest the ring goes back to the same draw method the constructor gave it.
    mRings[axis]->setDrawMethod(oxLine::DrawMethod(active ? 0 : 3));
}

// --- scale ---

oxGizmoNodeScale::oxGizmoNodeScale(oxGizmoNode& node)
{
    mNode = &node;
    for (uint32_t i = 0; i < 3; ++i) {
        const Vec3& e = gizmoAxis(i);
        const Vec3& e1 = gizmoAxis(i + 1);
        const Vec3& e2 = gizmoAxis(i + 2);
        mAxisLines[i] = makeLine(2, 2, true, {Vec3(0.0f, 0.0f, 0.0f), e}, {0, 1}, 2.0f);
        mEndSquares[i] = makeLine(4, 5, true,
                                  {Vec3(-0.1f, 0.1f, 0.0f), Vec3(0.1f, 0.1f, 0.0f), Vec3(0.1f, -0.1f, 0.0f),
                                   Vec3(-0.1f, -0.1f, 0.0f)},
                                  {0, 1, 2, 3, 0}, 1.8f);
        oxGenericTransformation<float>& place = mEndSquares[i]->editLocalTransform(false);
        // The square is modelled in the local xy plane; these columns lay it on the other two
        // axes, so it stands at right angles to its own axis. For X the columns are Y, Z, X, which
        // is still a right-handed frame.
        place.SetRotate(columns(e1, e2, e));
        place.SetTranslate(e);
        // A square of side 1 around the axis tip, with a cross through its middle: four index
        // pairs for the sides and two for the cross. The points are already in node space, so no
        // local transform is set.
        mPlaneSquares[i] = makeLine(8, 12, false,
                                    {e - e1 * 0.5f - e2 * 0.5f, e - e1 * 0.5f + e2 * 0.5f, e + e1 * 0.5f + e2 * 0.5f,
                                     e + e1 * 0.5f - e2 * 0.5f, e - e1 * 0.5f, e + e1 * 0.5f, e - e2 * 0.5f,
                                     e + e2 * 0.5f},
                                    {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 6, 7}, 1.0f);
        // Set once here, since highlight leaves these squares alone.
        mPlaneSquares[i]->setColor(mHighlightColor);
    }
    // Separate segments: the indices come in pairs, one pair per side.
    mTriangles = makeLine(6, 12, false,
                          {gizmoAxis(0) * 0.5f, gizmoAxis(1) * 0.5f, gizmoAxis(2) * 0.5f, gizmoAxis(0) * 0.7f,
                           gizmoAxis(1) * 0.7f, gizmoAxis(2) * 0.7f},
                          {0, 1, 1, 2, 2, 0, 3, 4, 4, 5, 5, 3}, 2.0f);
    for (const oxPointer<oxLine>& line : mAxisLines)
        attach(node, line.get());
    for (const oxPointer<oxLine>& line : mEndSquares)
        attach(node, line.get());
    for (const oxPointer<oxLine>& line : mPlaneSquares)
        attach(node, line.get());
    attach(node, mTriangles.get());
    applyDefaultColors();
    show(false);
}

oxGizmoNodeScale::~oxGizmoNodeScale() = default;

void oxGizmoNodeScale::show(bool shown)
{
    for (uint32_t i = 0; i < 3; ++i) {
        setShown(mAxisLines[i].get(), shown && isAxisEnabled(i));
        setShown(mEndSquares[i].get(), shown && isAxisEnabled(i));
        // Hidden whatever is asked for: only setActiveState brings a plane square into view, and a
        // call to show during a drag takes it away again.
        setShown(mPlaneSquares[i].get(), false);
    }
    // The triangles belong to no single axis, so one enabled axis is enough: a mask of binary 010
    // shows them.
    setShown(mTriangles.get(), shown && (mEnabledAxis & 0x7) != 0);
}

bool oxGizmoNodeScale::applyDefaultColors()
{
    return highlight(kNoAxis);
}

bool oxGizmoNodeScale::highlight(uint32_t axis)
{
    bool changed = false;
    for (uint32_t i = 0; i < 3; ++i) {
        changed |= setColour(mAxisLines[i].get(), axisColour(i, axis));
        changed |= setColour(mEndSquares[i].get(), axisColour(i, axis));
    }
    // White whichever axis is highlighted, so this counts as a change only when the triangles had
    // another colour before.
    changed |= setColour(mTriangles.get(), opaque(kWhite));
    return changed;
}

void oxGizmoNodeScale::setActiveState(uint32_t axis, bool active)
{
    if (!isAxisEnabled(axis))
        return;
    // Goes over all three squares, so activating one axis hides the squares of the others, and
    // deactivating hides them all.
    for (uint32_t i = 0; i < 3; ++i)
        setShown(mPlaneSquares[i].get(), i == axis && active);
}

} // namespace ox::detail
