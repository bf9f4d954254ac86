#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace sr {

// A source model is named by the addresses of its vertex and index buffers.
using srModelKey = std::pair<std::uintptr_t, std::uintptr_t>;

inline srModelKey srMakeModelKey(const void* vertices, const void* indices)
{
    return {reinterpret_cast<std::uintptr_t>(vertices), reinterpret_cast<std::uintptr_t>(indices)};
}

// The tables a scene-hierarchy updater keeps across updates: source models
// sorted by key, and the instances of each model contiguous and sorted by
// the hash of their placement. An update marks the instances it meets again,
// collects the new ones as candidates, drops the unmarked ones and merges the
// candidates in, so an update without a change of membership keeps every
// index where it was. Instance needs the members hash (std::uint32_t) and
// seen (bool).
template <class Model, class Instance>
class srInstanceTables {
public:
    struct tRange {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };

    std::size_t getNoModels() const { return mModels.size(); }
    const Model& getModel(std::size_t m) const { return mModels[m]; }
    Model& editModel(std::size_t m) { return mModels[m]; }
    const srModelKey& getModelKey(std::size_t m) const { return mKeys[m]; }
    tRange getRange(std::size_t m) const { return mRanges[m]; }

    std::size_t getNoInstances() const { return mInstances.size(); }
    const std::vector<Instance>& getInstances() const { return mInstances; }
    Instance& editInstance(std::size_t i) { return mInstances[i]; }

    // -1 when no model has this key.
    int findModel(const srModelKey& key) const
    {
        const auto it = std::lower_bound(mKeys.begin(), mKeys.end(), key);
        return it != mKeys.end() && *it == key ? int(it - mKeys.begin()) : -1;
    }

    // The instance of model m with this hash that match accepts, -1 when
    // none: equal hashes do not prove equal placements, match confirms.
    template <class Match>
    int findInstance(int m, std::uint32_t hash, const Match& match) const
    {
        const tRange range = mRanges[std::size_t(m)];
        const auto begin = mInstances.begin() + range.first;
        const auto end = begin + range.count;
        auto it = std::lower_bound(begin, end, hash, [](const Instance& i, std::uint32_t h) { return i.hash < h; });
        for (; it != end && it->hash == hash; ++it)
            if (match(*it))
                return int(it - mInstances.begin());
        return -1;
    }

    void addCandidate(const srModelKey& key, Instance instance) { mCandidates.push_back({key, std::move(instance)}); }
    std::size_t getNoCandidates() const { return mCandidates.size(); }
    void clearCandidates() { mCandidates.clear(); }

    // Candidates by model key, then hash, then tieBreak; equal ones keep
    // their order.
    template <class Less>
    void sortCandidates(const Less& tieBreak)
    {
        std::stable_sort(mCandidates.begin(), mCandidates.end(), [&](const tCandidate& a, const tCandidate& b) {
            if (a.key != b.key)
                return a.key < b.key;
            if (a.instance.hash != b.instance.hash)
                return a.instance.hash < b.instance.hash;
            return tieBreak(a.instance, b.instance);
        });
    }

    // The models the sorted candidates name that the tables lack.
    unsigned countMissingModels() const
    {
        unsigned missing = 0;
        for (std::size_t c = 0; c < mCandidates.size(); ++c)
            if ((c == 0 || mCandidates[c].key != mCandidates[c - 1].key) && findModel(mCandidates[c].key) < 0)
                ++missing;
        return missing;
    }

    // Drops the instances left unmarked and clears the marks of the others;
    // true when some model lost an instance. Models stay until the merge.
    bool dropUnseen()
    {
        bool lost = false;
        std::size_t next = 0;
        for (tRange& range : mRanges) {
            const std::size_t first = next;
            for (std::size_t i = range.first; i < std::size_t(range.first) + range.count; ++i) {
                if (!mInstances[i].seen)
                    continue;
                mInstances[i].seen = false;
                if (next != i)
                    mInstances[next] = std::move(mInstances[i]);
                ++next;
            }
            const std::uint32_t kept = std::uint32_t(next - first);
            lost |= kept != range.count;
            range.first = std::uint32_t(first);
            range.count = kept;
        }
        mInstances.resize(next);
        return lost;
    }

    // Merges the sorted candidates into the tables; within a model a
    // candidate goes before kept instances of an equal hash. A key without a
    // model gets makeModel(key, first candidate instance). With dropEmptyModels,
    // models left without instances are removed.
    template <class MakeModel>
    void merge(const MakeModel& makeModel, bool dropEmptyModels)
    {
        mMergedKeys.clear();
        mMergedModels.clear();
        mMergedRanges.clear();
        mMergedInstances.clear();
        mMergedInstances.reserve(mInstances.size() + mCandidates.size());
        std::size_t m = 0, c = 0;
        while (m < mModels.size() || c < mCandidates.size()) {
            const bool hasModel = m < mModels.size();
            const bool hasCandidate = c < mCandidates.size();
            const srModelKey key =
                hasModel && (!hasCandidate || mKeys[m] <= mCandidates[c].key) ? mKeys[m] : mCandidates[c].key;
            std::size_t o = 0, oldEnd = 0;
            if (hasModel && mKeys[m] == key) {
                mMergedModels.push_back(std::move(mModels[m]));
                o = mRanges[m].first;
                oldEnd = o + mRanges[m].count;
                ++m;
            } else {
                mMergedModels.push_back(makeModel(key, mCandidates[c].instance));
            }
            const std::size_t first = mMergedInstances.size();
            while (o < oldEnd || (c < mCandidates.size() && mCandidates[c].key == key)) {
                const bool candidateLeft = c < mCandidates.size() && mCandidates[c].key == key;
                if (candidateLeft && (o == oldEnd || mCandidates[c].instance.hash <= mInstances[o].hash))
                    mMergedInstances.push_back(std::move(mCandidates[c++].instance));
                else
                    mMergedInstances.push_back(std::move(mInstances[o++]));
            }
            const std::uint32_t count = std::uint32_t(mMergedInstances.size() - first);
            if (count == 0 && dropEmptyModels) {
                mMergedModels.pop_back();
                continue;
            }
            mMergedKeys.push_back(key);
            mMergedRanges.push_back({std::uint32_t(first), count});
        }
        std::swap(mKeys, mMergedKeys);
        std::swap(mModels, mMergedModels);
        std::swap(mRanges, mMergedRanges);
        std::swap(mInstances, mMergedInstances);
        mMergedModels.clear();
        mMergedInstances.clear();
        mCandidates.clear();
    }

private:
    struct tCandidate {
        srModelKey key;
        Instance instance;
    };

    std::vector<srModelKey> mKeys;
    std::vector<Model> mModels;
    std::vector<tRange> mRanges;
    std::vector<Instance> mInstances;
    std::vector<tCandidate> mCandidates;
    // The merge's output, kept for its storage.
    std::vector<srModelKey> mMergedKeys;
    std::vector<Model> mMergedModels;
    std::vector<tRange> mMergedRanges;
    std::vector<Instance> mMergedInstances;
};

} // namespace sr
