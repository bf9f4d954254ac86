/*
 * Intersects two meshes by walking their bounding-volume trees together and testing the triangles
 * of leaves whose bounds overlap. The four public queries differ only in the triangle test chosen
 * in the shared recursion. That recursion uses each record's mTree as its cursor and puts it back
 * on the way out, so both records are modified during a query.
 */
#include "scenegraph/bounds/oxCollisionRecord.h"

#include "scenegraph/bounds/oxBoundingVolumeTree.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include "platform/wm4/Wm4IntrTriangle3Triangle3.h"

namespace ox {

oxCollisionRecord::oxCollisionRecord(oxTriMesh* mesh, oxBoundingVolumeTree* tree, Wm4::Vector3<float>* velocity,
                                     Callback callback, void* callbackData)
    : mMesh(mesh), mRoot(tree), mTree(tree), mVelocity(velocity), mCallback(callback), mCallbackData(callbackData)
{
}

// Defined here because destroying the owned tree needs its complete type, which the header only
// declares.
oxCollisionRecord::~oxCollisionRecord() = default;

void oxCollisionRecord::TestIntersection(oxCollisionRecord& other)
{
    intersect(Query::Test, 0.0f, other);
}

void oxCollisionRecord::FindIntersection(oxCollisionRecord& other)
{
    intersect(Query::Find, 0.0f, other);
}

void oxCollisionRecord::TestIntersection(float tMax, oxCollisionRecord& other)
{
    intersect(Query::TimedTest, tMax, other);
}

void oxCollisionRecord::FindIntersection(float tMax, oxCollisionRecord& other)
{
    intersect(Query::TimedFind, tMax, other);
}

void oxCollisionRecord::intersect(Query query, float tMax, oxCollisionRecord& other)
{
    oxBoundingVolumeTree* n0 = mTree;
    oxBoundingVolumeTree* n1 = other.mTree;
    if (!n0 || !n1 || !mMesh || !other.mMesh)
        return;
    // World bounds are refreshed before each use, and a pair of nodes whose bounds do not overlap
    // ends the descent for everything below them.
    n0->UpdateWorldBound();
    n1->UpdateWorldBound();
    const oxLegacyBoundingVolume* b0 = n0->GetWorldBound();
    const oxLegacyBoundingVolume* b1 = n1->GetWorldBound();
    if (!b0 || !b1 || !b0->TestIntersection(b1))
        return;
    // This tree is taken down to a leaf first, then the other one. With a root and two leaves on
    // each side, at most four leaf pairs reach the triangle loops.
    if (n0->IsInteriorNode()) {
        for (oxBoundingVolumeTree* child : {n0->GetLChild(), n0->GetRChild()}) {
            if (!child)
                continue;
            mTree = child;
            intersect(query, tMax, other);
        }
        // Without this the record would stay on a child, and the next query would miss the rest of
        // the mesh.
        mTree = n0;
        return;
    }
    if (n1->IsInteriorNode()) {
        for (oxBoundingVolumeTree* child : {n1->GetLChild(), n1->GetRChild()}) {
            if (!child)
                continue;
            other.mTree = child;
            intersect(query, tMax, other);
        }
        other.mTree = n1;
        return;
    }
    const Wm4::Vector3<float> zero = Wm4::Vector3<float>::ZERO;
    const Wm4::Vector3<float>& v0 = mVelocity ? *mVelocity : zero;
    const Wm4::Vector3<float>& v1 = other.mVelocity ? *other.mVelocity : zero;
    for (int i = 0; i < n0->GetTriangleQuantity(); ++i) {
        const int a = n0->GetTriangle(i);
        Wm4::Triangle3<float> triA;
        if (!mMesh->GetWorldTriangle(a, triA))
            continue;
        for (int j = 0; j < n1->GetTriangleQuantity(); ++j) {
            const int b = n1->GetTriangle(j);
            Wm4::Triangle3<float> triB;
            if (!other.mMesh->GetWorldTriangle(b, triB))
                continue;
            Wm4::IntrTriangle3Triangle3<float> pair(triA, triB);
            bool hit = false;
            switch (query) {
            case Query::Test: hit = pair.Test(); break;
            case Query::Find: hit = pair.Find(); break;
            case Query::TimedTest: hit = pair.Test(tMax, v0, v1); break;
            case Query::TimedFind: hit = pair.Find(tMax, v0, v1); break;
            }
            if (!hit)
                continue;
            if (mCallback)
                mCallback(*this, a, other, b, &pair);
            // The other record sees itself as record0, but the intersector is not swapped and
            // still holds this record's triangle first. It is a local object, so a callback must
            // not keep the pointer.
            if (other.mCallback)
                other.mCallback(other, b, *this, a, &pair);
        }
    }
}

} // namespace ox
