#include "scenegraph/testsupport/oxTestQhull.h"

// Kept out of the unity-built test files: Qhull's headers define many short
// macros.
extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <cstdio>

namespace ox::test {

double qhullVolume(const std::vector<Wm4::Vector3<double>>& points)
{
    if (points.size() < 4)
        return -1.0;
    std::vector<coordT> coordinates;
    coordinates.reserve(points.size() * 3);
    for (const Wm4::Vector3<double>& p : points) {
        coordinates.push_back(p.X());
        coordinates.push_back(p.Y());
        coordinates.push_back(p.Z());
    }
    qhT state;
    qhT* qh = &state;
    qh_zero(qh, stderr);
    // "FA" computes the total volume; "Qt" triangulates the output facets.
    char options[] = "qhull FA Qt";
    const int failed = qh_new_qhull(qh, 3, int(points.size()), coordinates.data(), False, options, nullptr, stderr);
    const double volume = failed ? -1.0 : qh->totvol;
    qh_freeqhull(qh, !qh_ALL);
    int stillLong = 0, totalLong = 0;
    qh_memfreeshort(qh, &stillLong, &totalLong);
    return volume;
}

} // namespace ox::test
