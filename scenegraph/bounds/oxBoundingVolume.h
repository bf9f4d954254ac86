#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4Plane3.h"
#include "platform/wm4/Wm4Vector3.h"

namespace ox {

class oxBaseStream;
class oxLegacyBoundingVolume;
class oxVertexBuffer;
template <class T>
class oxGenericTransformation;
template <class T>
class oxTSharedArray;

// The bound of every spatial and geometry, a plain value held in two forms at
// once: an axis-aligned box (centre, three half-extents) and the sphere around
// it (radius = length of the half-extent vector). The box does the work; the
// radius follows the extents. Radius and extents -1 mark the empty volume, and
// any negative or NaN value makes a volume invalid: every test answers its
// fixed "nothing" result for it.
class OX_SCENEGRAPH_API oxBoundingVolume {
public:
    oxBoundingVolume() = default;
    oxBoundingVolume(const oxBoundingVolume&) = default;
    oxBoundingVolume& operator=(const oxBoundingVolume&) = default;

    Wm4::Vector3<float> getCenter() const { return mCenter; }
    void setCenter(const Wm4::Vector3<float>& center) { mCenter = center; }
    float getRadius() const { return mRadius; }
    Wm4::Vector3<float> getExtent() const { return Wm4::Vector3<float>(mExtent[0], mExtent[1], mExtent[2]); }
    // Recomputes the radius; a negative or infinite extent empties it (-1).
    bool setBoxExtent(const Wm4::Vector3<float>& extent);
    // Unit axes; answers true for an empty volume too (check isValid).
    bool getBBox(Wm4::Box3<float>& box) const;
    bool isValid() const;
    // Copies only a valid source.
    void copyFrom(const oxBoundingVolume& other);

    // Box of a vertex buffer's positions. The volume is left unchanged when the
    // buffer is null, its data is not in memory (released by the resource
    // controller), it has no position channel of three floats or its data is
    // shorter than its vertex count says.
    void computeFromData(const oxVertexBuffer* buffer);
    // Box of a point array; a null array leaves the volume unchanged.
    void computeFromData(const oxTSharedArray<Wm4::Vector3<float>>* points);

    // The axis-aligned box around the transformed box; target must not be this.
    void transformBy(const oxGenericTransformation<float>& transformation, oxBoundingVolume& target) const;
    void growToContain(const oxBoundingVolume& other);
    // +1 wholly on the positive side (checked first), -1 wholly on the
    // negative side, 0 straddling or invalid.
    int whichSide(const Wm4::Plane3<float>& plane) const;
    // tmin == -MAX_REAL: a line; tmax == MAX_REAL: a ray; otherwise the solid
    // segment from origin to origin + tmax * direction (tmin unused).
    bool testIntersection(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float tmin,
                          float tmax) const;
    bool testIntersection(const oxBoundingVolume& other) const;
    bool contains(const Wm4::Vector3<float>& point) const;

    // Inline record: 28 bytes from 6.28; 61 (box) or 17 (sphere) for 6.06 to 6.27.
    int getDiskUsed(const oxBaseStream& stream, bool isBox) const;
    // Only the 28-byte form can be written: at 6.06 to 6.27, where readers
    // expect the older form, nothing is written, the stream is marked failed
    // and false is answered, so that no file the readers misread is produced.
    bool writeToStream(oxBaseStream& stream) const;
    // True for the current form and an older box record, false for an older
    // sphere record (or a failed read).
    bool readFromStream(oxBaseStream& stream);

    // A new legacy sphere (reference count 0), null for an invalid volume.
    oxLegacyBoundingVolume* createLegacyVolume() const;
    // A null legacy volume leaves this one as it was.
    void assign(const oxLegacyBoundingVolume* legacy);

    // Box forms that the culler and the picker call directly.
    int whichBoxSide(const Wm4::Plane3<float>& plane) const;
    bool testIntersectionBox(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float tmin,
                             float tmax) const;
    bool testIntersectionBox(const oxBoundingVolume& other) const;
    bool containsBox(const Wm4::Vector3<float>& point) const;
    void growToContainBox(const oxBoundingVolume& other);
    void transformBoxBy(const oxGenericTransformation<float>& transformation, oxBoundingVolume& target) const;
    void computeFromDataBox(const oxVertexBuffer* buffer);
    void computeFromDataBox(const oxTSharedArray<Wm4::Vector3<float>>* points);
    // The first position and the stride of a buffer whose positions can be
    // read; null otherwise (see computeFromData).
    static const char* residentPositions(const oxVertexBuffer* buffer, int& stride);

    // Radius of the sphere around the box of these half-extents; -1 for a
    // negative or infinite extent or an overflowing result (NaN stays NaN).
    static float computeRadiusFromExtent(const float* extent);

    // Empties the box (centre 0, extents -1) the way a group without children does.
    void makeEmptyBox();

private:
    bool setBBox(const Wm4::Box3<float>& box);
    void computeFromPoints(int quantity, const char* first, int stride);

    float mRadius = -1.0f;
    float mExtent[3] = {-1.0f, -1.0f, -1.0f};
    Wm4::Vector3<float> mCenter{0.0f, 0.0f, 0.0f};
};

} // namespace ox
