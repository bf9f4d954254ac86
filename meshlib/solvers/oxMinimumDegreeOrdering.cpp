/*
 * Computes an elimination order that keeps the fill of a Cholesky factor low, by approximate
 * minimum degree on a quotient graph. computeMinimumDegreeOrdering turns the matrix pattern into
 * symmetric neighbour lists and hands them to oxQuotientGraphOrdering, which repeatedly pops a
 * variable of lowest estimated degree from oxDegreeLists and eliminates it. Each elimination
 * writes finished variables to the order, turns the pivot into an element and queues its remaining
 * neighbours again with new degrees. A postorder then regroups the blocks, and the inverse is
 * stored behind the order.
 */
#include "meshlib/solvers/oxMinimumDegreeOrdering.h"

#include "meshlib/solvers/oxMatrixInterface.h"

#include "system/oxProgressNotifier.h"

#include <algorithm>
#include <cstdint>
#include <iostream>

namespace ox {

// Removes from a what is also in b and, when rep is given, each x with rep[x] != x. Both sets are
// sorted, so one forward walk over each is enough: a = {1, 3, 5}, b = {3}, rep[1] = 1 and rep[5] =
// 1 leave {1}.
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

// Equal sets give equal sums, but different sets may collide, so a match still needs a full
// comparison. With n = 10, a = {2, 7} and e = {4}, all principal, the result is 13 % 9 = 4. An n
// below 3 is handled apart, as n = 1 would divide by zero.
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

// Compares the neighbour sets as if i and j were absent from them: for i = 1, j = 2, ai = {2, 5}
// and aj = {1, 5}, the 2 and the 1 are skipped and 5 matches. The equal sizes checked first let
// the walk stop at either end, provided adjacency is symmetric, so that j is in ai exactly when i
// is in aj.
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

// Adds the sizes of the sets that x selects. Shared members count once per set, so this is an
// upper bound of the union: {1, 2} and {2, 3} give 4, not 3.
unsigned Cardinal(const std::set<unsigned>& x, const std::vector<std::set<unsigned>>& s)
{
    unsigned sum = 0;
    for (unsigned v : x)
        sum += unsigned(s[v].size());
    return sum;
}

namespace {

template <class Row>
unsigned columnOfEntry(const typename Row::value_type& e)
{
    // Decided at compile time, since a map entry has no index field and the other entries have no
    // first.
    if constexpr (std::is_same_v<Row, std::map<unsigned, typename detail::oxRowValue<Row>::type>>)
        return e.first;
    else
        return e.index;
}

// Variables by degree, one list per degree: O(1) updates where a heap walks
// its depth. Within a degree the variable updated last comes first: it lies
// next to the newest element, which keeps the elimination local and its fill
// low. Variables never updated follow in increasing index order.
class oxDegreeLists {
public:
    static constexpr uint32_t kNone = ~uint32_t(0);

    // Degrees run from 0 to n, hence n + 1 heads.
    explicit oxDegreeLists(uint32_t n)
        : mHead(n + 1, kNone), mNext(n, kNone), mPrevious(n, kNone), mDegree(n, 0), mIn(n, 0)
    {}

    bool empty() const { return mCount == 0; }

    void pushFront(uint32_t v, uint32_t degree)
    {
        // Taking v out first makes this an update as well as an insertion, and keeps v from being
        // linked into two lists.
        remove(v);
        degree = std::min<uint32_t>(degree, uint32_t(mHead.size()) - 1);
        mNext[v] = mHead[degree];
        mPrevious[v] = kNone;
        if (mHead[degree] != kNone)
            mPrevious[mHead[degree]] = v;
        mHead[degree] = v;
        mDegree[v] = degree;
        mIn[v] = 1;
        // mMinimum is a lower bound: no list below it is occupied. An insertion may lower it,
        // while a removal leaves it for popMinimum to raise.
        mMinimum = std::min(mMinimum, degree);
        ++mCount;
    }

    void remove(uint32_t v)
    {
        if (!mIn[v])
            return;
        // Without a predecessor v is the head of its list, so mDegree must still hold the degree
        // it was filed under.
        if (mPrevious[v] != kNone)
            mNext[mPrevious[v]] = mNext[v];
        else
            mHead[mDegree[v]] = mNext[v];
        if (mNext[v] != kNone)
            mPrevious[mNext[v]] = mPrevious[v];
        mIn[v] = 0;
        --mCount;
    }

