/*
 * Turns the text of the search field into a ranked list of matching instances. findResult parses
 * the text, validates the clauses against mAttributeModel, fills the worker's shared context,
 * blocks while the pool runs, then moves the merged entries into mResult. initSearchEngineDB
 * rebuilds the attribute model from the dictionary and hands it to the completer, so a field can
 * be queried only after that has run. canInsertBoolean parses with the same parser as findResult
 * and replaces its parse, so no clause pointer may be kept from one call to the next.
 */
#include "viewer/search/kydDMSearchEngine.h"

#include "viewer/search/detail/kydSearchTerms.h"
#include "viewer/search/kydDMCompleter.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/scenetree/SceneGraphTreeWidget.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/reports/ActivityReport.h"
#include "kernel/search/CQLParseResult.h"
#include "kernel/search/CQLScopeClause.h"
#include "kernel/search/CQLSearchClause.h"

#include "scenegraph/nodes/oxNode.h"

#include <QtCore/QVariant>
#include <QtGui/QCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace kyd {

namespace {

// A range test: it accepts any constant numbered from CQL_SYMBOL_EQ to CQL_SYMBOL_EQEQ, so
// renumbering them changes what numeric fields accept.
bool isSevenSymbols(const CQLSearchClause& clause)
{
    return clause.comparison.isSymbol && clause.comparison.symbol >= CQL_SYMBOL_EQ &&
           clause.comparison.symbol <= CQL_SYMBOL_EQEQ;
}

// The worker's matchValue has no order for texts and flags and would match nothing, so ":Name > a"
// is refused here while ":Name != a" passes.
bool isEqualityOnly(const CQLSearchClause& clause)
{
    const int symbol = clause.comparison.symbol;
    return clause.comparison.isSymbol &&
           (symbol == CQL_SYMBOL_EQ || symbol == CQL_SYMBOL_NE || symbol == CQL_SYMBOL_EQEQ);
}

// The busy cursor for the time of one run, taken down on every way out, and
// only the one this run put up.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // Qt stacks override cursors: the destructor of a copy would pop one more than was pushed.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The states the user sees in the main window's scene tree, which rolls a
// hidden or ghosted descendant up into a mixed assembly. Without the tree
// (no main window) the workers read the scene nodes' own marks. The tree's
// records are read from the pool threads without a lock: the GUI thread,
// which alone changes them, waits for the run.
searchJobWorker::StateReader treeStates(oxDMIApplication* application)
{
    // An application without a GUI, or with one that is not a MainWidget, ends in a null window
    // and an empty reader, which the worker tests before calling it.
    auto* window = application ? dynamic_cast<MainWidget*>(application->getGUI()) : nullptr;
    const SceneGraphTreeWidget* tree = window ? window->getSceneGraphTreeWidget() : nullptr;
    if (!tree)
        return {};
    // The worker passes in values it derived from the nodes, and both are overwritten. The tree is
    // held by bare pointer, so a reader is good only while the tree lives; findResult builds a new
    // one for each run.
    return [tree](oxDMInstanceId instance, int32_t& visibility, int32_t& ghost) {
        const TreeItemRecord& record = tree->record(instance);
        visibility = int32_t(record.visibility());
        ghost = int32_t(record.ghost());
    };
}

} // namespace

// The completer receives this engine before mJobWorker, mAttributeModel and mValidators are built,
// so its constructor must not call back into anything that uses them.
kydDMSearchEngine::kydDMSearchEngine(const QString& name, oxDMIApplication* application)
    : kydSearchEngine(name),
      mResult(application),
      mApplication(application),
      mCompleter(std::make_unique<kydDMCompleter>(application, this, nullptr, Qt::ToolTip)),
      mJobWorker(std::make_unique<searchJobWorker>())
{
    mValidators[ox::oxVariant::INTEGER] = &validateInteger;
    mValidators[ox::oxVariant::REAL] = &validateReal;
    mValidators[ox::oxVariant::STRING] = &validateString;
    mValidators[ox::oxVariant::STRINGLIST] = &validateString;
    mValidators[ox::oxVariant::BOOL] = &validateBool;
    // The results window shows fewer than a search keeps.
    mResult.setMaxHits(50);
    // The dictionary is not read here. Until it changes or initSearchEngineDB is called, the model
    // is empty and ":Mass > 2" is refused as an unknown field, while lone terms still work.
    if (oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr)
        connect(&manager->getAttributesDictionary(), &AttributesDictionary::attributeDictionaryChanged, this,
                &kydDMSearchEngine::initSearchEngineDB);
}

kydDMSearchEngine::~kydDMSearchEngine()
{
    mCompleter->clearModel();
    mResult.clearResult();
    mParser.clearCQLResult();
}

kydSearchCompleter* kydDMSearchEngine::getSearchCompleter() const
{
    return mCompleter.get();
}

