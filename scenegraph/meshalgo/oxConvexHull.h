#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4Vector3.h"
#include "platform/wm4/Wm4Vector4.h"

#include <list>
#include <memory>
#include <vector>

namespace ox {

class oxCamera;
class oxTriMesh;

// A convex region given as half-spaces, turned into a closed triangle mesh.
//
// A plane (a, b, c, d) keeps the points where a·x + b·y + c·z + d > 0: its
// normal points into the kept region. Normals need not be unit length; the
// offset of computeMesh and the distance tolerance are then measured in units
// of the normal's length.
class OX_SCENEGRAPH_API oxConvexHull {
public:
    using Plane = Wm4::Vector4<double>;
    using PlaneList = std::list<Plane>;

    oxConvexHull();
    ~oxConvexHull();
    // A copy owns a list of its own.
    oxConvexHull(const oxConvexHull& other);
    oxConvexHull& operator=(const oxConvexHull& other);

    void pushPlane(const Wm4::Vector3<double>& normal, double d);
    // Moves every plane of the list, in order, to the end of this hull's
    // list and leaves it empty. Nothing for an empty list or the hull's own.
    void splicePlaneList(PlaneList& planes);
    const PlaneList& getPlanes() const { return *mPlanes; }

    // Two planes whose normals are within this angle (degrees) and whose d
    // differ by less than the distance tolerance count as one; vertices closer
    // than the distance tolerance are welded. 0.001 and 0 at construction, so
    // nothing is merged until a distance tolerance is set.
    double getAngleTolerance() const { return mAngleTolerance; }
    double getDistanceTolerance() const { return mDistanceTolerance; }
    void setAngleTolerance(double degrees) { mAngleTolerance = degrees; }
    void setDistanceTolerance(double distance) { mDistanceTolerance = distance; }

    // The kept region cut to the cube [-halfSize, halfSize]^3, every plane
    // moved outward by offset first: a new closed mesh of positions only,
    // every triangle counter-clockwise seen from outside. The cube itself
    // without planes; an empty mesh when nothing is kept or halfSize is not
    // positive. Should rounding on nearly coincident planes leave the mesh
    // open, it is cut again with vertices within 1e-10, then 1e-8, then 1e-6
    // times halfSize of a plane taken as on it and planes cutting no deeper
    // left out. Never null; the hull is not changed.
    oxPointer<oxTriMesh> computeMesh(double offset, double halfSize) const;

    // Convex hull of a point cloud by incremental insertion, its faces
    // appended to planes (the list is not cleared) with inward unit normals;
    // every point is on the inner side of every plane or on it. Each point
    // is first jittered by up to noise/2 times the box diagonal on every
    // axis, three draws of rand() a point; the caller's points are not
    // changed. Side tests are exact, so no jitter is needed for coplanar or
    // repeated points. Vertices closer than 1e-4 diagonal are merged (a face
    // tilted by the merge is moved out to keep every point) and sliver faces
    // dropped. Points all on one plane give that plane both ways and one
    // plane upright on each edge of their convex polygon: no inside, so
    // computeMesh keeps nothing of it unless the offset is positive. Returns
    // the box diagonal of the points (+inf for none); no plane from fewer than
    // four points or from points on one line.
    static double ComputePointSetConvexHull(const std::list<Wm4::Vector3<double>>& points, PlaneList& planes,
                                            double noise);
    // One point per blockSize x blockSize block of a square depth map seen
    // through camera (normalised depth, -1 near, +1 far; row j, column i at
    // depth[j * N + i] with N the integer square root of the count): the
    // sample farthest from the camera's location, appended when its depth is
    // positive. Parallel cameras are unprojected as parallel. Nothing for a
    // block size of 0.
    static void ComputePointSetFromDepthMap(const std::vector<double>& depth, const oxCamera& camera,
                                            unsigned int blockSize, std::list<Wm4::Vector3<double>>& points);

private:
    double mAngleTolerance = 0.001;
    double mDistanceTolerance = 0.0;
    std::unique_ptr<PlaneList> mPlanes;
};

} // namespace ox
