#pragma once

namespace Wm4 {

// Base of the distance queries. A query is built over its two objects
// (copied) and reports the distance, its square and the closest point on
// each object. The timed forms measure after moving both objects for time t
// with constant velocities.
template <class Real, class TVector>
class Distance {
public:
    virtual ~Distance() = default;

    virtual Real Get() = 0;
    virtual Real GetSquared() = 0;
    virtual Real Get(Real t, const TVector& velocity0, const TVector& velocity1) = 0;
    virtual Real GetSquared(Real t, const TVector& velocity0, const TVector& velocity1) = 0;

    // Closest points of the last query, on the first and the second object.
    const TVector& GetClosestPoint0() const { return m_kClosestPoint0; }
    const TVector& GetClosestPoint1() const { return m_kClosestPoint1; }

    // Time of the last timed query.
    Real GetContactTime() const { return m_fContactTime; }

protected:
    Distance() = default;

    Real m_fContactTime = Real(0);
    TVector m_kClosestPoint0;
    TVector m_kClosestPoint1;
};

} // namespace Wm4
