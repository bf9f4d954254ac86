/*
 * Relates a light's range to cameras and boxes: a reach test against a view frustum, the setup of
 * a shadow camera, and an enclosing box. Each function branches on the light type and treats a far
 * flag of zero as a range without end. The reach test leans towards true, since it models a spot
 * light as a pyramid and compares containment by corner angle and distance. The helpers above it
 * build those pyramids from frustum corners.
 */
#include "scenegraph/meshalgo/oxMeshUtils.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/lights/oxLight.h"

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4Frustum3.h"
#include "platform/wm4/Wm4IntrSphere3Frustum3.h"
#include "platform/wm4/Wm4IntrTriangle3Triangle3.h"
#include "platform/wm4/Wm4Sphere3.h"
#include "platform/wm4/Wm4Triangle3.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace ox {

using Wm4::Vector3;

namespace {

// The pyramid from an apex (index 8) to the far face of a frustum, as six
// triangles over the corners 0 to 7 of Frustum3::ComputeVertices.
void pyramidTriangles(const Wm4::Frustum3<float>& frustum, const Vector3<float>& apex,
                      Wm4::Triangle3<float> triangles[6])
{
    // ComputeVertices fills eight corners; the ninth slot is for the apex.
    Vector3<float> v[9];
    frustum.ComputeVertices(v);
    v[8] = apex;
    // The first four triangles join the apex to the edges of the far face (corners 4 to 7), and
    // the last two split that face along its diagonal from 5 to 7. The near corners 0 to 3 are not
    // used.
    static const int kFaces[6][3] = {{8, 7, 4}, {8, 6, 7}, {8, 5, 6}, {8, 4, 5}, {7, 6, 5}, {7, 5, 4}};
    for (int t = 0; t < 6; ++t)
        triangles[t] = Wm4::Triangle3<float>(v[kFaces[t][0]], v[kFaces[t][1]], v[kFaces[t][2]]);
}

Vector3<float> farCorner7(const Wm4::Frustum3<float>& frustum)
{
    Vector3<float> v[8];
    frustum.ComputeVertices(v);
    return v[7];
}

Vector3<float> unitOrZero(const Vector3<float>& v)
{
    return oxMeshUtils::NormalizedOrZero(v);
}

} // namespace

bool oxMeshUtils::intersectionLightCamera(const oxLight* light, const Wm4::Frustum3<float>& frustum,
                                          const oxCamera& camera, float scale, bool clamp)
{
    if (!light)
        return false;
    float range = scale * light->getFarAttenuationEnd();
    // With a scaled range of 150 and a visible depth of 120, clamping gives 120.
    if (clamp)
        range = std::min(light->getMaxVisibleDepth(), range);
    // An unclamped light without a far limit can reach anywhere, so no geometry is tested,
    // whatever its type.
    if (light->getFarOn() == 0.0f && !clamp)
        return true;

    const Vector3<float>& position = light->getPosition();
    switch (light->getType()) {
    case oxLight::LT_POINT: {
        Wm4::IntrSphere3Frustum3<float> test(Wm4::Sphere3<float>(position, range), frustum);
        return test.Test();
    }
    case oxLight::LT_SPOT: {
        // The frustum takes its half sizes at the near distance, here 0.01, so the tangent is
        // scaled by it. For a tangent of 1 the bound is 0.01 and the pyramid is 50 wide to each
        // side at range 50. The angle is thus measured from the axis, in radians.
        const float bound = std::tan(light->getAngle()) * 0.01f;
        const Wm4::Frustum3<float> lightFrustum(position, light->getDVector(), light->getUVector(),
                                                light->getRVector(), 0.01f, range, bound, bound);
        Wm4::Triangle3<float> cameraPyramid[6];
        Wm4::Triangle3<float> lightPyramid[6];
        pyramidTriangles(frustum, camera.GetLocation(), cameraPyramid);
        pyramidTriangles(lightFrustum, position, lightPyramid);
        // Up to 36 triangle pairs are tried. This finds surfaces that cross but not one pyramid
        // lying wholly inside the other, which is left to the tests below.
        for (const Wm4::Triangle3<float>& a : cameraPyramid)
            for (const Wm4::Triangle3<float>& b : lightPyramid)
                if (Wm4::IntrTriangle3Triangle3<float>(a, b).Test())
                    return true;

        // No face crosses: one pyramid may still hold the other's apex.
        const Vector3<float>& eye = camera.GetLocation();
        // In a symmetric frustum a far corner is the farthest point from the apex and the one most
        // off axis. Its cosine and length therefore describe a cone around the pyramid, and a
        // point just outside the pyramid may still pass.
        const Vector3<float> c7 = farCorner7(frustum);
        const Vector3<float> l7 = farCorner7(lightFrustum);
        const float eyeToLight = (position - eye).Length();
        if (camera.GetDVector().Dot(unitOrZero(position - eye)) >= camera.GetDVector().Dot(unitOrZero(c7 - eye)) &&
            eyeToLight <= (c7 - eye).Length())
            return true;
        if (light->getDVector().Dot(unitOrZero(eye - position)) >=
                light->getDVector().Dot(unitOrZero(l7 - position)) &&
            eyeToLight <= (l7 - position).Length())
            return true;
        return false;
    }
    // Light types without a bounded shape here, directional ones among them, count as reaching the
    // camera.
    default:
        return true;
    }
}

