#pragma once

#include "meshlib/oxMeshLibApi.h"

#include <set>
#include <vector>

namespace ox {

// Set operations on the quotient graph of a symmetric elimination (element
// and variable lists, supervariables), over sorted sets.

// a = the members of a not in b that, when rep is given, are principal
// (rep[x] == x).
OX_MESHLIB_API void DiffSets(std::set<unsigned>& a, const std::set<unsigned>& b, const std::vector<unsigned>* rep);

// The principal members of a plus all members of e, wrapping in 32 bits,
// modulo n - 1 (0 when n < 3, where there is one bucket).
OX_MESHLIB_API unsigned Hash(const std::set<unsigned>& a, const std::set<unsigned>& e, unsigned n,
                             const std::vector<unsigned>& rep);

// Variables i and j have the same elements and the same neighbours apart
// from each other.
OX_MESHLIB_API bool AreIndistiguishable(unsigned i, const std::set<unsigned>& ai, const std::set<unsigned>& ei,
                                        unsigned j, const std::set<unsigned>& aj, const std::set<unsigned>& ej);

// The number of variables that the supervariables of x stand for.
OX_MESHLIB_API unsigned Cardinal(const std::set<unsigned>& x, const std::vector<std::set<unsigned>>& s);

} // namespace ox
