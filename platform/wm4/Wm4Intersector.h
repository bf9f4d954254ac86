#pragma once

namespace Wm4 {

// Base of the intersection queries. A query is built over its two objects
// (copied, so temporaries are fine) and answers through Test (whether they
// meet) and Find (where). The timed forms move the objects with constant
// velocities over [0, tmax] and report the first contact time.
//
// The virtual operations are declared in this order on purpose: derived
// classes of other libraries override single slots.
template <class Real, class TVector>
class Intersector {
public:
    virtual ~Intersector() = default;

    virtual bool Test(Real tmax, const TVector& velocity0, const TVector& velocity1);
    virtual bool Test();
    virtual bool Find(Real tmax, const TVector& velocity0, const TVector& velocity1);
    virtual bool Find();

    // Time of first contact of the last timed query.
    Real GetContactTime() const { return m_fContactTime; }

    enum { IT_EMPTY, IT_POINT, IT_SEGMENT, IT_RAY, IT_LINE, IT_POLYGON, IT_PLANE, IT_POLYHEDRON, IT_OTHER };
    int GetIntersectionType() const { return m_iIntersectionType; }

protected:
    Intersector() = default;

    Real m_fContactTime = Real(0);
    int m_iIntersectionType = IT_EMPTY;
};

// A query that does not offer a form answers false.
template <class Real, class TVector>
bool Intersector<Real, TVector>::Test(Real, const TVector&, const TVector&)
{
    return false;
}

template <class Real, class TVector>
bool Intersector<Real, TVector>::Test()
{
    return false;
}

template <class Real, class TVector>
bool Intersector<Real, TVector>::Find(Real, const TVector&, const TVector&)
{
    return false;
}

template <class Real, class TVector>
bool Intersector<Real, TVector>::Find()
{
    return false;
}

} // namespace Wm4
