#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QString>

#include <vector>

class QMimeData;

namespace kyd {

class kydSearchCompleter;

// The result of one request, kept by its engine.
class KYD_KERNEL_API kydSearchResult {
public:
    // One match; its content is the implementing engine's.
    using SearchMatchEntryPtr = void*;

    virtual ~kydSearchResult();

    bool hasError() const { return mError; }
    const QString& getErrorMessage() const { return mErrorMessage; }

    virtual const std::vector<SearchMatchEntryPtr>& getSearchMatchResults() const = 0;
    virtual std::vector<SearchMatchEntryPtr>& editSearchMatchResultList() = 0;
    virtual unsigned getHiddenMatchNumber() const = 0;
    virtual unsigned getTotalMatchNumber() const = 0;
    virtual void selectResults(const std::vector<int>& indices) const = 0;
    virtual void gotoResults(const std::vector<int>& indices) const;
    virtual void selectResult(int index) const = 0;
    virtual bool hasNoResult() const = 0;
    // False when there is nothing to drag.
    virtual bool getMimeData(const std::vector<int>& indices, QMimeData* data) const = 0;

protected:
    kydSearchResult();
    void setError(const QString& message)
    {
        mErrorMessage = message;
        mError = true;
    }
    void clearError()
    {
        mErrorMessage.clear();
        mError = false;
    }

private:
    QString mErrorMessage;
    bool mError = false;
};

// A named search engine; the application keeps a list of them, one current.
class KYD_KERNEL_API kydSearchEngine {
public:
    virtual ~kydSearchEngine();

    QString getSearchEngineName() const { return mName; }

    // The engine keeps the result; the caller does not free it.
    virtual const kydSearchResult* findResult(const QString& request) = 0;
    virtual const kydSearchResult* getCurrentResult() const = 0;
    // Prepares the engine's data for the loaded model; false on failure.
    virtual bool initSearchEngineDB() = 0;
    virtual void clearSearchEngine() = 0;
    virtual kydSearchCompleter* getSearchCompleter() const = 0;

protected:
    explicit kydSearchEngine(const QString& name);

private:
    const QString mName;
};

} // namespace kyd