    // Only while not empty.
    uint32_t popMinimum()
    {
        // The scan stops because some list is occupied; on an empty queue it would run past mHead.
        // With lists at degrees 2 and 5 and a bound of 0, it stops at 2.
        while (mHead[mMinimum] == kNone)
            ++mMinimum;
        const uint32_t v = mHead[mMinimum];
        remove(v);
        return v;
    }

private:
    std::vector<uint32_t> mHead;
    std::vector<uint32_t> mNext;
    std::vector<uint32_t> mPrevious;
    std::vector<uint32_t> mDegree;
    std::vector<uint8_t> mIn;
    uint32_t mMinimum = 0;
    uint32_t mCount = 0;
};

// The quotient graph of the elimination: variables adjacent to variables
// and to elements (eliminated pivots standing for the cliques they created).
// Variables that become indistinguishable are merged into supervariables of
// weight nv; degrees are upper bounds of the external degree, refreshed only
// for the variables of the newest element.
class oxQuotientGraphOrdering {
public:
    static constexpr uint32_t kNone = ~uint32_t(0);

    // Expects symmetric neighbour lists without duplicates or self references. Each variable
    // starts with weight 1.
    explicit oxQuotientGraphOrdering(std::vector<std::vector<uint32_t>>&& adjacency)
        : mN(uint32_t(adjacency.size())),
          mVariables(std::move(adjacency)),
          mElements(mN),
          mMembers(mN),
          mWeight(mN, 0),
          mDegree(mN, 0),
          mNv(mN, 1),
          mAlive(mN, 0),
          mLmeMark(mN, 0),
          mExtMark(mN, 0),
          mExt(mN, 0),
          mNewDegree(mN, 0),
          mHash(mN, 0),
          mCompareMark(mN, 0),
          mMemberNext(mN, kNone),
          mMemberLast(mN),
          mParent(mN, kNone),
          mBlockStart(mN, 0),
          mBlockEnd(mN, 0),
          mQueue(mN)
    {
        // Each chain of members starts as the variable alone, so its last member is itself.
        for (uint32_t i = 0; i < mN; ++i)
            mMemberLast[i] = i;
    }

    // Writes the elimination order to order[0 .. n-1]; returns the count
    // placed. The pivots' blocks are then put in a postorder of the tree of
    // element absorptions: the fill stays the same, and each subtree's
    // columns become neighbours in the factor.
    template <class Progress>
    uint32_t run(unsigned* order, Progress&& progress)
    {
        // Pushing to the front from the highest index down leaves the lowest index first within
        // each degree.
        for (uint32_t i = mN; i-- > 0;) {
            mDegree[i] = uint32_t(mVariables[i].size());
            mQueue.pushFront(i, mDegree[i]);
        }
        uint32_t k = 0;
        while (k < mN && !mQueue.empty()) {
            progress(k);
            const uint32_t p = mQueue.popMinimum();
            mPivots.push_back(p);
            // The block [start, end) holds all that this pivot places, which can be more than p.
            // On the path 0-1-2, pivot 0 fills [0, 1), then pivot 1 takes variable 2 along and
            // fills [1, 3).
            mBlockStart[p] = k;
            eliminate(p, order, k);
            mBlockEnd[p] = k;
        }
        postorder(order, k);
        return k;
    }

private:
    void postorder(unsigned* order, uint32_t placed)
    {
        // Children in elimination order, through first-child / next-sibling
        // links built backwards.
        std::vector<uint32_t> firstChild(mN, kNone);
        std::vector<uint32_t> nextSibling(mN, kNone);
        for (size_t q = mPivots.size(); q-- > 0;) {
            const uint32_t e = mPivots[q];
            if (mParent[e] != kNone) {
                nextSibling[e] = firstChild[mParent[e]];
                firstChild[mParent[e]] = e;
            }
        }
        std::vector<unsigned> result;
        result.reserve(placed);
        std::vector<uint32_t> stack;
        // Pivots 4, 9, 7, 2, where 2 absorbed 4 and 7, come out as blocks 9, 4, 7, 2. An absorbed
        // element still precedes its absorber.
        for (uint32_t root : mPivots) {
            if (mParent[root] != kNone)
                continue;
            stack.push_back(root);
            while (!stack.empty()) {
                const uint32_t e = stack.back();
                // Each visit unlinks one child and descends into it; a block is written only when
                // no child is left. An explicit stack avoids recursion as deep as the tree.
                if (firstChild[e] != kNone) {
                    const uint32_t child = firstChild[e];
                    firstChild[e] = nextSibling[child];
                    stack.push_back(child);
                    continue;
                }
                stack.pop_back();
                result.insert(result.end(), order + mBlockStart[e], order + mBlockEnd[e]);
            }
        }
        // The new order replaces the old one only if it holds every placed variable; otherwise the
        // elimination order stands.
        if (result.size() == placed)
            std::copy(result.begin(), result.end(), order);
    }

