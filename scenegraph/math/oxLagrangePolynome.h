#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "platform/wm4/Wm4Vector2.h"

#include <vector>

namespace ox {

// An editable function curve y = f(x) through its control points, refined
// between them by four-point interpolatory subdivision (cubic Lagrange
// weights at the middle of four points). With n >= 2 control points the
// curve holds (n - 1) * 1024 + 1 points; with fewer it keeps its last form.
class OX_SCENEGRAPH_API oxLagrangePolynome {
public:
    using Point = Wm4::Vector2<double>;

    oxLagrangePolynome() = default;
    oxLagrangePolynome(const oxLagrangePolynome&) = default;
    oxLagrangePolynome& operator=(const oxLagrangePolynome&) = default;

    // Takes the points as given, unsorted.
    void initializePolynome(const std::vector<Point>& points);
    // Returns the index of the point after sorting by x, or -1.
    int addPoint(const Point& point);
    // Moves point index only while its x stays strictly between its neighbours'.
    void movePoint(int index, const Point& point);
    // Keeps at least two points; an index past the second-to-last removes the last.
    void removePoint(int index);
    // The curve is left as it was.
    void clearPoints() { mControlPoints.clear(); }

    const std::vector<Point>& getControlPoints() const { return mControlPoints; }
    Point getControlPoint(int index) const;
    int getControlPointsNumber() const { return static_cast<int>(mControlPoints.size()); }
    const std::vector<Point>& getCurve() const { return mCurve; }

    // The y of the curve point at the left of x (no interpolation); 0 before
    // any curve was computed.
    double getValue(double x, bool unused = false) const;

private:
    void computeSubdivision();
    static void computeSubdivisionRecurse(const std::vector<Point>& in, std::vector<Point>& out);

    std::vector<Point> mControlPoints;
    std::vector<Point> mCurve;
};

} // namespace ox
