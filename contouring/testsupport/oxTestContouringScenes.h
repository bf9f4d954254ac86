#pragma once

#include "contouring/lines/LineSegmentSet.h"
#include "contouring/occlusion/BakedTriangles.h"
#include "contouring/projection/DiscreteProjectionSpace.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "system/oxProgressNotifier.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <vector>

namespace ctr::test {

using Vec3 = Wm4::Vector3<float>;

// A mesh whose every triangle has vertices of its own carrying the face
// normal: shared edges between faces meet at normal seams.
ox::oxPointer<ox::oxTriMesh> makeFlatMesh(const std::vector<Vec3>& positions, const std::vector<int>& triangles);
// A mesh sharing its vertices, with the given per-vertex normals (none when empty).
ox::oxPointer<ox::oxTriMesh> makeMesh(const std::vector<Vec3>& positions, const std::vector<int>& triangles,
                                      const std::vector<Vec3>& normals);
// Separate segments over position-only vertices.
ox::oxPointer<LineSegmentSet> makeLineSet(const std::vector<Vec3>& points, const std::vector<int>& pairs);
// An axis-aligned box, outward-wound, four vertices per face with the face normal.
ox::oxPointer<ox::oxTriMesh> makeBox(const Vec3& min, const Vec3& max);

// The meshes baked into the space (which must outlive the result).
BakedTriangles bakeMeshes(const DiscreteProjectionSpace& space, const std::vector<const ox::oxTriMesh*>& meshes);

// An orthographic view: world rotated about y by yaw, then about x by pitch
// (degrees), scaled by scale on x and y and by depthScale on z.
DiscreteProjectionSpace orthographicSpace(float yawDegrees, float pitchDegrees, float scale, float depthScale);

// Asks to cancel from its n-th shouldCancel on (0: never), counting every call.
class CancellingNotifier : public ox::oxProgressNotifier {
public:
    explicit CancellingNotifier(uint32_t cancelAt) : mCancelAt(cancelAt) {}
    bool shouldCancel() const override
    {
        ++mCalls;
        return mCancelAt != 0 && mCalls >= mCancelAt;
    }
    uint32_t calls() const { return mCalls; }

private:
    uint32_t mCancelAt;
    mutable uint32_t mCalls = 0;
};

} // namespace ctr::test
