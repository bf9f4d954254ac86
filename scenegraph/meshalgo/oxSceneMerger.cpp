/*
 * Merges the triangle meshes below a node in two passes: a visitor counts vertices and indices,
 * then a recursive copy fills buffers of exactly that size. Both passes choose meshes through
 * mergeableMesh, and this shared test is what keeps the copy inside the allocation. Two running
 * offsets, advanced together after each mesh, place its vertices and shift its indices. A separate
 * visitor fetches the first material it meets.
 */
#include "scenegraph/meshalgo/oxSceneMerger.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/states/oxMaterialState.h"

#include "platform/wm4/Wm4Matrix4.h"

#include <cstdint>
#include <limits>

namespace ox {

namespace {

// The mesh behind a node when its data can be read: positions of three
// floats at least and indices in memory.
const oxTriMesh* mergeableMesh(const oxSpatial* node)
{
    const oxTriMesh* mesh = oxStaticCast<oxTriMesh>(node);
    if (!mesh)
        return nullptr;
    const oxVertexBuffer* vb = mesh->getVertexBuffer();
    const oxIndexBuffer* ib = mesh->getIndexBuffer();
    if (!vb || !vb->getDataByte() || vb->GetAttributes().GetPositionChannels() < 3)
        return nullptr;
    // A mesh without indices still passes and adds its vertices. Indices without any vertex are
    // refused, because the copy replaces a bad index by vertex 0 of the mesh, which then has to
    // exist.
    if (!ib || (ib->GetIndexQuantity() > 0 && (!ib->rawData() || vb->GetVertexQuantity() <= 0)))
        return nullptr;
    return mesh;
}

// Adds up in 64 bits so that a large subtree does not wrap round; the callers decide what to do
// with a total beyond int.
class GetNbVerticesAndIndicesFunctor : public oxSceneGraphVisitor::Functor {
public:
    void onObject(oxSpatial* spatial) override
    {
        if (const oxTriMesh* mesh = mergeableMesh(spatial)) {
            mVertices += mesh->getVertexBuffer()->GetVertexQuantity();
            mIndices += mesh->getIndexBuffer()->GetIndexQuantity();
        }
        ++mNodes;
    }

    int64_t mVertices = 0;
    int64_t mIndices = 0;
    int64_t mNodes = 0;
};

class GetFirstMaterialFunctor : public oxSceneGraphVisitor::Functor {
public:
    GetFirstMaterialFunctor(oxMaterialState* target, bool& found) : mTarget(target), mFound(found) {}

