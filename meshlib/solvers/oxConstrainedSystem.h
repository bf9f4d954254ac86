#pragma once

#include "meshlib/oxMeshLibApi.h"
#include "meshlib/solvers/oxMatrixInterface.h"

#include "system/oxProgressNotifier.h"

#include <list>
#include <memory>
#include <vector>

namespace ox {

class oxConstrainedSystemState;

// Minimises 1/2 x^T A x - b^T x (A symmetric positive definite) under
// M x = c, and grows the constraints greedily from candidate rows whose
// values should be integers: each round constrains the candidate closest to
// an integer to that integer unless it depends on the accepted ones. The
// constraints are eliminated through the Schur complement M A^-1 M^T, which
// every accepted constraint extends by one row instead of a refactorisation.
// The caller fills mA (rows sorted, with their diagonal), mB, mM (rows
// sorted) and mC.
class OX_MESHLIB_API oxConstrainedSystem : public oxProgressMonitorable {
public:
    using tIndexedRowElement = oxMatrixVectors<float>::tIndexedRowElement;
    using CSR = oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorCSR>;
    using List = oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorList>;

    oxConstrainedSystem();
    ~oxConstrainedSystem();
    oxConstrainedSystem(const oxConstrainedSystem&) = delete;
    oxConstrainedSystem& operator=(const oxConstrainedSystem&) = delete;

    // The whole greedy solve; candidates are consumed, the accepted ones
    // appended to accepted. False (nothing printed) for an asymmetric A, and
    // when initialize fails.
    bool solveConstrainedLeastSquares(std::list<std::vector<tIndexedRowElement>>& candidates,
                                      std::list<std::vector<tIndexedRowElement>>& accepted);

    // Drops dependent given constraints and factorises A and the Schur
    // complement; x = A^-1 b. False for an asymmetric A, sizes that disagree,
    // or a factorisation that fails (no state is kept then).
    bool initialize();
    // x from the current factors, projected onto the constraints.
    void solve();
    // False, with nothing changed, when the row is zero or depends on the
    // accepted constraints (numerically, also through A).
    bool addConstraint(const oxMatrixVectors<float>::tSparseVectorList& row, float value);
    // Whether the row is zero or depends on the constraints held now (the
    // test addConstraint makes on M alone); false before initialize.
    [[nodiscard]] bool dependsOnConstraints(const oxMatrixVectors<float>::tSparseVectorList& row) const;
    // Takes back the constraint that addConstraint appended last, leaving
    // the factors as they were before it; false when only the constraints
    // of initialize are left. Call solve for the matching x.
    bool removeLastConstraint();
    // Removes dependent (and all-zero) rows of mM, the last row taking the
    // place of each, and builds the Gram factors of the rows kept.
    void checkConstraintConsistency();
    // x <- x + M^T (M M^T)^-1 (c - M x).
    void projectOnConstraints(float* x);

    CSR mA;
    std::vector<float> mB;
    std::vector<float> mX;
    std::unique_ptr<oxConstrainedSystemState> mState;
    List mM;
    std::vector<float> mC;
};

} // namespace ox
