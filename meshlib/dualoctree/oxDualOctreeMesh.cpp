/*
 * Builds a triangle mesh of a potential field's zero surface from a finished dual octree. A first
 * traversal over bare nodes counts the elements, and its edge count sizes the mesher context. A
 * second traversal carries whole cells: it starts on the root's edges and faces, paired with
 * virtual leaves around the cube, and ends with the root cell itself. Its functor works on the
 * shared context, which afterwards turns edges into points. These are scaled from normalised to
 * field coordinates as they enter the vertex buffer.
 */
#include "meshlib/dualoctree/oxDualOctree.h"
#include "meshlib/dualoctree/oxOctreeMesher.h"
#include "meshlib/dualoctree/oxPotentialField.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include <array>
#include <iostream>
#include <memory>

namespace ox {

oxGeometry* oxDualOctree::mesh(const oxPotentialFieldInterface& field, bool withNormals) const
{
    if (!mRoot)
        return nullptr;

    // No notifier is attached to this monitor, so the counting pass stays out of the progress
    // reported for the meshing pass.
    oxProgressMonitorable silent;
    tComputeNoOctreeVertices counter;
    silent.resetProgressValue();
    tOctreeTraversal<const oxDualOctreeNode*, tComputeNoOctreeVertices>::cellProc(mRoot, counter, silent, 0.0f, 1.0f);
    std::cout << "no vertices: " << counter.vertices << std::endl;
    std::cout << "no edges: " << counter.edges << std::endl;
    std::cout << "no faces: " << counter.faces << std::endl;
    std::cout << "no voxels: " << counter.voxels << std::endl;

    // Declared before the functor that is built on it, so it is also destroyed after it.
    tMesherContext context(*this, field, counter.edges);
    auto functor = std::make_unique<tOctreeMesherProcessingFunctor>(context, field);

    // A frame of 26 virtual leaves around the cube, so that the root's faces,
    // edges and corners are processed like interior ones.
    std::array<oxDualOctreeNode, 27> frameNodes;
    std::array<tMetaNodeWithNgbs, 27> frame;
    for (unsigned j = 0; j < 27; ++j) {
        // Numbering is j = x + 3y + 9z with steps 0 to 2 per axis. For j = 14 that is (2, 1, 1),
        // so c = (2, 0, 0) and the box spans 1 to 3 in x: the neighbour on the root's +x side. j =
        // 13 is the root's own place, where the calls below pass R instead.
        const Wm4::Vector3<float> c(2.0f * float(j % 3) - 2.0f, 2.0f * float((j / 3) % 3) - 2.0f,
                                    2.0f * float(j / 9) - 2.0f);
        Wm4::Vector3<float> g;
        // The field is sampled in its own coordinates, and the potential is divided by the half
        // extent to match the unit of the octree's records.
        const float value = field.samplePotentialAndGradient(mOffset + c * mHalfExtent, g) / mHalfExtent;
        // The leaf mark has to come first, because setLeafCentroid does nothing on a node that is
        // not a leaf.
        frameNodes[j].setLeaf();
        frameNodes[j].setLeafCentroid(c, value);
        const Wm4::Vector3<float> one(1.0f, 1.0f, 1.0f);
        frame[j] = tMetaNodeWithNgbs(tMetaNodeCommon(j % 3, (j / 3) % 3, j / 9, 0, c - one, c + one, &frameNodes[j]));
    }
    const tMetaNodeWithNgbs R(tMetaNodeCommon::Root(mRoot));

    using Walk = tOctreeTraversal<tMetaNodeWithNgbs, tOctreeMesherProcessingFunctor>;
    oxProgressMonitorable progress;
    progress.setProgressNotifier(getProgressNotifier());
    progress.resetProgressValue();
    // Progress is counted in units of 1/270: 8 here, then one for each of the 12 edge and 6 face
    // calls, which ends at 26/270. The cell pass takes over at 0.1, which is 27/270.
    for (unsigned k = 1; k <= 8; ++k)
        progress.setProgressValue(float(k) / 270.0f);
    tOctreeMesherProcessingFunctor& f = *functor;
    float k = 8.0f;
    // Each call hands out the next unit and advances k, so the calls below must stay in sequence
    // for progress to rise.
    auto range = [&k]() {
        const float a = k / 270.0f;
        k += 1.0f;
        return std::pair<float, float>(a, k / 270.0f);
    };
    auto F = [&frame](unsigned j) -> const tMetaNodeWithNgbs& { return frame[j]; };
    {
        // The four cells around an x edge are passed with y varying fastest, then z: here (1,0,0),
        // (1,1,0), (1,0,1) and the root at (1,1,1). The root's slot therefore tells which of its
        // four x edges is meant.
        auto [a, b] = range();
        Walk::edgeProcX(F(1), F(4), F(10), R, f, progress, a, b);
    }
    {
        auto [a, b] = range();
        Walk::edgeProcX(F(4), F(7), R, F(16), f, progress, a, b);
    }
    {
        auto [a, b] = range();
        Walk::edgeProcX(F(10), R, F(19), F(22), f, progress, a, b);
    }
    {
        auto [a, b] = range();
        Walk::edgeProcX(R, F(16), F(22), F(25), f, progress, a, b);
    }
    {
        // Around a y edge x varies fastest, then z.
        auto [a, b] = range();
        Walk::edgeProcY(F(3), F(4), F(12), R, f, progress, a, b);
    }
    {
        auto [a, b] = range();
        Walk::edgeProcY(F(4), F(5), R, F(14), f, progress, a, b);
    }
    {
        auto [a, b] = range();
        Walk::edgeProcY(F(12), R, F(21), F(22), f, progress, a, b);
    }
    {
        auto [a, b] = range();
        Walk::edgeProcY(R, F(14), F(22), F(23), f, progress, a, b);
    }
    {
        // Around a z edge x varies fastest, then y.
        auto [a, b] = range();
        Walk::edgeProcZ(F(9), F(10), F(12), R, f, progress, a, b);
    }
    {
        auto [a, b] = range();
        Walk::edgeProcZ(F(10), F(11), R, F(14), f, progress, a, b);
    }
    {
        auto [a, b] = range();
        Walk::edgeProcZ(F(12), R, F(15), F(16), f, progress, a, b);
    }
    {
        auto [a, b] = range();
        Walk::edgeProcZ(R, F(14), F(16), F(17), f, progress, a, b);
    }
    {
        // Face calls take the cell on the lower side of the axis first, so the root comes second
        // for its lower face and first for its upper one.
        auto [a, b] = range();
        Walk::faceProcX(F(12), R, f, progress, a, b);
    }
    {
        auto [a, b] = range();
        Walk::faceProcX(R, F(14), f, progress, a, b);
    }
    {
        auto [a, b] = range();
        Walk::faceProcY(F(10), R, f, progress, a, b);
    }
    {
        auto [a, b] = range();
        Walk::faceProcY(R, F(16), f, progress, a, b);
    }
    {
        auto [a, b] = range();
        Walk::faceProcZ(F(4), R, f, progress, a, b);
    }
    {
        auto [a, b] = range();
        Walk::faceProcZ(R, F(22), f, progress, a, b);
    }
    Walk::cellProc(R, f, progress, 0.1f, 1.0f);

    std::cout << std::endl;
    std::cout << "edge processing: " << f.edgeMs() << " ms" << std::endl;
    std::cout << "face processing: " << f.faceMs() << " ms" << std::endl;
    std::cout << "voxel processing: " << f.leafMs() << " ms" << std::endl;
    // f refers to this object, so the timings have to be read before the reset.
    functor.reset();

    // Must follow the whole traversal and precede the buffers: it fills context.output and
    // rewrites context.indices from edge numbers to positions in that output.
    context.finishVertices(field, getProgressNotifier());

    oxAttributes layout;
    layout.SetPositionChannels(3);
    if (withNormals)
        layout.SetNormalChannels(3);
    oxPointer<oxVertexBuffer> vertices = new oxVertexBuffer(layout, int(context.output.size()));
    for (std::size_t i = 0; i < context.output.size(); ++i)
        vertices->Position3(int(i)) = mOffset + context.output[i] * mHalfExtent;
    oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(int(context.indices.size()), oxIndexBuffer::IBT_32);
    for (std::size_t i = 0; i < context.indices.size(); ++i)
        (*indices)[int(i)] = context.indices[i];
    return new oxGeometry(vertices.get(), indices.get(), withNormals, -2);
}

} // namespace ox
