/*
 * Builds each shape with a mesh builder that is given a translation, so the position ends up in
 * the vertices; both shapes share one layout.
 */
#include "rendering/testsupport/oxTestSceneShapes.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"

namespace ox::test {

namespace {

oxAttributes positionsAndNormals()
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    return layout;
}

} // namespace

oxGeometry* makeFacingWall(float depth)
{
    oxGenericTransformation<float> place;
    place.SetTranslate(Wm4::Vector3<float>(0.0f, 0.0f, -depth));
    oxStandardMesh builder(positionsAndNormals(), false, &place);
    // The extents grow with the distance, so the wall covers the same angle at any depth: 20 at
    // depth 5, 40 at depth 10.
    return builder.Rectangle(2, 2, 4.0f * depth, 4.0f * depth);
}

oxGeometry* makeCube(const Wm4::Vector3<float>& centre, float half)
{
    oxGenericTransformation<float> place;
    place.SetTranslate(centre);
    oxStandardMesh builder(positionsAndNormals(), false, &place);
    return builder.Box(half, half, half);
}

} // namespace ox::test
