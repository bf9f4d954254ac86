#include "scenegraph/math/oxLagrangePolynome.h"

#include <algorithm>

namespace ox {

void oxLagrangePolynome::initializePolynome(const std::vector<Point>& points)
{
    mControlPoints = points;
    computeSubdivision();
}

int oxLagrangePolynome::addPoint(const Point& point)
{
    mControlPoints.push_back(point);
    std::stable_sort(mControlPoints.begin(), mControlPoints.end(),
                     [](const Point& a, const Point& b) { return a.X() < b.X(); });
    computeSubdivision();
    for (size_t i = 0; i < mControlPoints.size(); ++i)
        if (mControlPoints[i].X() == point.X() && mControlPoints[i].Y() == point.Y())
            return static_cast<int>(i);
    return -1;
}

void oxLagrangePolynome::movePoint(int index, const Point& point)
{
    const int n = getControlPointsNumber();
    if (index >= 0 && index < n) {
        const bool aboveLeft = index == 0 || point.X() > mControlPoints[index - 1].X();
        const bool belowRight = index == n - 1 || point.X() < mControlPoints[index + 1].X();
        if (aboveLeft && belowRight)
            mControlPoints[index] = point;
    }
    computeSubdivision();
}

void oxLagrangePolynome::removePoint(int index)
{
    const int n = getControlPointsNumber();
    if (n > 2) {
        if (index >= 0 && index < n - 1)
            mControlPoints.erase(mControlPoints.begin() + index);
        else
            mControlPoints.pop_back();
    }
    computeSubdivision();
}

oxLagrangePolynome::Point oxLagrangePolynome::getControlPoint(int index) const
{
    if (index >= 0 && index < getControlPointsNumber())
        return mControlPoints[index];
    return Point(-1.0, -1.0);
}

double oxLagrangePolynome::getValue(double x, bool) const
{
    const size_t k = mCurve.size();
    if (k == 0)
        return 0.0;
    for (size_t i = 0; i + 1 < k; ++i)
        if (mCurve[i].X() <= x && x < mCurve[i + 1].X())
            return mCurve[i].Y();
    if (x >= mCurve[k - 1].X())
        return mCurve[k - 1].Y();
    return mCurve[0].Y();
}

void oxLagrangePolynome::computeSubdivision()
{
    if (mControlPoints.size() < 2)
        return;
    std::vector<Point> work = mControlPoints;
    std::vector<Point> next;
    for (int pass = 0; pass < 10; ++pass) {
        next.reserve(work.size() * 2);
        computeSubdivisionRecurse(work, next);
        work.swap(next);
        next.clear();
    }
    mCurve.swap(work);
}

void oxLagrangePolynome::computeSubdivisionRecurse(const std::vector<Point>& in, std::vector<Point>& out)
{
    const size_t m = in.size();
    if (m == 0)
        return;
    for (size_t i = 0; i + 1 < m; ++i) {
        const Point& a = in[i == 0 ? 0 : i - 1];
        const Point& b = in[i];
        const Point& c = in[i + 1];
        const Point& d = in[i + 2 < m ? i + 2 : m - 1];
        out.push_back(b);
        out.push_back(Point(-a.X() / 16.0 + 9.0 * b.X() / 16.0 + 9.0 * c.X() / 16.0 - d.X() / 16.0,
                            -a.Y() / 16.0 + 9.0 * b.Y() / 16.0 + 9.0 * c.Y() / 16.0 - d.Y() / 16.0));
    }
    out.push_back(in[m - 1]);
}

} // namespace ox
