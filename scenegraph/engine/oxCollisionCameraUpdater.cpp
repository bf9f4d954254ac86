/*
 * Keeps a moving camera from crossing collision meshes. For each requested position a thin pyramid
 * is built from the eye to just beyond the target and tested against the collision records, whose
 * callback gathers the touched triangles in the shared Data. The target is then projected onto the
 * plane of the nearest triangle and probed again, until nothing is hit or the tries run out. The
 * position that results goes to the wrapped updater, which does the actual write to the node.
 */
#include "scenegraph/engine/oxCollisionCameraUpdater.h"

#include "scenegraph/bounds/oxBoxBVTree.h"
#include "scenegraph/bounds/oxCollisionRecord.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"

#include "platform/wm4/Wm4DistSegment3Triangle3.h"
#include "platform/wm4/Wm4IntrLine3Triangle3.h"
#include "platform/wm4/Wm4Segment3.h"
#include "platform/wm4/Wm4Triangle3.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;

// Past this many probes a move is given up: the camera is wedged between
// surfaces and each slide only finds the next one.
constexpr int kMaxProbes = 5;

// A zero or NaN length yields the zero vector, so no infinite or NaN component reaches the probe
// or the slide.
Vec3 directionOrZero(const Vec3& v)
{
    const float length = v.Length();
    const float inverse = 1.0f / length;
    if (length == 0.0f || !std::isfinite(inverse))
        return Vec3::ZERO;
    return v * inverse;
}

float pointTriangleDistance(const Vec3& point, const Wm4::Triangle3<float>& triangle)
{
    // A segment of zero extent is the point itself.
    Wm4::Segment3<float> segment(point, Vec3(1, 0, 0), 0.0f);
    return Wm4::DistSegment3Triangle3<float>(segment, triangle).Get();
}

// The probe: a three-sided pyramid, open at its base, from the eye to just
// beyond the target.
oxPointer<oxGeometry> buildProbe(const Vec3& eye, const Vec3& target, const Vec3& d, float radius, float lookAhead)
{
    // The side vectors come from a cross product with z, or with x once the direction lies close
    // to z, because a cross product of nearly parallel vectors shrinks towards zero. With the 0.7
    // limit their length stays at about 0.7 or more for a unit direction.
    const Vec3 z(0, 0, 1), x(1, 0, 0);
    Vec3 u1, u2;
    if (std::fabs(d.Dot(z)) < 0.7f) {
        u1 = z.Cross(d);
        u2 = d.Cross(u1);
    } else {
        u2 = d.Cross(x);
        u1 = u2.Cross(d);
    }
    // Eye (0,0,0), target (2,0,0), radius 0.5 and lookAhead 1 put the base corners at (3,-0.5,0),
    // (3,0.5,0) and (3,0,-0.5).
    const Vec3 ahead = target + d * lookAhead;
    oxAttributes layout;
    layout.SetPositionChannels(3);
    oxPointer<oxVertexBuffer> vertices = new oxVertexBuffer(layout, 4);
    vertices->Position3(0) = eye;
    vertices->Position3(1) = ahead - u1 * radius;
    vertices->Position3(2) = ahead + u1 * radius;
    vertices->Position3(3) = ahead - u2 * radius;
    const int triangles[9] = {0, 2, 1, 0, 3, 2, 0, 1, 3};
    oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(9, oxIndexBuffer::IBT_32);
    for (int i = 0; i < 9; ++i)
        (*indices)[i] = triangles[i];
    oxPointer<oxGeometry> probe = new oxGeometry(vertices.get(), indices.get(), true, -2);
    probe->UpdateModelBound();
    return probe;
}

} // namespace

struct oxCollisionCameraUpdater::Data {
    oxCameraUpdater* mUpdater = nullptr;
    float mRadius = 0.0f;
    float mLookAhead = 0.0f;
    std::vector<std::unique_ptr<oxCollisionRecord>> mRecords;
    // The records point at their meshes without a reference: these keep the
    // meshes alive when the caller lets the collision scene go.
    std::vector<oxPointer<oxGeometry>> mMeshes;
    // Filled by recordContactTriangle during the intersection tests and emptied before each probe.
    std::vector<Wm4::Triangle3<float>> mHitTriangles;
    bool mEnabled = true;

    // Runs for the scene's records, whose callback data is the owning Data. Triangles are stored
    // in world space because the eye, the target and the slide are in world space too; one that
    // cannot be fetched is skipped.
    static void recordContactTriangle(oxCollisionRecord& record, int triangle, oxCollisionRecord&, int,
                                      Wm4::Intersector<float, Vec3>*)
    {
        Wm4::Triangle3<float> world;
        if (record.GetMesh()->GetWorldTriangle(triangle, world))
            static_cast<Data*>(record.GetCallbackData())->mHitTriangles.push_back(world);
    }
};

oxCollisionCameraUpdater::oxCollisionCameraUpdater(oxCameraUpdater& updater, float radius, float lookAhead)
    : mData(std::make_unique<Data>())
{
    mData->mUpdater = &updater;
    mData->mRadius = radius;
    mData->mLookAhead = lookAhead;
}

oxCollisionCameraUpdater::~oxCollisionCameraUpdater()
{
    // Each record's tree reads its mesh: records go before the meshes.
    mData->mRecords.clear();
}

