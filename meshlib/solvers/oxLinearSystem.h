#pragma once

#include "meshlib/oxMeshLibApi.h"
#include "meshlib/solvers/oxLinearSystemFactor.h"
#include "meshlib/solvers/oxMatrixInterface.h"

#include "system/oxProgressNotifier.h"

#include <list>
#include <memory>
#include <vector>

namespace ox {

// A symmetric positive definite system A x = b in which chosen unknowns must
// end up integral: the real solution first, then the candidates fixed one at
// a time at the integer that disturbs the system least, each fix repaired
// locally by queue-driven Gauss-Seidel, or by conjugate gradients over the
// free unknowns when the local repair does not settle.
// The caller fills mA (every row with its diagonal), mB, mFixed and the
// values of the unknowns fixed from the start (in mX).
class OX_MESHLIB_API oxLinearSystem : public oxProgressMonitorable {
public:
    using CSR = oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorCSR>;

    explicit oxLinearSystem(unsigned n);
    ~oxLinearSystem();
    oxLinearSystem(const oxLinearSystem&) = delete;
    oxLinearSystem& operator=(const oxLinearSystem&) = delete;

    // Candidates in the order that breaks ties; consumed. False when the
    // sizes disagree or the factorisation fails (free unknowns then 0).
    // Every candidate is rounded even when a repair does not settle: the
    // free unknowns then keep the values the repair reached, and one
    // WARNING record tells how many repairs fell short.
    bool solveSparseSystemIterative(std::list<unsigned>& candidates);

    // Factorises the system restricted to the free unknowns and solves it.
    bool solveReduced();
    // The next candidate to fix and its integer, 0xFFFFFFFF when none is
    // free; candidates fixed already are dropped from the list.
    unsigned pickNextRounding(std::list<unsigned>& candidates, float& roundedValue);
    // Repairs the free unknowns around a newly fixed one, within n - 1 row
    // visits.
    bool localGaussSeidel(unsigned fixedUnknown);
    // Relaxes every free unknown; false when it stops short of the
    // tolerance, the values it reached kept (those before it when it would
    // leave a value that is not finite).
    bool conjugateGradient();

    CSR mA;
    std::vector<float> mB;
    std::vector<float> mX;
    std::vector<bool> mFixed;
    std::unique_ptr<oxLinearSystemFactor> mFactor;

private:
    // The largest scaled residual the last conjugate-gradient pass left.
    float mResidual = 0.0f;
};

} // namespace ox
