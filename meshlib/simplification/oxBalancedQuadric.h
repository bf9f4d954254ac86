#pragma once

#include "meshlib/oxMeshLibApi.h"

namespace ox {

// A vertex quadric in double precision about a local origin: the value at a
// point x is y'Ay - 2b'y + c with y = x - origin. A is symmetric, stored
// A00, A01, A02, A11, A12, A22; weight counts the input vertices merged in.
struct tBalancedQuadric {
    double A[6] = {};
    double b[3] = {};
    double c = 0.0;
    double origin[3] = {};
    double weight = 0.0;
};

// The regularised minimiser of a quadric (in the record's frame) and the
// quadric's value there. A is scaled by its mean diagonal and 1e-4 added to
// the diagonal so that flat and linear neighbourhoods still have a unique
// minimiser; a system the factorisation cannot solve takes the truncated
// pseudo-inverse solution.
OX_MESHLIB_API void minimizeQuadric(const tBalancedQuadric& q, double minimizer[3], double& value);
// The sum of both quadrics, expressed about its own regularised minimiser
// (so its c is the sum's value there), with the sum of the weights.
OX_MESHLIB_API tBalancedQuadric mergeQuadrics(const tBalancedQuadric& a, const tBalancedQuadric& b);
// What an edge's cost needs of mergeQuadrics(a, b), to the same bits: its
// origin (in `minimizer`) and its c, returned. The rest of the record is
// not worked out.
double mergedMinimum(const tBalancedQuadric& a, const tBalancedQuadric& b, double minimizer[3]);
// mergedMinimum of two pairs of records at once, (a0, b0) and (a1, b1), each
// result to the same bits as alone: one in each lane of the processor's
// two-double arithmetic, which alone leaves one lane idle.
void mergedMinima(const tBalancedQuadric& a0, const tBalancedQuadric& b0, const tBalancedQuadric& a1,
                  const tBalancedQuadric& b1, double minimizer0[3], double minimizer1[3], double cost[2]);
// The quadric's value at a point of the records' frame.
OX_MESHLIB_API double evaluateQuadric(const tBalancedQuadric& q, const double x[3]);

} // namespace ox