void kydDMSearchEngine::clearSearchEngine()
{
    mCompleter->clearModel();
    mAttributeModel.clear();
    mResult.clearResult();
    mParser.clearCQLResult();
    // Sent last, so that a listener asking for the current result finds it already empty.
    emit searchEngineCleared();
}

bool kydDMSearchEngine::initSearchEngineDB()
{
    mAttributeModel.clear();
    if (const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr) {
        const AttributesDictionary& dictionary = manager->getAttributesDictionary();
        // Components go first because insert leaves an existing key alone: with "Mass" as REAL on
        // components and STRING on instances, the model keeps REAL only.
        mAttributeModel = dictionary.getComponentAttributes();
        // A name both carry keeps the component's types.
        for (const auto& attribute : dictionary.getInstanceAttributes())
            mAttributeModel.insert(attribute);
    }
    mCompleter->setModel(mAttributeModel);
    return true;
}

bool kydDMSearchEngine::isSearchTerm(const std::string& text, const CQLClause* clause)
{
    if (!clause)
        return false;
    if (clause->getType() == CQL_SEARCH_CLAUSE)
        return static_cast<const CQLSearchClause*>(clause)->term == text;
    if (clause->getType() != CQL_SCOPE_CLAUSE)
        return false;
    const auto* scope = static_cast<const CQLScopeClause*>(clause);
    // A missing side is caught by the null test above and counts as no match.
    return isSearchTerm(text, scope->leftClause) || isSearchTerm(text, scope->rightClause);
}

bool kydDMSearchEngine::isSearchTerm(const std::string& text, const CQLParseResult& parse)
{
    const auto& clauses = parse.getTerminalClauses();
    return std::any_of(clauses.begin(), clauses.end(),
                       [&](const CQLClause* clause) { return isSearchTerm(text, clause); });
}

// With "bolt " and the cursor at the end, the word at the cursor must be the lone blank; the scan
// then goes back to the "t", takes "bolt" and asks whether the fresh parse has it as a term.
bool kydDMSearchEngine::canInsertBoolean(const QString& text, int cursor)
{
    if (!mParser.parseString(text.toStdString()))
        return false;
    const QString blank = kydSearchCompleter::GetCompleteWord(text, cursor);
    if (blank.size() != 1 || !blank.front().isSpace())
        return false;
    // Closing parentheses are skipped along with the blanks, so that "(bolt) " leads back to
    // "bolt" as well. Running off the start means that no term precedes the blank.
    int at = kydSearchCompleter::GetWordStartPosition(text, cursor) - 1;
    while (at >= 0 && (text.at(at).isSpace() || text.at(at) == QLatin1Char(')')))
        --at;
    if (at < 0)
        return false;
    QString word = kydSearchCompleter::GetCompleteWord(text, at + 1);
    if (word.isEmpty() || word.startsWith(QLatin1Char(':')))
        return false;
    if (word.endsWith(QLatin1Char(')')))
        word.chop(1);
    return isSearchTerm(word.toStdString(), mParser.getCQLResult());
}

void kydDMSearchEngine::toast(const QString& text) const
{
    if (kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr)
        gui->showToastMessage(text, QString(), nullptr, nullptr, 2500, 0, false);
}

void kydDMSearchEngine::refuse(const QString& text)
{
    toast(text);
    // The results window must not answer "No results" to a request that
    // was never run.
    mResult.setRefused(text);
}

// The number read is dropped: what counts is that the term reads as one. The worker reads it again
// from the text when it compares.
bool kydDMSearchEngine::validateInteger(const CQLSearchClause& clause)
{
    int32_t value = 0;
    return isSevenSymbols(clause) && detail::readSearchInteger(clause.term, value);
}

bool kydDMSearchEngine::validateReal(const CQLSearchClause& clause)
{
    double value = 0.0;
    return isSevenSymbols(clause) && detail::readSearchReal(clause.term, value);
}

// The term is not looked at here, since it serves as a pattern and validateParser compiles it
// afterwards.
bool kydDMSearchEngine::validateString(const CQLSearchClause& clause)
{
    return isEqualityOnly(clause);
}

bool kydDMSearchEngine::validateBool(const CQLSearchClause& clause)
{
    return isEqualityOnly(clause);
}

bool kydDMSearchEngine::validateType(ox::oxVariant::Type type, const CQLSearchClause& clause) const
{
    const auto validator = mValidators.find(type);
    return validator != mValidators.end() && validator->second(clause);
}

// For a name seen as both INTEGER and REAL, ":Price >= 1.5" passes through the REAL validator
// whatever the INTEGER one says. An empty set accepts nothing.
bool kydDMSearchEngine::validateType(const std::set<ox::oxVariant::Type>& types, const CQLSearchClause& clause) const
{
    return std::any_of(types.begin(), types.end(),
                       [&](ox::oxVariant::Type type) { return validateType(type, clause); });
}

bool kydDMSearchEngine::validateParser(const CQLParseResult& parse)
{
    for (CQLClause* clause : parse.getTerminalClauses())
        if (!validateParser(clause))
            return false;
    return true;
}