    void placeMembers(uint32_t v, unsigned* order, uint32_t& k)
    {
        const uint32_t first = k;
        // The chain holds v and the variables merged into it, which are eliminated together.
        // Sorting them by index makes their order independent of how the merges happened.
        for (uint32_t m = v; m != kNone; m = mMemberNext[m])
            if (k < mN)
                order[k++] = m;
        std::sort(order + first, order + k);
    }

    // Swapping with an empty vector gives the memory back, which clear would not do.
    static void release(std::vector<uint32_t>& list) { std::vector<uint32_t>().swap(list); }

    void eliminate(uint32_t p, unsigned* order, uint32_t& k)
    {
        // The new element: p's variables and the variables of p's elements,
        // which it absorbs.
        const uint32_t stamp = ++mStamp;
        // A fresh stamp makes old marks stale without clearing the arrays. Marking p itself keeps
        // it out of its own element.
        mLmeMark[p] = stamp;
        mLme.clear();
        uint32_t degme = 0;
        auto take = [&](uint32_t i) {
            // Weight 0 means already eliminated or merged away, so such leftovers in the lists are
            // ignored. degme sums weights, not entries.
            if (mNv[i] > 0 && mLmeMark[i] != stamp) {
                mLmeMark[i] = stamp;
                mLme.push_back(i);
                degme += mNv[i];
            }
        };
        // An absorbed element needs no list of its own any more, as its members now belong to p.
        // mParent records the absorption for the postorder.
        for (uint32_t e : mElements[p])
            if (mAlive[e]) {
                for (uint32_t i : mMembers[e])
                    take(i);
                mAlive[e] = 0;
                mParent[e] = p;
                release(mMembers[e]);
            }
        for (uint32_t i : mVariables[p])
            take(i);
        release(mElements[p]);
        release(mVariables[p]);
        placeMembers(p, order, k);
        // From here on index p names an element instead of a variable: weight 0 hides it from
        // variable scans, and mAlive makes it count as an element.
        mNv[p] = 0;
        mAlive[p] = 1;

        // |Le \ Lme| for every element next to the new one.
        const uint32_t extStamp = ++mStamp;
        for (uint32_t i : mLme)
            for (uint32_t e : mElements[i])
                if (mAlive[e]) {
                    // The first visit loads the full weight of e, and each visit takes off one
                    // variable of the new element. If e weighs 5 and variables of weight 2 and 1
                    // touch it, 2 remain outside.
                    if (mExtMark[e] != extStamp) {
                        mExtMark[e] = extStamp;
                        mExt[e] = mWeight[e];
                    }
                    mExt[e] -= mNv[i];
                }

        // Prune the lists of the element's variables and bound their degrees;
        // an element wholly inside the new one is absorbed, a variable left
        // with the new element only is eliminated along with p.
        size_t kept = 0;
        for (uint32_t i : mLme) {
            auto& elements = mElements[i];
            uint32_t degree = 0;
            uint64_t hash = 0;
            size_t w = 0;
            for (uint32_t e : elements) {
                if (!mAlive[e])
                    continue;
                // Every member of e is also in the new element, so e adds no further connection.
                if (mExt[e] == 0) {
                    mAlive[e] = 0;
                    mParent[e] = p;
                    release(mMembers[e]);
                    continue;
                }
                // Elements may overlap outside the new one, and shared variables are then counted
                // more than once, so the sum is an upper bound.
                degree += mExt[e];
                hash += e;
                elements[w++] = e;
            }
            elements.resize(w);
            auto& variables = mVariables[i];
            w = 0;
            for (uint32_t j : variables) {
                // Neighbours inside the new element are dropped too, because p now stands for
                // those connections.
                if (mNv[j] == 0 || mLmeMark[j] == stamp)
                    continue;
                degree += mNv[j];
                hash += j;
                variables[w++] = j;
            }
            variables.resize(w);
            if (elements.empty() && variables.empty()) {
                // The variable leaves the element before the final degrees are computed, so degme
                // must shrink with it. It is placed in p's block, directly after what is already
                // there.
                degme -= mNv[i];
                placeMembers(i, order, k);
                mNv[i] = 0;
                mQueue.remove(i);
                release(elements);
                release(variables);
                continue;
            }
            elements.push_back(p);
            mNewDegree[i] = degree;
            // A sum does not depend on the order of the lists. Elements {3, 8}, variable 5 and p =
            // 9 give 25.
            mHash[i] = hash + p;
            // kept never passes the read position, so the list is compacted in place.
            mLme[kept++] = i;
        }
        mLme.resize(kept);

        // Indistinguishable variables (same elements, same variables) become
        // one supervariable; candidates share a hash of their lists.
        mCandidates.clear();
        for (uint32_t i : mLme)
            mCandidates.push_back({mHash[i], i});
        // Sorting brings equal hashes together and, within a group, the lowest index first, which
        // then becomes the representative.
        std::sort(mCandidates.begin(), mCandidates.end());
        for (size_t a = 0; a < mCandidates.size();) {
            size_t b = a + 1;
            while (b < mCandidates.size() && mCandidates[b].first == mCandidates[a].first)
                ++b;
            for (size_t x = a; x + 1 < b; ++x) {
                const uint32_t i = mCandidates[x].second;
                if (mNv[i] == 0)
                    continue;
                // One mark array serves both lists, because after pruning an index is either a
                // variable or an element, not both. The lists hold no duplicates, so equal sizes
                // with every entry marked mean equal sets.
                const uint32_t mark = ++mStamp;
                for (uint32_t e : mElements[i])
                    mCompareMark[e] = mark;
                for (uint32_t j : mVariables[i])
                    mCompareMark[j] = mark;
                for (size_t y = x + 1; y < b; ++y) {
                    const uint32_t j = mCandidates[y].second;
                    if (mNv[j] == 0 || mElements[j].size() != mElements[i].size() ||
                        mVariables[j].size() != mVariables[i].size())
                        continue;
                    bool same = true;
                    for (uint32_t e : mElements[j])
                        same = same && mCompareMark[e] == mark;
                    for (uint32_t v : mVariables[j])
                        same = same && mCompareMark[v] == mark;
                    if (!same)
                        continue;
                    // j's weight and chain pass to i, so the total weight of the elements they
                    // share stays the same. j leaves the queue and is placed later, whenever i is.
                    mNv[i] += mNv[j];
                    mNv[j] = 0;
                    mMemberNext[mMemberLast[i]] = j;
                    mMemberLast[i] = mMemberLast[j];
                    mQueue.remove(j);
                    release(mElements[j]);
                    release(mVariables[j]);
                }
            }
            a = b;
        }

        // Approximate external degrees of the surviving variables.
        auto& members = mMembers[p];
        members.reserve(mLme.size());
        // Variables not yet placed, counted after p and those eliminated with it.
        const uint32_t remaining = mN - k;
        for (uint32_t i : mLme) {
            if (mNv[i] == 0)
                continue;
            const uint32_t nv = mNv[i];
            const uint32_t outside = degme - nv;
            // Both terms bound the degree outside the new element, so the smaller is used. With an
            // old degree of 6, a new one of 4, degme 5 and nv 2 this gives 4 + 3 = 7; with 8
            // variables remaining the next line caps it at 8 - 2 = 6.
            uint32_t degree = std::min(mDegree[i], mNewDegree[i]) + outside;
            degree = std::min(degree, remaining - nv);
            mDegree[i] = degree;
            mQueue.pushFront(i, degree);
            members.push_back(i);
        }
        // Stored last, after eliminated variables were taken off, because later pivots start mExt
        // from it.
        mWeight[p] = degme;
    }

