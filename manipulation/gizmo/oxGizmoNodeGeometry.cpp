/*
 * Holds the gizmo's mathematics: the world size that matches a pixel length, the rotation and
 * scaling matrices about a centre, and the recovery of a clean orientation from an arbitrary
 * matrix. The static functions depend only on their arguments; getBestScale also reads the node's
 * world bound. The matrix builders reset their output to identity and then set only the components
 * that differ noticeably, so that small inputs keep the simpler form.
 */
#include "manipulation/gizmo/oxGizmoNode.h"

#include "scenegraph/camera/oxCamera.h"
#include "system/oxAssert.h"

#include <cmath>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;
using Mat3 = Wm4::Matrix3<float>;

constexpr float kIdentityTolerance = 1e-6f;

bool nearIdentity(const Mat3& m)
{
    // The negated comparison makes a NaN element fail the test, so a broken matrix is not mistaken
    // for the identity.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(m(r, c) - (r == c ? 1.0f : 0.0f)) <= kIdentityTolerance))
                return false;
    return true;
}

// Within 0.001 of +-1: the same line (the sign does not matter to a basis).
bool nearlyUnit(float value)
{
    return std::fabs(std::fabs(value) - 1.0f) <= 0.001f;
}

} // namespace

float oxGizmoNode::ComputeGizmoScale(const oxCamera* camera, const Wm4::Vector3<float>& point, float pixels,
                                     int viewportHeight)
{
    OX_ASSERT(camera && viewportHeight > 0);
    // World units per pixel on the near plane, times the pixels wanted: a U range of 1 over 1000
    // pixels gives 0.06 for 60 pixels.
    float scale = (camera->GetUMax() - camera->GetUMin()) / float(viewportHeight) * pixels;
    // Perspective size grows with depth along the view direction, not with straight distance, so
    // handles keep their size across the screen. At depth 10 with a near plane at 1, 0.06 becomes
    // 0.6.
    if (camera->isPerspective())
        scale *= (point - camera->GetLocation()).Dot(camera->GetDVector()) / camera->GetDMin();
    return scale;
}

float oxGizmoNode::getBestScale(const oxCamera* camera, float pixels, int viewportHeight) const
{
    OX_ASSERT(camera && viewportHeight > 0);
    const Vec3& eye = camera->GetLocation();
    const Vec3& d = camera->GetDVector();
    Vec3 toCentre = getWorldBound().getCenter() - eye;
    const float distance = toCentre.Length();
    toCentre.Normalize();
    // Where the unit ray towards the centre crosses the near plane.
    const float t = camera->GetDMin() / toCentre.Dot(d);
    // Distance over t equals depth over near distance. For a distance of 10, a cosine of 0.8 and a
    // near plane at 1, t is 1.25 and the factor is 8.
    return (camera->GetUMax() - camera->GetUMin()) / float(viewportHeight) * pixels * distance / t;
}

void oxGizmoNode::ComputeRotation(const Wm4::Vector3<float>& axis, float angle, const Wm4::Vector3<float>& centre,
                                  oxGenericTransformation<float>& out)
{
    out.MakeIdentity();
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const float x = axis.X(), y = axis.Y(), z = axis.Z();
    // Axis-angle matrix applied to column vectors; the axis must have unit length, or the result
    // also scales and shears.
    const Mat3 r(x * x * t + c, x * y * t - z * s, x * z * t + y * s, //
                 x * y * t + z * s, y * y * t + c, y * z * t - x * s, //
                 x * z * t - y * s, y * z * t + x * s, z * z * t + c);
    if (!nearIdentity(r))
        out.SetRotate(r);
    // This translation keeps the centre fixed. A quarter turn about Z with centre (1, 0, 0) takes
    // it to (0, 1, 0), so the translation is (1, -1, 0). Shifts shorter than 0.001 are dropped.
    const Vec3 translation = centre - r * centre;
    if (!(translation.SquaredLength() < 1e-6f))
        out.SetTranslate(translation);
}