int oxCollisionCameraUpdater::getCollisionMeshCount() const
{
    return int(mData->mRecords.size());
}

void oxCollisionCameraUpdater::setCollisionScene(oxPointer<oxScene> scene)
{
    if (!scene)
        throw std::invalid_argument("CollisionCameraUpdater::setCollisionScene: given collision scene is NULL");
    std::vector<oxGeometry*> geometries;
    oxMeshUtils::GetNodeFunctor<oxGeometry> collect(geometries, false, true);
    oxSceneGraphVisitor(collect).preApply(scene.get());
    for (oxGeometry* geometry : geometries) {
        // Matches at position 0 alone: "col_wall" is taken, "my_col_wall" is not.
        if (geometry->GetName().rfind("col_", 0) != 0)
            continue;
        // The reference is taken before the record is made, since the record holds a bare pointer.
        mData->mMeshes.emplace_back(geometry);
        mData->mRecords.push_back(std::make_unique<oxCollisionRecord>(
            geometry, new oxBoxBVTree(geometry, 1, false), nullptr, &Data::recordContactTriangle, mData.get()));
        geometry->setCullingMode(oxSpatial::CULLING_HIDDEN);
    }
}

// When disabled, or without a node, the request passes through uncorrected. Otherwise the work is
// done in world space and converted back at the end, so the wrapped updater receives the same kind
// of coordinates as the caller gave.
void oxCollisionCameraUpdater::setCameraLocation(oxCameraNode* node, const Vec3& position, bool local)
{
    Data& data = *mData;
    if (!data.mEnabled || !node) {
        data.mUpdater->setCameraLocation(node, position, local);
        return;
    }
    const oxSpatial* parent = node->getParent();
    Vec3 target = (local && parent) ? parent->getWorldTransform().ApplyForward(position, true) : position;
    const Vec3 eye = node->getWorldTransform().GetTranslate();

    for (int probeCount = 1;; ++probeCount) {
        const Vec3 d = directionOrZero(target - eye);
        // Hits of the previous probe must go, or a target that has come clear would still look
        // blocked.
        data.mHitTriangles.clear();
        {
            // The record is declared after the probe and so destroyed before it, which matters
            // because records do not keep their mesh alive.
            oxPointer<oxGeometry> probe = buildProbe(eye, target, d, data.mRadius, data.mLookAhead);
            oxCollisionRecord probeRecord(probe.get(), new oxBoxBVTree(probe.get(), 1, false), nullptr, nullptr,
                                          nullptr);
            for (const std::unique_ptr<oxCollisionRecord>& record : data.mRecords)
                probeRecord.TestIntersection(*record);
        }
        if (!data.mHitTriangles.empty()) {
            // The direction has unit length, so a line parameter is a distance from the eye and
            // can be compared with the point-to-triangle distance used for missed triangles.
            const Wm4::Line3<float> line(eye, d);
            float best = std::numeric_limits<float>::max();
            const Wm4::Triangle3<float>* kept = nullptr;
            for (const Wm4::Triangle3<float>& triangle : data.mHitTriangles) {
                Wm4::IntrLine3Triangle3<float> query(line, triangle);
                // A triangle the line misses is ranked by its distance instead;
                // a real hit at parameter -1 keeps its parameter.
                const float key =
                    (query.Test() && query.Find()) ? query.GetLineT() : pointTriangleDistance(eye, triangle);
                if (key < best) {
                    best = key;
                    kept = &triangle;
                }
            }
            if (kept) {
                // The winding of the triangle does not matter: the normal enters the projection
                // twice and its sign cancels. A degenerate triangle gives a zero normal and leaves
                // the target as it was.
                const Vec3 n = directionOrZero((kept->V[1] - kept->V[0]).Cross(kept->V[2] - kept->V[0]));
                // Takes out the part of the move along the normal. From eye (0,0,0) to target
                // (3,0,4) against a wall with normal (1,0,0), the new target is (0,0,4).
                target = target - n * (target - eye).Dot(n);
            }
        }
        // This check comes before the one for no hits, so the fifth probe ends with the camera
        // staying put whatever it met: a move has to come clear within four.
        if (probeCount == kMaxProbes) {
            target = eye;
            break;
        }
        if (data.mHitTriangles.empty())
            break;
    }

    if (local && parent)
        target = parent->getWorldTransform().ApplyInverse(target, true);
    data.mUpdater->setCameraLocation(node, target, local);
}

// Turning is not tested against the geometry; the axes are forwarded whether or not this updater
// is enabled.
void oxCollisionCameraUpdater::setCameraAxes(oxCameraNode* node, const Vec3& direction, const Vec3& up,
                                             const Vec3& right, bool local)
{
    mData->mUpdater->setCameraAxes(node, direction, up, right, local);
}

void oxCollisionCameraUpdater::setCameraMoving(bool moving)
{
    mData->mUpdater->setCameraMoving(moving);
}

bool oxCollisionCameraUpdater::isEnabled() const
{
    return mData->mEnabled;
}

void oxCollisionCameraUpdater::setEnabled(bool enabled)
{
    mData->mEnabled = enabled;
}

} // namespace ox