    // Must stay declared before mVariables: members are initialised in declaration order, and the
    // size has to be read before adjacency is moved from.
    uint32_t mN;
    std::vector<std::vector<uint32_t>> mVariables;
    std::vector<std::vector<uint32_t>> mElements;
    // Filled only for an element: the principal variables it connects. Merged or eliminated ones
    // may linger until a scan skips them by their zero weight.
    std::vector<std::vector<uint32_t>> mMembers;
    std::vector<uint32_t> mWeight;
    std::vector<uint32_t> mDegree;
    // The number of original variables a supervariable stands for, or 0 once it is merged or
    // eliminated.
    std::vector<uint32_t> mNv;
    // Refers to elements only; a variable that has not been a pivot has 0 here.
    std::vector<uint8_t> mAlive;
    std::vector<uint32_t> mLmeMark;
    std::vector<uint32_t> mExtMark;
    std::vector<uint32_t> mExt;
    std::vector<uint32_t> mNewDegree;
    std::vector<uint64_t> mHash;
    std::vector<uint32_t> mCompareMark;
    // Together with mMemberLast this forms the member chains, so joining two supervariables takes
    // constant time.
    std::vector<uint32_t> mMemberNext;
    std::vector<uint32_t> mMemberLast;
    std::vector<uint32_t> mParent;
    std::vector<uint32_t> mBlockStart;
    std::vector<uint32_t> mBlockEnd;
    std::vector<uint32_t> mPivots;
    std::vector<uint32_t> mLme;
    std::vector<std::pair<uint64_t, uint32_t>> mCandidates;
    oxDegreeLists mQueue;
    // Only ever incremented, so a mark equals the current stamp only if it was set in the current
    // pass.
    uint32_t mStamp = 0;
};

} // namespace

template <class Row>
void oxMatrixInterface<Row>::computeMinimumDegreeOrdering(std::vector<unsigned>& permutation,
                                                          oxProgressNotifierInterface* notifier) const
{
    constexpr bool reportsProgress = std::is_same_v<Row, oxMatrixVectors<float>::tSparseVectorCSR>;
    const uint32_t n = mNbRows;
    // Sized for both halves from the start: run writes the first n entries, the last loop the
    // others.
    permutation.assign(size_t(2) * n, 0u);
    if (reportsProgress && notifier)
        notifier->resetNotifier();
    if (n == 0)
        return;

    // The pattern of A + A^T without the diagonal, so that a pattern that is
    // not symmetric still yields a valid ordering.
    std::vector<uint32_t> degree(n, 0);
    const uint32_t rows = std::min<uint32_t>(n, uint32_t(mRowVectors.size()));
    for (uint32_t i = 0; i < rows; ++i)
        for (const auto& e : mRowVectors[i]) {
            const unsigned j = columnOfEntry<Row>(e);
            // Diagonal entries and columns outside the n by n pattern are ignored. This must match
            // the test in the filling loop, or the reserved sizes would be off.
            if (j != i && j < n) {
                ++degree[i];
                ++degree[j];
            }
        }
    std::vector<std::vector<uint32_t>> adjacency(n);
    for (uint32_t i = 0; i < n; ++i)
        adjacency[i].reserve(degree[i]);
    for (uint32_t i = 0; i < rows; ++i)
        for (const auto& e : mRowVectors[i]) {
            const unsigned j = columnOfEntry<Row>(e);
            if (j != i && j < n) {
                adjacency[i].push_back(j);
                adjacency[j].push_back(i);
            }
        }
    // A symmetric matrix enters each neighbour twice: (0, 1) and (1, 0) both add 1 to list 0. The
    // duplicates must go, since degrees are taken from the list sizes.
    for (auto& list : adjacency) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }

