#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/bounds/oxPickRecord.h"

#include "platform/wm4/Wm4Vector3.h"

#include <vector>

namespace ox {

class oxSpatial;
class oxTriangles;

// Finds where a world line, ray or segment meets the triangles of a scene
// subtree: subtrees whose world bound the line misses are pruned, the rest
// are intersected in model space, one record per triangle hit. The kind of
// linear component follows the bounds: tMin = -MAX_REAL a line, tMin = 0 and
// tMax = MAX_REAL a ray, a finite tMax a segment. CPU copies that a pick
// loads are freed again before Execute returns.
//
// The first pick that reaches a triangle geometry leaves a box tree of its
// triangles in it (model space, no vertex data), used by every later pick
// until the geometry's bound is recomputed (UpdateModelBound, UpdateMS) or a
// buffer is replaced: whoever edits vertex or index data in place recomputes
// the bound, as culling and picking need anyway. A pick thus writes to the
// geometries it reaches: two pickers must not search one scene at once.
class OX_SCENEGRAPH_API oxPicker {
public:
    oxPicker() = default;

    void Execute(oxSpatial* root, const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float tMin,
                 float tMax, bool trimeshOnly = false);

    // ms_kInvalid (no object) when no record qualifies; ties go to the first found.
    const oxPickRecord& GetClosestToZero() const;
    const oxPickRecord& GetClosestNonnegative() const;
    const oxPickRecord& GetClosestNonpositive() const;

    void ignoreBackfacingTriangles(bool ignore) { IgnoreBackfacing = ignore; }
    void ignoreCullAlways(bool ignore) { IgnoreCullAlways = ignore; }

    std::vector<oxPickRecord> Records;
    Wm4::Vector3<float> Origin = Wm4::Vector3<float>::ZERO;
    Wm4::Vector3<float> Direction = Wm4::Vector3<float>::ZERO;
    float TMin = 0.0f;
    float TMax = 0.0f;
    bool IgnoreBackfacing = true;
    bool IgnoreCullAlways = true;

    static const oxPickRecord ms_kInvalid;

private:
    struct Candidate {
        int triangle, v0, v1, v2;
    };

    void ExecuteRecursive(oxSpatial* spatial);
    void ExecuteRecursiveTrimeshOnly(oxSpatial* spatial);
    void searchSpatial(oxSpatial* spatial);
    void searchTriangles(oxTriangles* geometry);

    // Scratch of searchTriangles, kept to spare an allocation per geometry.
    std::vector<Candidate> mCandidates;
};

} // namespace ox
