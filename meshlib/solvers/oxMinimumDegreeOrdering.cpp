#include "meshlib/solvers/oxMinimumDegreeOrdering.h"

#include "meshlib/core/oxIndexedHeap.h"
#include "meshlib/solvers/oxMatrixInterface.h"

#include "system/oxProgressNotifier.h"

#include <algorithm>
#include <cstdint>
#include <iostream>

namespace ox {

void DiffSets(std::set<unsigned>& a, const std::set<unsigned>& b, const std::vector<unsigned>* rep)
{
    auto ib = b.begin();
    for (auto ia = a.begin(); ia != a.end();) {
        while (ib != b.end() && *ib < *ia)
            ++ib;
        const bool inB = ib != b.end() && *ib == *ia;
        const bool principal = !rep || (*rep)[*ia] == *ia;
        if (inB || !principal)
            ia = a.erase(ia);
        else
            ++ia;
    }
}

unsigned Hash(const std::set<unsigned>& a, const std::set<unsigned>& e, unsigned n, const std::vector<unsigned>& rep)
{
    uint32_t sum = 0;
    for (unsigned x : a)
        if (rep[x] == x)
            sum += x;
    for (unsigned x : e)
        sum += x;
    return n < 3 ? 0u : sum % (n - 1);
}

bool AreIndistiguishable(unsigned i, const std::set<unsigned>& ai, const std::set<unsigned>& ei, unsigned j,
                         const std::set<unsigned>& aj, const std::set<unsigned>& ej)
{
    if (ai.size() != aj.size() || ei.size() != ej.size() || ei != ej)
        return false;
    auto x = ai.begin();
    auto y = aj.begin();
    for (;;) {
        if (x != ai.end() && *x == j)
            ++x;
        if (y != aj.end() && *y == i)
            ++y;
        if (x == ai.end() || y == aj.end())
            return true;
        if (*x != *y)
            return false;
        ++x;
        ++y;
    }
}

unsigned Cardinal(const std::set<unsigned>& x, const std::vector<std::set<unsigned>>& s)
{
    unsigned sum = 0;
    for (unsigned v : x)
        sum += unsigned(s[v].size());
    return sum;
}

namespace {

template <class Row>
void adjacencyOf(const Row& row, uint32_t i, uint32_t n, std::set<unsigned>& out)
{
    for (const auto& e : row) {
        unsigned j;
        if constexpr (std::is_same_v<Row, std::map<unsigned, typename detail::oxRowValue<Row>::type>>)
            j = e.first;
        else
            j = e.index;
        if (j != i && j < n)
            out.insert(out.end(), j);
    }
}

} // namespace

template <class Row>
void oxMatrixInterface<Row>::computeMinimumDegreeOrdering(std::vector<unsigned>& permutation,
                                                          oxProgressNotifierInterface* notifier) const
{
    constexpr bool reportsProgress = std::is_same_v<Row, oxMatrixVectors<float>::tSparseVectorCSR>;
    const uint32_t n = mNbRows;
    permutation.assign(size_t(2) * n, 0u);
    if (reportsProgress && notifier)
        notifier->resetNotifier();
    if (n == 0)
        return;

    std::vector<std::set<unsigned>> A(n), E(n), L(n), S(n), buckets(n);
    std::vector<unsigned> rep(n);
    std::vector<uint32_t> d(n);
    std::vector<uint32_t> w(n, n);
    std::vector<bool> eliminated(n, false);
    oxIndexedHeapT<uint32_t> heap(n);
    for (uint32_t i = 0; i < n; ++i) {
        S[i].insert(i);
        rep[i] = i;
        if (i < mRowVectors.size())
            adjacencyOf(mRowVectors[i], i, n, A[i]);
        d[i] = uint32_t(A[i].size());
    }
    for (uint32_t i = 0; i < n; ++i)
        heap.update(i, d[i]);

    std::vector<unsigned> absorbed;
    std::vector<unsigned> usedBuckets;
    uint32_t k = 0;
    while (k < n && !heap.empty()) {
        if (reportsProgress && notifier)
            notifier->setCurrentStepProgress(double(float(k) / float(n)));
        const unsigned p = heap.top().key;
        heap.remove(p);

        std::set<unsigned>& Lp = L[p];
        Lp = A[p];
        for (unsigned e : E[p])
            Lp.insert(L[e].begin(), L[e].end());
        DiffSets(Lp, S[p], &rep);
        for (auto it = Lp.begin(); it != Lp.end();)
            it = eliminated[*it] ? Lp.erase(it) : std::next(it);
        const uint32_t W = Cardinal(Lp, S);

        for (unsigned t : Lp) {
            DiffSets(A[t], Lp, &rep);
            DiffSets(A[t], S[p], &rep);
            DiffSets(E[t], E[p], nullptr);
            E[t].insert(p);
            d[t] = std::min<uint32_t>(n - k - 1, d[t] + W - uint32_t(S[t].size()));
        }
        for (unsigned t : Lp)
            for (unsigned e : E[t])
                if (e != p) {
                    if (w[e] == n)
                        w[e] = Cardinal(L[e], S);
                    w[e] -= uint32_t(S[t].size());
                }
        for (unsigned t : Lp) {
            uint32_t bound = Cardinal(A[t], S) + W - 2 * uint32_t(S[t].size()) + 1;
            for (unsigned e : E[t])
                if (e != p)
                    bound += w[e];
            d[t] = std::min(d[t], bound);
            if (!eliminated[t]) {
                heap.remove(t);
                heap.update(t, d[t]);
            }
        }
        for (unsigned t : Lp)
            for (unsigned e : E[t])
                if (e != p)
                    w[e] = n;

        // Indistinguishable variables become one supervariable, eliminated
        // together later.
        absorbed.clear();
        usedBuckets.clear();
        for (unsigned H : Lp) {
            const unsigned h = Hash(A[H], E[H], n, rep);
            bool merged = false;
            for (unsigned J : buckets[h]) {
                if (!AreIndistiguishable(J, A[J], E[J], H, A[H], E[H]))
                    continue;
                for (unsigned m : S[H])
                    rep[m] = J;
                if (rep[H] == H)
                    std::cout << "error" << std::endl;
                const uint32_t size = uint32_t(S[H].size());
                S[J].insert(S[H].begin(), S[H].end());
                d[J] = d[J] > size ? d[J] - size : 0;
                A[H].clear();
                E[H].clear();
                absorbed.push_back(H);
                heap.remove(H);
                merged = true;
                break;
            }
            if (!merged) {
                if (buckets[h].empty())
                    usedBuckets.push_back(h);
                buckets[h].insert(H);
            }
        }
        for (unsigned H : absorbed)
            Lp.erase(H);
        for (unsigned h : usedBuckets)
            buckets[h].clear();

        eliminated[p] = true;
        A[p].clear();
        for (unsigned m : S[p]) {
            if (k < n)
                permutation[k] = m;
            ++k;
        }
    }

    // A pattern that is not symmetric can lose variables; they are reported
    // and placed last, so that the result stays a permutation.
    std::vector<bool> placed(n, false);
    uint32_t count = std::min(k, n);
    for (uint32_t j = 0; j < count; ++j)
        placed[permutation[j]] = true;
    for (uint32_t v = 0; v < n; ++v)
        if (!placed[v]) {
            std::cout << "err: " << v << std::endl;
            if (count < n)
                permutation[count++] = v;
        }
    for (uint32_t j = 0; j < n; ++j)
        permutation[n + permutation[j]] = j;
}

template void oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorMap>::computeMinimumDegreeOrdering(
    std::vector<unsigned>&, oxProgressNotifierInterface*) const;
template void oxMatrixInterface<oxMatrixVectors<double>::tSparseVectorMap>::computeMinimumDegreeOrdering(
    std::vector<unsigned>&, oxProgressNotifierInterface*) const;
template void oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorCSR>::computeMinimumDegreeOrdering(
    std::vector<unsigned>&, oxProgressNotifierInterface*) const;
template void oxMatrixInterface<oxMatrixVectors<double>::tSparseVectorCSR>::computeMinimumDegreeOrdering(
    std::vector<unsigned>&, oxProgressNotifierInterface*) const;

} // namespace ox