void oxMeshUtils::setToLightCamera(const oxLight* light, oxCamera* lightCamera, const oxCamera* viewCamera,
                                   float aspect, float scale)
{
    if (!light) {
        std::cout << "No valid light was set\n";
        return;
    }
    if (!lightCamera || !viewCamera)
        return;
    const float viewNear = viewCamera->GetDMin();
    // A forced near distance of zero or less means none is set, and the view camera's near
    // distance is used.
    const float near = light->getForcedShadowNear() > 0.0f ? light->getForcedShadowNear() : viewNear;
    const bool unbounded = light->getFarOn() == 0.0f;
    switch (light->getType()) {
    case oxLight::LT_DIRECTIONAL: {
        // The far distance is kept from falling below the near one; scale plays no part for this
        // type.
        const float far = unbounded ? viewCamera->GetDMax() : std::max(near, light->getFarAttenuationEnd());
        // Here the falloff is a half width in world units, whereas the spot case below reads it as
        // an angle in degrees.
        const float f = light->getFalloff();
        // Only this case sets the projection kind; spot and point lights leave it as the caller
        // had it.
        lightCamera->setPerspective(false);
        lightCamera->SetFrustum(-f, f, -f, f, near, far);
        lightCamera->SetLocation(light->getPosition());
        lightCamera->SetAxes(light->getDVector(), light->getUVector(), light->getRVector());
        break;
    }
    case oxLight::LT_SPOT: {
        // The falloff is the full cone angle, so half of it gives the half height at the near
        // plane. With 90 degrees, a near distance of 1 and an aspect of 1.5, h is 1 and the
        // frustum spans -1.5 to 1.5 across.
        const float h = std::tan(light->getFalloff() * 0.5f * float(M_PI / 180.0)) * viewNear;
        const float far = unbounded ? viewCamera->GetDMax() : scale * light->getFarAttenuationEnd();
        lightCamera->SetFrustum(-aspect * h, aspect * h, -h, h, viewNear, far);
        lightCamera->SetLocation(light->getPosition());
        lightCamera->SetAxes(light->getDVector(), light->getUVector(), light->getRVector());
        break;
    }
    case oxLight::LT_POINT: {
        // A half angle of 45 degrees makes a 90 degree view, the size of one cube face when aspect
        // is 1. The axes are not set, so the caller chooses the direction.
        const float h = std::tan(float(M_PI / 4.0)) * near;
        const float far = unbounded ? viewCamera->GetDMax() : scale * light->getFarAttenuationEnd();
        lightCamera->SetFrustum(-aspect * h, aspect * h, -h, h, near, far);
        lightCamera->SetLocation(light->getPosition());
        break;
    }
    default:
        break;
    }
    lightCamera->updateMatrices();
}

bool oxMeshUtils::computeoxLightOBB(const oxLight* light, Wm4::Box3<float>& box)
{
    // A range without end has no finite box.
    if (!light || light->getFarOn() == 0.0f)
        return false;
    const float end = light->getFarAttenuationEnd();
    if (light->getType() == oxLight::LT_POINT) {
        box.Center = light->getPosition();
        box.Axis[0] = Vector3<float>::UNIT_X;
        box.Axis[1] = Vector3<float>::UNIT_Y;
        box.Axis[2] = Vector3<float>::UNIT_Z;
        box.Extent[0] = box.Extent[1] = box.Extent[2] = end;
        return true;
    }
    if (light->getType() == oxLight::LT_SPOT) {
        // The box runs from the light to the end of its range, so its centre lies halfway along
        // the direction. The side extents are the half width at the far end: with end 20 and a
        // tangent of 0.25 the extents are 10, 5 and 5.
        const float half = 0.5f * end;
        const float side = std::tan(light->getAngle()) * end;
        box.Center = light->getPosition() + light->getDVector() * half;
        box.Axis[0] = light->getDVector();
        box.Axis[1] = light->getUVector();
        box.Axis[2] = light->getRVector();
        box.Extent[0] = half;
        box.Extent[1] = side;
        box.Extent[2] = side;
        return true;
    }
    return false;
}

} // namespace ox
