/*
 * Tests a camera move for contact by spanning the path with a small open pyramid and intersecting
 * it, as a collision record, with the recorded meshes until one is hit. testMoveCamera builds the
 * pyramid and runs the pairs, testCallBack raises the static flag and sums normals, and
 * getCollisionNormal hands out the sum at unit length. The flag ends the loop and also tells the
 * callback when a new sum begins, so the normal belongs to the last move that returned true.
 */
#include "scenegraph/bounds/oxCollisionGroup.h"

#include "scenegraph/bounds/oxBoxBVTree.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/nodes/oxNode.h"

#include <cmath>

namespace ox {

OX_IMPLEMENT_RTTI(oxCollisionGroup, "oxCore.oxCollisionGroup", oxObject)
OX_IMPLEMENT_ABSTRACT_FACTORY(oxCollisionGroup)

bool oxCollisionGroup::mCollisionAppend = false;
Wm4::Vector3<float> oxCollisionGroup::mCollisionNormal = Wm4::Vector3<float>::ZERO;

oxCollisionGroup::oxCollisionGroup() = default;

oxCollisionGroup::~oxCollisionGroup() = default;

void oxCollisionGroup::addCollisionRecord(oxNode* node)
{
    collect(node);
}

void oxCollisionGroup::collect(oxSpatial* spatial)
{
    if (!spatial)
        return;
    if (auto* mesh = oxStaticCast<oxTriMesh>(spatial)) {
        bool present = false;
        // A mesh reached again, by a second call or through another parent, gets no second record.
        for (oxCollisionRecord* record : mRecords)
            present = present || record->GetMesh() == mesh;
        if (!present)
            Add(new oxCollisionRecord(mesh, new oxBoxBVTree(mesh, 1, false), nullptr, &testCallBack, this));
    }
    if (auto* node = oxStaticCast<oxNode>(spatial))
        for (int i = 0; i < node->getNbChildren(); ++i)
            collect(node->getChild(i));
}

void oxCollisionGroup::clearCollisionRecord()
{
    clearRecords();
}

Wm4::Vector3<float>& oxCollisionGroup::getCollisionNormal()
{
    // The caller receives a reference to the shared vector, so the next contact changes what it
    // sees.
    const float length = mCollisionNormal.Length();
    if (length > 0.0f && std::isfinite(length))
        mCollisionNormal /= length;
    return mCollisionNormal;
}

std::unique_ptr<oxCollisionRecord> oxCollisionGroup::CreateCameraCollisionRecord(const Wm4::Vector3<float>& from,
                                                                                 const Wm4::Vector3<float>& to,
                                                                                 float halfWidth, float forward)
{
    using Vec3 = Wm4::Vector3<float>;
    if (!mCameraMesh) {
        oxAttributes layout;
        layout.SetPositionChannels(3);
        oxPointer<oxVertexBuffer> vertices = new oxVertexBuffer(layout, 4);
        oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(9, oxIndexBuffer::IBT_32);
        mCameraMesh = new oxTriMesh(vertices.get(), indices.get(), false, -2);
        mCameraMesh->SetName("Camera");
    }
    Vec3 d = to - from;
    d.Normalize();
    Vec3 p, q;
    // p and q are perpendicular to d and to each other, with q = d x p. Branching on d.Z keeps
    // both at least about 0.7 long; a single formula would shrink to zero for a move along Z. For
    // d = (1,0,0), p is (0,1,0) and q is (0,0,1).
    if (std::fabs(d.Z()) < 0.7f) {
        p = Vec3(-d.Y(), d.X(), 0.0f);
        q = Vec3(-d.X() * d.Z(), -d.Y() * d.Z(), d.X() * d.X() + d.Y() * d.Y());
    } else {
        q = Vec3(0.0f, d.Z(), -d.Y());
        p = Vec3(d.Y() * d.Y() + d.Z() * d.Z(), -d.X() * d.Y(), -d.X() * d.Z());
    }
    oxVertexBuffer* vertices = mCameraMesh->getVertexBuffer();
    vertices->Position3(0) = from;
    vertices->Position3(1) = to - p * halfWidth + d * forward;
    vertices->Position3(2) = to + p * halfWidth + d * forward;
    vertices->Position3(3) = to - q * halfWidth + d * forward;
    // Three side faces meet at the start point and the far end stays open. In this index order the
    // cross product of each face's edges points into the pyramid, away from what the side touches.
    const int faces[9] = {0, 2, 1, 0, 3, 2, 0, 1, 3};
    oxIndexBuffer* indices = mCameraMesh->getIndexBuffer();
    for (int i = 0; i < 9; ++i)
        indices->getData()[i] = faces[i];
    mCameraMesh->UpdateModelBound();
    return std::make_unique<oxCollisionRecord>(mCameraMesh.get(), new oxBoxBVTree(mCameraMesh.get(), 1, false),
                                               nullptr, nullptr, nullptr);
}

bool oxCollisionGroup::testMoveCamera(const Wm4::Vector3<float>& from, const Wm4::Vector3<float>& to,
                                      float halfWidth, float forward)
{
    mCollisionAppend = false;
    // A move of zero length has no direction to build the pyramid from.
    if (from == to)
        return false;
    std::unique_ptr<oxCollisionRecord> camera = CreateCameraCollisionRecord(from, to, halfWidth, forward);
    for (oxCollisionRecord* record : mRecords) {
        // Stops after the first mesh hit, so the normal sums the contacts of that mesh alone.
        if (mCollisionAppend)
            break;
        camera->TestIntersection(*record);
    }
    return mCollisionAppend;
}

void oxCollisionGroup::testCallBack(oxCollisionRecord&, int, oxCollisionRecord& record1, int triangle1,
                                    Wm4::Intersector<float, Wm4::Vector3<float>>*)
{
    // The group's records are the second operand of the test, so their callback gets the arguments
    // swapped: record1 is the camera and triangle1 a pyramid face. The flag is raised before the
    // triangle is read, so a degenerate face still counts as contact but adds no normal.
    if (!mCollisionAppend)
        mCollisionNormal = Wm4::Vector3<float>::ZERO;
    mCollisionAppend = true;
    Wm4::Triangle3<float> triangle;
    if (!record1.GetMesh() || !record1.GetMesh()->GetWorldTriangle(triangle1, triangle))
        return;
    Wm4::Vector3<float> normal = (triangle.V[1] - triangle.V[0]).Cross(triangle.V[2] - triangle.V[0]);
    const float length = normal.Length();
    if (length > 0.0f)
        mCollisionNormal += normal / length;
}

} // namespace ox
