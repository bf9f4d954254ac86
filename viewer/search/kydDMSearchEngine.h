#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/search/kydDMSearchResult.h"
#include "viewer/search/searchJobWorker.h"

#include "kernel/search/AttributesDictionary.h"
#include "kernel/search/CQLParser.h"
#include "kernel/search/kydSearchEngine.h"

#include "system/oxVariant.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <map>
#include <memory>
#include <set>

namespace kyd {

class kydDMCompleter;
class oxDMIApplication;
class CQLParseResult;
struct CQLClause;
struct CQLSearchClause;

// The viewer's search over the loaded model: a request in the search
// language is checked against the attributes the model carries, then
// evaluated on every instance of the scene on the worker pool, on the
// instance's own attributes and its component's. Errors and truncation go to
// the main window as toasts. GUI thread only.
class KYD_VIEWER_API kydDMSearchEngine : public QObject, public kydSearchEngine {
    Q_OBJECT
public:
    using Validator = bool (*)(const CQLSearchClause& clause);

    kydDMSearchEngine(const QString& name, oxDMIApplication* application);
    ~kydDMSearchEngine() override;

    // Blocks while the search runs on the worker pool.
    const kydSearchResult* findResult(const QString& request) override;
    const kydSearchResult* getCurrentResult() const override { return &mResult; }
    void clearSearchEngine() override;
    kydSearchCompleter* getSearchCompleter() const override;

    // Whether the completer may offer "and", "or" and "not": the user has
    // just typed a blank after a search term of a request that parses.
    // Replaces the engine's parse.
    bool canInsertBoolean(const QString& text, int cursor);
    // Whether the text is, byte for byte, the term of a search clause of the
    // tree or of a top-level clause of the parse.
    static bool isSearchTerm(const std::string& text, const CQLClause* clause);
    static bool isSearchTerm(const std::string& text, const CQLParseResult& parse);

    // Checks a clause, or every top-level clause of a parse, against the
    // attribute model; the first refusal shows its toast and marks the result refused. An accepted
    // indexed clause loses the ":" of its index.
    bool validateParser(CQLClause* clause);
    bool validateParser(const CQLParseResult& parse);
    // A type without validator accepts nothing; a set accepts what one of
    // its types accepts.
    bool validateType(ox::oxVariant::Type type, const CQLSearchClause& clause) const;
    bool validateType(const std::set<ox::oxVariant::Type>& types, const CQLSearchClause& clause) const;

    static bool validateInteger(const CQLSearchClause& clause);
    static bool validateReal(const CQLSearchClause& clause);
    static bool validateString(const CQLSearchClause& clause);
    static bool validateBool(const CQLSearchClause& clause);

    // Attribute names, each with the value types seen under it.
    const AttributesDictionary::Attributes& getAttributeModel() const { return mAttributeModel; }

public slots:
    bool initSearchEngineDB() override;

signals:
    // The model the search ran on is gone: what was found means nothing now.
    void searchEngineCleared();

private:
    void toast(const QString& text) const;
    void refuse(const QString& text);

    CQLParser mParser;
    kydDMSearchResult mResult;
    oxDMIApplication* mApplication;
    std::unique_ptr<kydDMCompleter> mCompleter;
    std::unique_ptr<searchJobWorker> mJobWorker;
    AttributesDictionary::Attributes mAttributeModel;
    std::map<ox::oxVariant::Type, Validator> mValidators;
};

} // namespace kyd
