#pragma once

// The steps and the state of the cross field and the quadrangulizer, one at
// a time, for their tests.

#include "meshlib/quadremesh/detail/oxCrossFieldData.h"
#include "meshlib/quadremesh/oxCrossField.h"
#include "meshlib/quadremesh/oxTriMeshQuadrangulizer.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace ox {

class oxCrossFieldTestAccess {
public:
    static void init(oxCrossField& f) { f.init(); }
    static void computeConstraints(oxCrossField& f) { f.computeConstraints(); }
    static void createAndSolveSystem(oxCrossField& f) { f.createAndSolveSystem(); }
    static void propagateOrientation(oxCrossField& f) { f.propagateOrientation(); }
    static void clean(oxCrossField& f) { f.clean(); }

    static std::vector<float>& angles(oxCrossField& f) { return f.mTriangleAngles; }
    static std::vector<oxCrossField::Vector3>& bases(oxCrossField& f) { return f.mTriangleBases; }
    static std::vector<uint32_t>& singularVertices(oxCrossField& f) { return f.mSingularVertices; }
    static std::vector<bool>& cutGraph(oxCrossField& f) { return f.mCutGraph; }
    static const std::vector<float>& edgePeriods(const oxCrossField& f) { return f.mEdgePeriods; }

    // Edges whose triangles took their angles from the curvature, after
    // init and computeConstraints.
    static unsigned featureEdgeCount(const oxCrossField& f)
    {
        unsigned count = 0;
        for (const auto& matching : f.mComputeData->matchings)
            count += matching.isFeature;
        return count;
    }

    // The quarter-turn sums of the field as it stands (after compute).
    static std::vector<float> quarterTurnSums(oxCrossField& f)
    {
        const std::vector<float> kept = f.mTriangleAngles;
        f.init();
        f.mTriangleAngles = kept;
        std::vector<float> sums = f.vertexQuarterTurnSums();
        f.clean();
        return sums;
    }

    // Bases as compute sets them, the given angles and cut, nothing else:
    // a hand-made field.
    static void handMade(oxCrossField& f, const std::vector<float>& angles, const std::vector<bool>& cut,
                         const std::vector<uint32_t>& singular)
    {
        f.init();
        f.clean();
        f.mTriangleAngles = angles;
        f.mCutGraph = cut;
        f.mSingularVertices = singular;
    }

    // The steps of compute() after a smoothing solve that failed (no mesh
    // makes the factorisation fail on demand): the solve's step leaves the
    // constrained angles, +infinity elsewhere, periods 0, and marks the
    // field failed; the other steps run as compute() runs them.
    static void computeAfterFailedSmoothing(oxCrossField& f)
    {
        f.init();
        f.computeConstraints();
        f.mEdgePeriods.assign(f.mComputeData->noInteriorEdges, 0.0f);
        f.mComputeData->partRoots.assign(f.mNoTriangles, false);
        f.mFailed = true;
        f.computeSingularVertices();
        f.refineSingularities();
        f.mSingularVertices.clear();
        f.computeSingularVertices();
        f.computeCutGraph();
        f.propagateOrientation();
        f.clean();
    }
};

class oxTriMeshQuadrangulizerTestAccess {
public:
    static void computeVertexInstances(oxTriMeshQuadrangulizer& q) { q.computeVertexInstances(); }
    // Both steps, with the solver's lines kept off the test output.
    static void parameterize(oxTriMeshQuadrangulizer& q)
    {
        std::ostringstream sink;
        std::streambuf* previous = std::cout.rdbuf(sink.rdbuf());
        q.computeVertexInstances();
        q.computeParameterization();
        std::cout.rdbuf(previous);
    }
    static void salientEdgeRows(oxTriMeshQuadrangulizer& q, oxTriMeshQuadrangulizer::tRowList& integers,
                                oxTriMeshQuadrangulizer::tEqualityRows& equalities)
    {
        q.computeSalientEdgeConstraints(integers, equalities);
    }
    static void cutGraphRows(oxTriMeshQuadrangulizer& q, oxTriMeshQuadrangulizer::tRowList& integers,
                             oxTriMeshQuadrangulizer::tEqualityRows& equalities)
    {
        q.computeCutGraphConstraints(integers, equalities);
    }
    static void borderRows(oxTriMeshQuadrangulizer& q, oxTriMeshQuadrangulizer::tRowList& integers,
                           oxTriMeshQuadrangulizer::tEqualityRows& equalities)
    {
        q.computeBorderConstraints(integers, equalities);
    }
    static void singularVertexRows(oxTriMeshQuadrangulizer& q, oxTriMeshQuadrangulizer::tRowList& integers)
    {
        q.computeSingularVerticesConstraints(integers);
    }
};

} // namespace ox
