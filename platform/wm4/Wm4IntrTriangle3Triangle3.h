#pragma once

#include "platform/wm4/Wm4FoundationApi.h"
#include "platform/wm4/Wm4Intersector.h"
#include "platform/wm4/Wm4Triangle3.h"

namespace Wm4 {

// Triangle against triangle. Touching counts as meeting.
// - Find (): the intersection set: none, a point, a segment (two points) or,
//   for coplanar triangles, the overlap polygon (up to six points; only when
//   ReportCoplanarIntersections is set, else coplanar triangles do not meet).
//   Triangle 1 within a small distance (relative to the coordinates) of the
//   plane of triangle 0 counts as coplanar.
// - Test (): whether Find would find anything, coplanar overlaps included.
// - Test (tmax, velocity0, velocity1): whether the triangles, each moving with
//   its constant velocity, meet during [0, tmax]; GetContactTime is then the
//   first time of contact (0 when they already meet).
// - Find (tmax, velocity0, velocity1): as the timed Test, and the contact set
//   of the triangles moved to the contact time.
template <class Real>
class WM4_FOUNDATION_API IntrTriangle3Triangle3 : public Intersector<Real, Vector3<Real>> {
public:
    IntrTriangle3Triangle3(const Triangle3<Real>& triangle0, const Triangle3<Real>& triangle1);

    const Triangle3<Real>& GetTriangle0() const { return m_kTriangle0; }
    const Triangle3<Real>& GetTriangle1() const { return m_kTriangle1; }

    bool ReportCoplanarIntersections = true;

    bool Test(Real tmax, const Vector3<Real>& velocity0, const Vector3<Real>& velocity1) override;
    bool Test() override;
    bool Find(Real tmax, const Vector3<Real>& velocity0, const Vector3<Real>& velocity1) override;
    bool Find() override;

    int GetQuantity() const { return m_iQuantity; }
    const Vector3<Real>& GetPoint(int i) const { return m_akPoint[i]; }

private:
    // The intersection set of two static triangles; answers its point count.
    static int Intersect(const Triangle3<Real>& triangle0, const Triangle3<Real>& triangle1, bool reportCoplanar,
                         Vector3<Real> point[6]);
    void SetPointsType();

    Triangle3<Real> m_kTriangle0;
    Triangle3<Real> m_kTriangle1;
    int m_iQuantity = 0;
    Vector3<Real> m_akPoint[6];
};

typedef IntrTriangle3Triangle3<float> IntrTriangle3Triangle3f;
typedef IntrTriangle3Triangle3<double> IntrTriangle3Triangle3d;

extern template class IntrTriangle3Triangle3<float>;
extern template class IntrTriangle3Triangle3<double>;

} // namespace Wm4