void oxGizmoNode::ComputeHomotheticTransform(const Wm4::Vector3<float>& factors,
                                             const Wm4::Matrix3<float>& orientation,
                                             const Wm4::Vector3<float>& centre, oxGenericTransformation<float>& out)
{
    out.MakeIdentity();
    // NaN compares unequal, so it takes the general path.
    const bool uniform = factors.X() == factors.Y() && factors.Y() == factors.Z();
    if (!uniform) {
        if (!nearIdentity(orientation)) {
            // Turns into the orientation's axes, scales there and turns back, which needs an
            // orthonormal orientation because the transpose serves as the inverse.
            const Mat3 m = orientation.TimesDiagonal(factors).TimesTranspose(orientation);
            const Vec3 translation = centre - m * centre;
            if (!(translation.SquaredLength() < 1e-6f))
                out.SetTranslate(translation);
            if (!nearIdentity(m))
                out.SetMatrix(m);
            return;
        }
        out.SetScale(factors);
        out.SetTranslate(centre - Vec3(factors.X() * centre.X(), factors.Y() * centre.Y(), factors.Z() * centre.Z()));
        return;
    }
    // Equal factors make the orientation irrelevant. Factor 2 about X = 1 gives a translation of
    // -1, so X = 1 stays in place; factor 1 leaves the identity.
    if (factors.X() != 1.0f) {
        out.SetUniformScale(factors.X());
        out.SetTranslate(centre - centre * factors.X());
    }
}

void oxGizmoNode::ExtractRotation(const oxGenericTransformation<float>& transformation, Wm4::Matrix3<float>& out)
{
    if (transformation.IsIdentity()) {
        out = Mat3::IDENTITY;
        return;
    }
    if (transformation.IsRSMatrix()) {
        out = transformation.GetRotate();
        return;
    }
    Vec3 column[3];
    bool present[3];
    int primary = -1;
    // Zero columns, as left by a scale of 0, have no direction and are marked absent. The first
    // usable column becomes the primary and keeps its direction exactly.
    for (int i = 0; i < 3; ++i) {
        column[i] = transformation.GetMatrix().GetColumn(i);
        present[i] = column[i].Length() != 0.0f;
        if (present[i]) {
            column[i].Normalize();
            if (primary < 0)
                primary = i;
        }
    }
    if (primary < 0) {
        out = Mat3::IDENTITY;
        return;
    }
    int secondary = -1;
    int firstRejected = -1;
    for (int i = primary + 1; i < 3 && secondary < 0; ++i) {
        if (!present[i])
            continue;
        // A column along the primary's line, either way, spans nothing new.
        if (nearlyUnit(column[i].Dot(column[primary]))) {
            if (firstRejected < 0)
                firstRejected = i;
            continue;
        }
        secondary = i;
    }
    Vec3 second;
    if (secondary >= 0) {
        second = column[secondary];
    } else {
        // No second direction was found, so a world axis not parallel to the primary is used. It
        // goes into the slot of the first rejected column, or else into a free one.
        second = nearlyUnit(column[primary].X()) ? Vec3::UNIT_Y : Vec3::UNIT_X;
        secondary = firstRejected >= 0 ? firstRejected : (primary == 0 ? 1 : 0);
    }
    // The three indices add up to 3, so the last follows from the other two: primary 0 and
    // secondary 2 leave 1.
    const int remaining = 3 - primary - secondary;
    // Gram-Schmidt step: removes the part along the primary, so the two columns are perpendicular.
    second -= column[primary] * second.Dot(column[primary]);
    second.Normalize();
    column[secondary] = second;
    // The cyclic order keeps the result right-handed even for a mirrored input: slot 1 gets column
    // 2 cross column 0. The input's own column in this slot is not used.
    Vec3 third = column[(remaining + 1) % 3].Cross(column[(remaining + 2) % 3]);
    third.Normalize();
    column[remaining] = third;
    out = Mat3(column[0], column[1], column[2], true);
}

} // namespace ox
