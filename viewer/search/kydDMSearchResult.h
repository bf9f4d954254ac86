#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/search/SearchMatchEntry.h"

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/search/kydSearchEngine.h"

#include <memory>
#include <vector>

namespace kyd {

class oxDMIApplication;

// The engine's answer: the first matches in entry order and the count of all.
// Indices are positions in the entry list.
class KYD_VIEWER_API kydDMSearchResult : public kydSearchResult {
public:
    explicit kydDMSearchResult(oxDMIApplication* application);
    ~kydDMSearchResult() override;

    const std::vector<SearchMatchEntryPtr>& getSearchMatchResults() const override { return mEntries; }
    std::vector<SearchMatchEntryPtr>& editSearchMatchResultList() override { return mEntries; }
    unsigned getHiddenMatchNumber() const override { return 0; }
    unsigned getTotalMatchNumber() const override { return mTotal; }
    // The selection becomes exactly the instances of the indices.
    void selectResults(const std::vector<int>& indices) const override;
    // Frames the instances; the scene tree scrolls to the first.
    void gotoResults(const std::vector<int>& indices) const override;
    void selectResult(int index) const override;
    bool hasNoResult() const override { return mEntries.empty(); }
    // The drag payload: the number of ids, then the ids, big-endian 32-bit.
    bool getMimeData(const std::vector<int>& indices, QMimeData* data) const override;

    // More entries than the results window shows.
    bool hasOverflow() const { return mEntries.size() > mMaxHits; }
    void setMaxHits(unsigned hits) { mMaxHits = hits; }
    unsigned getMaxHits() const { return mMaxHits; }
    void clearResult();
    // A request the engine could not read: no entries, and the reason.
    void setRefused(const QString& reason) { setError(reason); }
    // The instances of the entries at the indices, in their order; indices
    // outside the list are skipped.
    void getResults(const std::vector<int>& indices, std::vector<oxDMInstanceId>& ids) const;
    // The entry at a valid index.
    const SearchMatchEntry& entry(int index) const
    {
        return *static_cast<const SearchMatchEntry*>(mEntries[size_t(index)]);
    }
    void setEntries(std::vector<std::shared_ptr<SearchMatchEntry>> entries, unsigned total);

private:
    oxDMIApplication* mApplication;
    // The list hands out plain pointers; the entries live here, shared with
    // the search workers that made them until their next run.
    std::vector<std::shared_ptr<SearchMatchEntry>> mOwned;
    std::vector<SearchMatchEntryPtr> mEntries;
    unsigned mTotal = 0;
    unsigned mMaxHits = 100;
};

} // namespace kyd
