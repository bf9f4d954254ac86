#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/nodes/oxSpatial.h"

#include <vector>

namespace Wm4 {
template <class Real>
class Vector3;
} // namespace Wm4

namespace ox {

class oxVertexBuffer;

// Static services on scene meshes, shared by the mesh algorithms.
class OX_SCENEGRAPH_API oxMeshUtils {
public:
    // Cuts a planar or nearly planar polygon of n >= 3 corners, given as
    // indices into the vertex buffer (only positions are read), into n - 2
    // triangles written to output (3 (n - 2) indices, each triangle wound
    // like the polygon). The polygon is projected onto its best-fit plane and
    // ears are clipped there; an outline that crosses itself is split at its
    // first crossing and each part cut on its own.
    //
    // True when the outline turns exactly once around (a simple polygon);
    // false otherwise, the output still filled. A polygon that cannot be
    // placed (no buffer, a corner without a position) is fanned from its
    // first corner and answers false; fewer than three corners write nothing
    // and answer false. output may overlap polygon.
    static bool TriangulatePolygon(const oxVertexBuffer* vertices, const int* polygon, int* output, unsigned n);
    // The same over a plain point list: polygon indexes points, which holds
    // pointCount points.
    static bool TriangulatePolygon(const Wm4::Vector3<float>* points, unsigned pointCount, const int* polygon,
                                   int* output, unsigned n);

    // Collects the visited nodes derived from T. Forced-ignored nodes and
    // hidden ones (culling mode 1) are skipped with their subtrees unless the
    // matching flag asks for them. Holds no references.
    template <class T>
    class GetNodeFunctor : public oxSceneGraphVisitor::Functor {
    public:
        GetNodeFunctor(std::vector<T*>& nodes, bool visitIgnored, bool visitHidden)
            : mNodes(nodes), mVisitIgnored(visitIgnored), mVisitHidden(visitHidden)
        {}

        bool acceptObject(oxSpatial* spatial) override
        {
            if (!mVisitIgnored && spatial->isIgnored())
                return false;
            if (!mVisitHidden && spatial->getCullingMode() == oxSpatial::CULLING_HIDDEN)
                return false;
            return true;
        }
        void onObject(oxSpatial* spatial) override
        {
            if (T* node = oxStaticCast<T>(spatial))
                mNodes.push_back(node);
        }

    private:
        std::vector<T*>& mNodes;
        bool mVisitIgnored;
        bool mVisitHidden;
    };
};

} // namespace ox