    void onObject(oxSpatial* spatial) override
    {
        // The visitor may go on to further nodes after a hit, so this test keeps later meshes from
        // overwriting the target. The flag is the caller's own variable and must start as false.
        if (mFound)
            return;
        oxTriMesh* mesh = oxStaticCast<oxTriMesh>(spatial);
        if (!mesh)
            return;
        const oxMaterialState* state = mesh->editMaterialState(true);
        if (!state)
            return;
        // A null target turns the search into a plain test for a material.
        if (mTarget) {
            mTarget->setEmissive(state->getEmissive());
            mTarget->setAmbient(state->getAmbient());
            mTarget->setDiffuse(state->getDiffuse());
            mTarget->setSpecular(state->getSpecular());
            mTarget->setShininess(state->getShininess());
        }
        mFound = true;
    }

private:
    oxMaterialState* mTarget;
    bool& mFound;
};

// Saturates at the upper end only, as the totals are sums of counts.
int clampToInt(int64_t value)
{
    return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(value);
}

} // namespace

void oxSceneMerger::GetNbVerticesAndIndices(oxSpatial* root, int& vertices, int& indices, int& nodes)
{
    vertices = indices = nodes = 0;
    if (!root)
        return;
    GetNbVerticesAndIndicesFunctor count;
    oxSceneGraphVisitor(count).preApply(root);
    vertices = clampToInt(count.mVertices);
    indices = clampToInt(count.mIndices);
    nodes = clampToInt(count.mNodes);
}

void oxSceneMerger::GetFirstMaterial(oxSpatial* root, oxMaterialState* target, bool& found)
{
    found = false;
    if (!root)
        return;
    GetFirstMaterialFunctor fetch(target, found);
    oxSceneGraphVisitor(fetch).preApply(root);
}

bool oxSceneMerger::CreateFusionNode(oxGeometry*& out, oxNode* root, bool computeNormals)
{
    if (!root)
        return false;
    GetNbVerticesAndIndicesFunctor count;
    oxSceneGraphVisitor(count).preApply(root);
    constexpr int64_t kLimit = std::numeric_limits<int>::max();
    // Tested before the totals are narrowed to int. It also bounds the running offsets of the
    // copy, which end at these totals.
    if (count.mVertices == 0 || count.mIndices == 0 || count.mVertices > kLimit || count.mIndices > kLimit)
        return false;

    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    oxPointer<oxVertexBuffer> vertices = new oxVertexBuffer(layout, int(count.mVertices));
    oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(int(count.mIndices), oxIndexBuffer::IBT_32);
    if (!vertices->getDataByte() || !indices->getData())
        return false;
    int vertexOffset = 0, indexOffset = 0;
    AccumVertexAndIndexBuffers(root, vertices.get(), indices.get(), vertexOffset, indexOffset);

    oxGeometry* geometry = new oxGeometry(vertices.get(), indices.get(), computeNormals, -2);
    geometry->UpdateMS(false, -2);
    geometry->UpdateWorldData();
    geometry->UpdateWorldBound();
    geometry->UpdateBS();
    out = geometry;
    return true;
}

void oxSceneMerger::AccumVertexAndIndexBuffers(oxSpatial* node, oxVertexBuffer* vertices, oxIndexBuffer* indices,
                                               int& vertexOffset, int& indexOffset)
{
    if (!node)
        return;
    // A mesh that fails the test below ends here as well and adds nothing, just as in the count.
    if (oxStaticCast<oxTriMesh>(node)) {
        const oxTriMesh* mesh = mergeableMesh(node);
        if (!mesh)
            return;
        Wm4::Matrix4<float> m;
        mesh->getWorldTransform().GetHomogeneous(m);
        // Points are row vectors multiplied from the left, so normals take the inverse transpose
        // in the same order. The transpose moves the translation into the fourth column, which
        // reaches only the w component dropped below.
        const Wm4::Matrix4<float> nm = m.Inverse().Transpose();
        const oxVertexBuffer* source = mesh->getVertexBuffer();
        const bool normals = source->GetAttributes().GetNormalChannels() >= 3;
        const int n = source->GetVertexQuantity();
        for (int k = 0; k < n; ++k) {
            const Wm4::Vector3<float> p = source->Position3(k);
            const Wm4::Vector4<float> wp = Wm4::Vector4<float>(p.X(), p.Y(), p.Z(), 1.0f) * m;
            vertices->Position3(vertexOffset + k) = Wm4::Vector3<float>(wp.X(), wp.Y(), wp.Z());
            Wm4::Vector3<float> wn(0.0f, 0.0f, 0.0f);
            if (normals) {
                const Wm4::Vector3<float> sn = source->Normal3(k);
                const Wm4::Vector4<float> tn = Wm4::Vector4<float>(sn.X(), sn.Y(), sn.Z(), 0.0f) * nm;
                // A scaled transformation stretches normals: shading needs unit ones.
                wn = oxMeshUtils::NormalizedOrZero(Wm4::Vector3<float>(tn.X(), tn.Y(), tn.Z()));
            }
            vertices->Normal3(vertexOffset + k) = wn;
        }
        const oxIndexBuffer* sourceIndices = mesh->getIndexBuffer();
        const int c = sourceIndices->GetIndexQuantity();
        const bool wide = sourceIndices->GetIndexType() == oxIndexBuffer::IBT_32;
        for (int i = 0; i < c; ++i) {
            // With 100 vertices already merged, index 7 is stored as 107. A replaced index keeps
            // its slot, so the number of indices still matches the first pass.
            int index = wide ? (*sourceIndices)[i] : int(sourceIndices->GetShortData()[i]);
            // An index past its own mesh would name a vertex of another one.
            if (index < 0 || index >= n)
                index = 0;
            (*indices)[indexOffset + i] = index + vertexOffset;
        }
        // Advanced only now, because the indices above still needed the place of this mesh's first
        // vertex.
        vertexOffset += n;
        indexOffset += c;
        return;
    }
    if (oxNode* group = oxStaticCast<oxNode>(node)) {
        for (int i = 0; i < group->getNbChildren(); ++i)
            if (oxSpatial* child = group->getChild(i))
                AccumVertexAndIndexBuffers(child, vertices, indices, vertexOffset, indexOffset);
    }
}

} // namespace ox