    oxQuotientGraphOrdering ordering(std::move(adjacency));
    // The callback gets the number placed before each pivot, so the reported fraction stays below
    // 1 and may jump when one pivot places several variables.
    const uint32_t k = ordering.run(permutation.data(), [&](uint32_t placed) {
        if (reportsProgress && notifier)
            notifier->setCurrentStepProgress(double(float(placed) / float(n)));
    });

    // Never expected; kept so that the result stays a permutation whatever
    // happened.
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
    // For the order {1, 2, 0} the second half becomes {2, 0, 1}. Each slot is written exactly once
    // only because the first half is a true permutation.
    for (uint32_t j = 0; j < n; ++j)
        permutation[n + permutation[j]] = j;
}

// The method is defined here, apart from the class's other operations, so its storages need their
// own instantiations in this source file.
template void oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorMap>::computeMinimumDegreeOrdering(
    std::vector<unsigned>&, oxProgressNotifierInterface*) const;
template void oxMatrixInterface<oxMatrixVectors<double>::tSparseVectorMap>::computeMinimumDegreeOrdering(
    std::vector<unsigned>&, oxProgressNotifierInterface*) const;
template void oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorCSR>::computeMinimumDegreeOrdering(
    std::vector<unsigned>&, oxProgressNotifierInterface*) const;
template void oxMatrixInterface<oxMatrixVectors<double>::tSparseVectorCSR>::computeMinimumDegreeOrdering(
    std::vector<unsigned>&, oxProgressNotifierInterface*) const;

} // namespace ox
