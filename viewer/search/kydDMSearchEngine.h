#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/search/AttributesDictionary.h"
#include "kernel/search/CQLParser.h"
#include "kernel/search/kydSearchEngine.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <vector>

namespace kyd {

class oxDMIApplication;
struct CQLClause;
struct CQLSearchClause;

// One instance a search accepted, with the attribute and the value that
// matched last.
struct KYD_VIEWER_API SearchMatchEntry {
    QString name;
    oxDMInstanceId instance;
    QString attribute;
    QString value;
};

// The engine's answer: the first matches in name order and the count of all.
class KYD_VIEWER_API kydDMSearchResult : public kydSearchResult {
public:
    explicit kydDMSearchResult(oxDMIApplication* application);
    ~kydDMSearchResult() override;

    const std::vector<SearchMatchEntryPtr>& getSearchMatchResults() const override { return mEntries; }
    std::vector<SearchMatchEntryPtr>& editSearchMatchResultList() override { return mEntries; }
    unsigned getHiddenMatchNumber() const override { return 0; }
    unsigned getTotalMatchNumber() const override { return mTotal; }
    void selectResults(const std::vector<int>& indices) const override;
    void gotoResults(const std::vector<int>& indices) const override;
    void selectResult(int index) const override;
    bool hasNoResult() const override { return mEntries.empty(); }
    bool getMimeData(const std::vector<int>& indices, QMimeData* data) const override;

    bool hasOverflow() const { return mEntries.size() > mMaxHits; }
    void setMaxHits(unsigned hits) { mMaxHits = hits; }
    unsigned getMaxHits() const { return mMaxHits; }
    void clearResult();
    // The instances of the entries at the indices, in their order; indices
    // outside the list are skipped.
    void getResults(const std::vector<int>& indices, std::vector<oxDMInstanceId>& ids) const;
    // The entry at a valid index.
    const SearchMatchEntry& entry(int index) const { return *static_cast<const SearchMatchEntry*>(mEntries[size_t(index)]); }
    void setEntries(std::vector<SearchMatchEntry> entries, unsigned total);

private:
    oxDMIApplication* mApplication;
    // The list hands out plain pointers; the entries live here.
    std::vector<std::unique_ptr<SearchMatchEntry>> mOwned;
    std::vector<SearchMatchEntryPtr> mEntries;
    unsigned mTotal = 0;
    unsigned mMaxHits = 100;
};

// The viewer's search over the loaded model: a request in the search
// language is checked against the attributes the model carries, then
// evaluated on every reachable instance's own attributes, its component's
// and, for a lone term, its displayed name. Errors go to the main window as
// toasts. GUI thread only.
class KYD_VIEWER_API kydDMSearchEngine : public QObject, public kydSearchEngine {
    Q_OBJECT
public:
    // Most matches a search keeps; the count covers them all.
    static constexpr size_t kMaxEntries = 100;

    kydDMSearchEngine(const QString& name, oxDMIApplication* application);
    ~kydDMSearchEngine() override;

    const kydSearchResult* findResult(const QString& request) override;
    const kydSearchResult* getCurrentResult() const override { return &mResult; }
    void clearSearchEngine() override;
    // The search field's pop-up does not exist yet.
    kydSearchCompleter* getSearchCompleter() const override { return nullptr; }

    // Attribute names, each with the value types seen under it.
    const AttributesDictionary::Attributes& getAttributeModel() const { return mAttributeModel; }

public slots:
    bool initSearchEngineDB() override;

private:
    bool validateClause(CQLClause* clause);
    void toast(const QString& text) const;

    CQLParser mParser;
    kydDMSearchResult mResult;
    oxDMIApplication* mApplication;
    AttributesDictionary::Attributes mAttributeModel;
};

} // namespace kyd
