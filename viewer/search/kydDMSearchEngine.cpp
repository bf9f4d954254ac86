#include "viewer/search/kydDMSearchEngine.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/reports/ActivityReport.h"
#include "kernel/search/CQLScopeClause.h"
#include "kernel/search/CQLSearchClause.h"
#include "kernel/selection/oxDMSelection.h"

#include "system/oxStringUtils.h"
#include "system/oxVariant.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QMimeData>

#include <algorithm>
#include <limits>

namespace kyd {

namespace {

using ox::oxVariant;
using Table = oxVariant::oxVariantMapImpl;

// What a clause looked at last: the attribute's name and the matching value.
struct Found {
    std::string attribute;
    std::string value;
};

// Locale-independent readings; a 0x or 0 prefix picks base 16 or 8.
bool readInteger(const std::string& text, int& out)
{
    bool ok = false;
    out = QString::fromStdString(text).toInt(&ok, 0);
    return ok;
}

bool readReal(const std::string& text, double& out)
{
    bool ok = false;
    out = QString::fromStdString(text).toDouble(&ok);
    return ok;
}

bool isEquality(int symbol)
{
    return symbol == CQL_SYMBOL_EQ || symbol == CQL_SYMBOL_EQEQ || symbol == CQL_SYMBOL_NONE;
}

template <class T>
bool compare(T value, T term, int symbol)
{
    switch (symbol) {
    case CQL_SYMBOL_GT: return value > term;
    case CQL_SYMBOL_LT: return value < term;
    case CQL_SYMBOL_GE: return value >= term;
    case CQL_SYMBOL_LE: return value <= term;
    case CQL_SYMBOL_NE: return value != term;
    default: return value == term;
    }
}

// Whether the value matches the clause under its comparator; on a match the
// value's text is kept.
bool valueMatches(const oxVariant& value, const CQLSearchClause& clause, Found& found)
{
    const int symbol = clause.comparison.isSymbol ? clause.comparison.symbol : -1;
    bool matched = false;
    switch (value.getType()) {
    case oxVariant::INTEGER: {
        int term = 0;
        matched = symbol >= 0 && readInteger(clause.term, term) && compare<int64_t>(value.toInteger(), term, symbol);
        break;
    }
    case oxVariant::REAL: {
        double term = 0.0;
        matched = symbol >= 0 && readReal(clause.term, term) && compare(value.toReal(), term, symbol);
        break;
    }
    case oxVariant::STRING:
        if (isEquality(symbol))
            matched = clause.match(value.getString());
        else if (symbol == CQL_SYMBOL_NE)
            matched = !clause.match(value.getString());
        break;
    case oxVariant::BOOL:
        if (isEquality(symbol) || symbol == CQL_SYMBOL_NE)
            matched = (value.toBool() == ox::oxStringUtils::parseBool(clause.term.c_str())) == isEquality(symbol);
        break;
    case oxVariant::STRINGLIST:
        if (!isEquality(symbol) && symbol != CQL_SYMBOL_NE)
            break;
        for (const std::string& element : value.getStringList())
            if (clause.match(element) == isEquality(symbol)) {
                found.value = element;
                return true;
            }
        return false;
    default: break;
    }
    if (matched)
        found.value = value.toString();
    return matched;
}

// What one instance is matched against.
struct Candidate {
    Table instance;
    Table component;
    // The name the user sees in the tree; formats such as OBJ carry it
    // outside any attribute table.
    oxVariant name;
};

// A lone term looks through every attribute, the instance's before its
// component's, and then at the displayed name; an indexed clause at the one
// attribute, the instance's value first and the component's when that did
// not match.
bool clauseMatches(const CQLSearchClause& clause, const Candidate& candidate, Found& found)
{
    const Table& instance = candidate.instance;
    const Table& component = candidate.component;
    if (clause.termOnly) {
        for (const Table* table : {&instance, &component})
            for (const auto& [name, value] : *table)
                if (valueMatches(value, clause, found)) {
                    found.attribute = name;
                    return true;
                }
        if (valueMatches(candidate.name, clause, found)) {
            found.attribute = "Name";
            return true;
        }
        return false;
    }
    for (const Table* table : {&instance, &component}) {
        const auto entry = table->find(clause.index);
        if (entry == table->end())
            continue;
        found.attribute = clause.index;
        if (valueMatches(entry->second, clause, found))
            return true;
    }
    return false;
}

bool evaluate(const CQLClause& clause, const Candidate& candidate, Found& found)
{
    if (clause.getType() == CQL_SEARCH_CLAUSE)
        return clauseMatches(static_cast<const CQLSearchClause&>(clause), candidate, found);
    const auto& scope = static_cast<const CQLScopeClause&>(clause);
    if (!scope.leftClause || !scope.rightClause)
        return false;
    // Both sides always run: what was looked at last is what is shown.
    const bool left = evaluate(*scope.leftClause, candidate, found);
    const bool right = evaluate(*scope.rightClause, candidate, found);
    switch (scope.booleanOperator) {
    case CQL_BOOL_AND: return left && right;
    case CQL_BOOL_OR: return left || right;
    case CQL_BOOL_NOT: return left && !right;
    default: return left;
    }
}

bool entryBefore(const SearchMatchEntry& a, const SearchMatchEntry& b)
{
    const std::string left = a.name.toStdString();
    const std::string right = b.name.toStdString();
    if (ox::oxStringUtils::UTF8NaturalSortFunctionCaseInsensitive(left, right))
        return true;
    if (ox::oxStringUtils::UTF8NaturalSortFunctionCaseInsensitive(right, left))
        return false;
    return a.instance < b.instance;
}

bool validateInteger(const CQLSearchClause& clause)
{
    int value = 0;
    return clause.comparison.isSymbol && clause.comparison.symbol <= CQL_SYMBOL_EQEQ && readInteger(clause.term, value);
}

bool validateReal(const CQLSearchClause& clause)
{
    double value = 0.0;
    return clause.comparison.isSymbol && clause.comparison.symbol <= CQL_SYMBOL_EQEQ && readReal(clause.term, value);
}

bool validateEquality(const CQLSearchClause& clause)
{
    const int symbol = clause.comparison.symbol;
    return clause.comparison.isSymbol &&
           (symbol == CQL_SYMBOL_EQ || symbol == CQL_SYMBOL_NE || symbol == CQL_SYMBOL_EQEQ);
}

bool validateType(oxVariant::Type type, const CQLSearchClause& clause)
{
    switch (type) {
    case oxVariant::INTEGER: return validateInteger(clause);
    case oxVariant::REAL: return validateReal(clause);
    case oxVariant::STRING:
    case oxVariant::STRINGLIST:
    case oxVariant::BOOL: return validateEquality(clause);
    default: return false;
    }
}


} // namespace

kydDMSearchResult::kydDMSearchResult(oxDMIApplication* application) : mApplication(application)
{}

kydDMSearchResult::~kydDMSearchResult() = default;

void kydDMSearchResult::clearResult()
{
    mEntries.clear();
    mOwned.clear();
    mTotal = 0;
}

void kydDMSearchResult::setEntries(std::vector<SearchMatchEntry> entries, unsigned total)
{
    clearResult();
    for (SearchMatchEntry& entry : entries) {
        mOwned.push_back(std::make_unique<SearchMatchEntry>(std::move(entry)));
        mEntries.push_back(mOwned.back().get());
    }
    mTotal = total;
}

void kydDMSearchResult::getResults(const std::vector<int>& indices, std::vector<oxDMInstanceId>& ids) const
{
    ids.clear();
    for (int index : indices)
        if (index >= 0 && size_t(index) < mEntries.size())
            ids.push_back(entry(index).instance);
}

void kydDMSearchResult::selectResults(const std::vector<int>& indices) const
{
    if (!mApplication)
        return;
    std::vector<oxDMInstanceId> ids;
    getResults(indices, ids);
    (void)mApplication->editSelection().setSelectionInstances(ids, Qt::NoModifier, true, false);
}

void kydDMSearchResult::selectResult(int index) const
{
    selectResults({index});
}

void kydDMSearchResult::gotoResults(const std::vector<int>& indices) const
{
    if (!mApplication)
        return;
    std::vector<oxDMInstanceId> ids;
    getResults(indices, ids);
    mApplication->gotoInstances(ids, true);
}

// The payload the model manager reads back (getInstanceFromMimeData).
bool kydDMSearchResult::getMimeData(const std::vector<int>& indices, QMimeData* data) const
{
    std::vector<oxDMInstanceId> ids;
    getResults(indices, ids);
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << qint32(ids.size());
    for (const oxDMInstanceId& id : ids)
        stream << quint32(id.id);
    if (data)
        data->setData(QStringLiteral("application/oxdmviewer.searchResults"), payload);
    return true;
}

kydDMSearchEngine::kydDMSearchEngine(const QString& name, oxDMIApplication* application)
    : kydSearchEngine(name), mResult(application), mApplication(application)
{
    // The results window shows fewer than a search keeps.
    mResult.setMaxHits(50);
    if (oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr)
        connect(&manager->getAttributesDictionary(), &AttributesDictionary::attributeDictionaryChanged, this,
                &kydDMSearchEngine::initSearchEngineDB);
}

kydDMSearchEngine::~kydDMSearchEngine()
{
    clearSearchEngine();
}

void kydDMSearchEngine::clearSearchEngine()
{
    mResult.clearResult();
    mParser.clearCQLResult();
}

bool kydDMSearchEngine::initSearchEngineDB()
{
    mAttributeModel.clear();
    if (const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr) {
        const AttributesDictionary& dictionary = manager->getAttributesDictionary();
        mAttributeModel = dictionary.getComponentAttributes();
        // A name both carry keeps the component's types.
        for (const auto& attribute : dictionary.getInstanceAttributes())
            mAttributeModel.insert(attribute);
    }
    return true;
}

void kydDMSearchEngine::toast(const QString& text) const
{
    if (kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr)
        gui->showToastMessage(text, QString(), nullptr, nullptr, 2500, 0, false);
}

bool kydDMSearchEngine::validateClause(CQLClause* clause)
{
    if (!clause)
        return false;
    if (clause->getType() == CQL_SCOPE_CLAUSE) {
        auto* scope = static_cast<CQLScopeClause*>(clause);
        return validateClause(scope->leftClause) && validateClause(scope->rightClause);
    }
    auto* search = static_cast<CQLSearchClause*>(clause);
    const QString invalidExpression = tr("Error parsing search request, request must be a valid regular expression");
    if (search->termOnly) {
        if (search->compile(search->term))
            return true;
        toast(invalidExpression);
        return false;
    }
    if (!search->comparison.isSymbol) {
        toast(tr("Error parsing search request, comparator must be symbols"));
        return false;
    }
    if (search->index.empty() || search->index.front() != ':') {
        toast(tr("Error parsing search request, fields must begin by \":\""));
        return false;
    }
    const QString field = QString::fromStdString(search->index.substr(1));
    const auto types = mAttributeModel.find(field);
    if (types == mAttributeModel.end()) {
        toast(tr("Error parsing search request, field %1 is unknown").arg(field));
        return false;
    }
    if (std::none_of(types->second.begin(), types->second.end(),
                     [&](oxVariant::Type type) { return validateType(type, *search); })) {
        toast(tr("Error parsing search request, type of field %1 is incorrect (%2)")
                  .arg(field, QString::fromStdString(search->term)));
        return false;
    }
    if (!search->compile(search->term)) {
        toast(invalidExpression);
        return false;
    }
    search->index = field.toStdString();
    return true;
}

const kydSearchResult* kydDMSearchEngine::findResult(const QString& request)
{
    mResult.clearResult();
    if (!mParser.parseString(request.toStdString())) {
        toast(tr("Error parsing search request, please refer to the documentation"));
        return &mResult;
    }
    const std::vector<CQLClause*>& clauses = mParser.getCQLResult().getTerminalClauses();
    for (CQLClause* clause : clauses)
        if (!validateClause(clause))
            return &mResult;
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    if (clauses.empty() || !manager)
        return &mResult;

    // Only the first clause decides, as the search jobs do.
    const CQLClause& query = *clauses.front();
    const oxDMDatabase& database = manager->getDatabase();
    std::vector<oxDMInstanceId> ids;
    manager->getAllInstanceIds(ids, false, false);
    std::vector<SearchMatchEntry> entries;
    Candidate candidate;
    for (const oxDMInstanceId& id : ids) {
        database.getInstanceMetaData(id, candidate.component, candidate.instance, nullptr, nullptr, nullptr);
        QString name;
        database.getInstanceName(id, name, QString(), nullptr);
        candidate.name = oxVariant(name.toStdString());
        Found found;
        if (!evaluate(query, candidate, found))
            continue;
        SearchMatchEntry entry;
        entry.name = name.isEmpty() ? QStringLiteral("<i> n/a</i>") : name;
        entry.instance = id;
        entry.attribute = QString::fromStdString(found.attribute);
        entry.value = QString::fromStdString(found.value);
        entries.push_back(std::move(entry));
    }
    const auto total = unsigned(std::min<size_t>(entries.size(), std::numeric_limits<unsigned>::max()));
    std::sort(entries.begin(), entries.end(), entryBefore);
    if (entries.size() > kMaxEntries)
        entries.resize(kMaxEntries);
    mResult.setEntries(std::move(entries), total);

    if (mResult.hasOverflow())
        toast(tr("Your search triggered %1 results, showing only %2 hits.")
                  .arg(mResult.getTotalMatchNumber())
                  .arg(mResult.getMaxHits()));
    else
        toast(QString()); // takes down a toast still on screen
    mApplication->editActivityReport().updateCount("search", 1, true);
    return &mResult;
}

} // namespace kyd
