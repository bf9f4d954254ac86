/*
 * Replaces the inherited system and constraints without touching mState, so factors built earlier
 * describe the old data until initialize runs again.
 */
#include "meshlib/solvers/oxConstrainedLeastSquares.h"

#include <utility>

namespace ox {

oxConstrainedLeastSquares::oxConstrainedLeastSquares(unsigned n)
{
    mX.assign(n, 0.0f);
}

void oxConstrainedLeastSquares::setSystem(const oxMatrixStatic::Map<float>& a, const std::vector<float>& b)
{
    mA = oxMatrixStatic::ToCSR<float>(a);
    mB = b;
}

void oxConstrainedLeastSquares::setConstraints(oxMatrixStatic::List<float>&& m, const std::vector<float>& c)
{
    mM = std::move(m);
    mC = c;
}

} // namespace ox