// Changes the clause it checks: an accepted index is stored without its ":", which the test for
// that prefix needs. Validate the clauses of a parse once, not again on the same objects.
bool kydDMSearchEngine::validateParser(CQLClause* clause)
{
    if (!clause)
        return false;
    if (clause->getType() == CQL_SCOPE_CLAUSE) {
        auto* scope = static_cast<CQLScopeClause*>(clause);
        return validateParser(scope->leftClause) && validateParser(scope->rightClause);
    }
    if (clause->getType() != CQL_SEARCH_CLAUSE)
        return false;
    auto* search = static_cast<CQLSearchClause*>(clause);
    const QString invalidExpression = tr("Error parsing search request, request must be a valid regular expression");
    // A lone term names no field, so there is no type to check; the worker tries it on all
    // attributes of the instance and its component, then on the displayed name.
    if (search->termOnly) {
        if (search->compile(search->term))
            return true;
        refuse(invalidExpression);
        return false;
    }
    if (!search->comparison.isSymbol) {
        refuse(tr("Error parsing search request, comparator must be symbols"));
        return false;
    }
    if (search->index.empty() || search->index.front() != ':') {
        refuse(tr("Error parsing search request, fields must begin by \":\""));
        return false;
    }
    const QString field = QString::fromStdString(search->index.substr(1));
    const auto types = mAttributeModel.find(field);
    if (types == mAttributeModel.end()) {
        refuse(tr("Error parsing search request, field %1 is unknown").arg(field));
        return false;
    }
    if (!validateType(types->second, *search)) {
        refuse(tr("Error parsing search request, type of field %1 is incorrect (%2)")
                  .arg(field, QString::fromStdString(search->term)));
        return false;
    }
    if (!search->compile(search->term)) {
        refuse(invalidExpression);
        return false;
    }
    // The worker looks this string up directly in the attribute tables, where a leading ":" would
    // miss. The spelling stored is that of the model's key.
    search->index = types->first.toStdString();
    return true;
}

const kydSearchResult* kydDMSearchEngine::findResult(const QString& request)
{
    // Must come before any refusal: clearing also wipes the error that refuse records in mResult.
    mResult.clearResult();
    if (!mParser.parseString(request.toStdString())) {
        refuse(tr("Error parsing search request, please refer to the documentation"));
        return &mResult;
    }
    // A refused request returns here with its toast still on screen and is not added to the
    // activity count below.
    if (!validateParser(mParser.getCQLResult()))
        return &mResult;

    oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    ox::ConcurrentPool* pool = mApplication ? mApplication->getWorkerThreadPool() : nullptr;
    // If one of the three is missing nothing runs, and the result stays empty without an error.
    if (manager && renderer && pool) {
        // The worker copies made for the pool share this context, so it has to be complete before
        // run and left alone until run returns.
        searchJobWorker::searchJobContext& context = mJobWorker->editContext();
        const std::vector<CQLClause*>& clauses = mParser.getCQLResult().getTerminalClauses();
        context.clauses.assign(clauses.begin(), clauses.end());
        const oxDMDatabase& database = manager->getDatabase();
        context.instances = &database.getInstanceDataMap();
        context.components = &database.getComponentDataMap();
        context.database = &database;
        context.states = treeStates(mApplication);
        context.visibleSpace = int32_t(renderer->getVisibleSpace());
        kydGUIInterface* gui = mApplication->getGUI();
        const QWidget* box = gui ? gui->getSearchBox() : nullptr;
        // A missing box or an unset property reads as false, which limits the matches to the
        // renderer's visible space.
        context.extend = box && box->property("extendSearch").toBool();
        {
            const BusyCursor busy;
            (void)mJobWorker->run(*pool, renderer->getModelRoot());
        }
        // Only the worker copies hold the clauses past the run.
        context.clauses.clear();
        const searchIntermediateResult& merged = mJobWorker->getResult();
        if (!merged.entries.empty()) {
            std::vector<std::shared_ptr<SearchMatchEntry>> entries;
            entries.reserve(merged.entries.size());
            for (const searchRankedEntry& ranked : merged.entries)
                entries.push_back(ranked.entry);
            // The total counts matches beyond the entries kept, so it can exceed the list's size.
            // The floor at 0 matters because a count of -1 would become a huge unsigned number.
            mResult.setEntries(std::move(entries), unsigned(std::max(merged.count, 0)));
        }
    }

    // Judged by the entries kept, not by the total: with the limit of 50, 50 entries give no
    // message and 51 do.
    if (mResult.hasOverflow())
        toast(tr("Your search triggered %1 results, showing only %2 hits.")
                  .arg(mResult.getTotalMatchNumber())
                  .arg(mResult.getMaxHits()));
    else
        toast(QString()); // takes down a toast still on screen
    if (mApplication)
        mApplication->editActivityReport().updateCount("search", 1, true);
    return &mResult;
}

} // namespace kyd
