/*
 * Takes search requests from their text to the listed hits, at three depths: whole requests
 * through SearchScene and its engine, the worker run directly on a pool the test owns, and the
 * match of one value against one clause. Scene cases build the model, call loaded() once it is
 * complete, then search and read the returned result and the toast log. Worker cases parse the
 * request, let the engine validate its clauses and fill the worker's context by hand, so that
 * space, extension, states and thread count can be chosen freely. Expected hits come from tables
 * or, for a random tree, from a sequential reference search.
 */
#include "kydSearchFixture.h"
#include "kydSearchReference.h"

#include "viewer/idcard/CsvMetadataEnrichment.h"
#include "viewer/search/searchJobWorker.h"

#include "kernel/reports/ActivityReport.h"
#include "kernel/search/CQLParser.h"
#include "kernel/search/CQLSearchClause.h"

#include "system/ConcurrentPool.h"
#include "system/oxStringUtils.h"

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtGui/QCursor>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>

// Readable failures for the texts of rows and toasts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kyd::test {
namespace {

using ox::oxVariant;
using ox::oxVariantMapImpl;

class SearchEngine : public ox::test::oxTestFullStart {
protected:
    // GoogleTest builds a new fixture for each case, so models, ids and toasts never carry over
    // from one case to the next.
    SearchScene scene;
};

// Restores the process locale on every way out of a case.
class ProcessLocale {
public:
    // setlocale with a null name only reports the current locale. Its result may be overwritten by
    // the next call, so it is copied into a string before the locale is changed.
    explicit ProcessLocale(const char* name) : mOld(std::setlocale(LC_ALL, nullptr))
    {
        // A locale that is not installed gives null and leaves the old one in force, so the
        // destructor is harmless in that case too.
        mSet = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ProcessLocale() { std::setlocale(LC_ALL, mOld.c_str()); }
    // Check this before relying on the locale: after a failed switch the code simply runs under
    // the previous one.
    bool isSet() const { return mSet; }

private:
    std::string mOld;
    bool mSet = false;
};

TEST_F(SearchEngine, RequestsAreCheckedAgainstTheModelsAttributesWithOneToastForTheFirstFault)
{
    // One attribute per value type, so that each row below can aim a comparator at the type it
    // needs. "wide" is an integer here and a real on the nut's component, which is what lets it
    // take terms that "count" refuses.
    const oxDMComponentId component = scene.addComponent(table({{"mass", oxVariant(2.5)},
                                                                {"count", oxVariant(3)},
                                                                {"material", oxVariant("steel")},
                                                                {"wide", oxVariant(4)},
                                                                {"flag", oxVariant(true)},
                                                                {"tags", oxVariant(std::vector<std::string>{"red"})}}));
    scene.addInstance(component, "bolt");
    // The same name holds reals on another component.
    scene.addInstance(scene.addComponent(table({{"wide", oxVariant(4.5)}})), "nut");
    scene.loaded();

    // An accepted request also logs one toast, with empty text. This is why the size check below
    // expects one toast for accepted and refused requests alike.
    const QString accepted;
    // 3000000000 is above the 32-bit maximum of 2147483647, so "count", which holds integers
    // alone, refuses it, while "wide" can read it as a real. Strings, string lists and booleans
    // take equality or difference but no ordering. In the last row both fields are unknown and the
    // toast names "weight", the first.
    const struct {
        const char* name;
        const char* request;
        QString toast;
    } rows[] = {
        {"parse error", "(bolt", "Error parsing search request, please refer to the documentation"},
        {"index without colon", "mass > 5", "Error parsing search request, fields must begin by \":\""},
        {"unknown field", ":weight > 5", "Error parsing search request, field weight is unknown"},
        {"integer beyond 32 bits", ":count = 3000000000",
         "Error parsing search request, type of field count is incorrect (3000000000)"},
        {"integer beyond 32 bits on a name that also holds reals", ":wide = 3000000000", accepted},
        {"hexadecimal integer", ":count = 0x10", accepted},
        {"octal integer", ":count = 010", accepted},
        {"integer with trailing text", ":count = 12x",
         "Error parsing search request, type of field count is incorrect (12x)"},
        {"ordering on a string", ":material > steel",
         "Error parsing search request, type of field material is incorrect (steel)"},
        {"difference on a string", ":material <> steel", accepted},
        {"ordering on a boolean", ":flag < true",
         "Error parsing search request, type of field flag is incorrect (true)"},
        {"equality on a string list", ":tags = red", accepted},
        {"named comparator", ":material within steel", "Error parsing search request, comparator must be symbols"},
        {"invalid lone pattern", "brac[ket",
         "Error parsing search request, request must be a valid regular expression"},
        {"invalid indexed pattern", ":material = \"st[eel\"",
         "Error parsing search request, request must be a valid regular expression"},
        {"first faulty clause only", ":weight > 5 or :height > 5",
         "Error parsing search request, field weight is unknown"},
    };
    for (const auto& row : rows) {
        // Emptied per row, so the size check counts the toasts of this request alone.
        scene.gui().toastLog.clear();
        (void)scene.search(row.request);
        // This must be an ASSERT: the next lines read element 0, which does not exist in an empty
        // log.
        ASSERT_EQ(scene.gui().toastLog.size(), 1u) << "case " << row.name;
        EXPECT_EQ(scene.gui().toastLog[0].text, row.toast) << "case " << row.name;
        EXPECT_EQ(scene.gui().toastLog[0].duration, 2500) << "case " << row.name;
    }

    // The user's locale writes reals with a comma; the search language does not.
    const ProcessLocale german("de_DE.UTF-8");
    // Without the German locale the rows below would still pass, but under a decimal point they
    // would show nothing about the comma.
    ASSERT_TRUE(german.isSet()) << "locales-all provides de_DE.UTF-8";
    // Number parsing bound to the locale would get both rows wrong: it would take 5,5 whole as
    // five and a half, and would stop at the point in 5.5 and leave trailing text.
    const struct {
        const char* request;
        QString toast;
    } localized[] = {
        {":mass = 5,5", "Error parsing search request, type of field mass is incorrect (5,5)"},
        {":mass < 5.5", accepted},
    };
    for (const auto& row : localized) {
        scene.gui().toastLog.clear();
        const kydDMSearchResult& result = scene.search(row.request);
        ASSERT_EQ(scene.gui().toastLog.size(), 1u) << row.request;
        EXPECT_EQ(scene.gui().toastLog[0].text, row.toast) << row.request;
        if (row.toast.isEmpty()) {
            // The bolt is the one instance with a mass, taken from its component, so one match is
            // also the total.
            EXPECT_EQ(result.getTotalMatchNumber(), 1u) << row.request << ": 2.5 < 5.5 under any locale";
        }
    }
}

// A clause as the engine's check leaves it: index without ":", pattern compiled.
std::unique_ptr<CQLSearchClause> clause(bool termOnly, int symbol, const std::string& term)
{
    // Builds by hand what parsing and validation would produce, so that matchValue can be tested
    // without a scene or an engine.
    auto made = std::make_unique<CQLSearchClause>();
    made->termOnly = termOnly;
    // The name "field" is arbitrary: matchValue is handed the value itself, so no attribute is
    // looked up by this index.
    made->index = termOnly ? "" : "field";
    made->comparison.symbol = symbol;
    made->term = term;
    // The pattern is compiled for numeric terms as well, since a lone "12" is also searched for
    // inside strings. A term that does not compile is reported here, but the clause is still
    // returned.
    EXPECT_TRUE(made->compile(term)) << term;
    return made;
}

TEST(SearchJobs, ValuesMatchByTypeComparatorAndTerm)
{
    // A lone term has no comparator, so its rows carry this symbol together with termOnly.
    const int none = CQL_SYMBOL_NONE;
    // Numeric terms must be read whole: 5.5 > 5x fails although 5.5 is above 5. An integer
    // compares as a real when the term is one: 2 >= 2.5 is false, whereas a term cut to 2 would
    // match. A term beyond 32 bits matches no integer, even where 5 < 3000000000 holds
    // arithmetically. For strings, difference means that the pattern is found nowhere in the text,
    // so "steel" does not differ from "ste". In a list, difference picks the first element without
    // the pattern: red is skipped and green reported.
    const struct {
        const char* name;
        oxVariant value;
        bool termOnly;
        int symbol;
        const char* term;
        bool matches;
        const char* text; // checked when not null
    } rows[] = {
        {"real above", oxVariant(5.5), false, CQL_SYMBOL_GT, "5", true, nullptr},
        {"real not above itself", oxVariant(5.0), false, CQL_SYMBOL_GT, "5", false, nullptr},
        {"real against a term that is not a number", oxVariant(5.5), false, CQL_SYMBOL_GT, "5x", false, nullptr},
        {"real differs from a NaN", oxVariant(std::numeric_limits<double>::quiet_NaN()), false, CQL_SYMBOL_NE, "1",
         true, nullptr},
        {"real at most", oxVariant(5.0), false, CQL_SYMBOL_LE, "5.0", true, nullptr},
        {"integer lone term", oxVariant(12), true, none, "12", true, "12"},
        {"real lone term", oxVariant(12.0), true, none, "12", true, nullptr},
        {"string lone term inside the text", oxVariant("x12x"), true, none, "12", true, "x12x"},
        {"true boolean and a lone number", oxVariant(true), true, none, "12", false, nullptr},
        {"true boolean and a lone word", oxVariant(true), true, none, "bolt", false, nullptr},
        {"true boolean and a lone boolean word", oxVariant(true), true, none, "TRUE", true, nullptr},
        {"false boolean and a lone f", oxVariant(false), true, none, "f", true, nullptr},
        {"indexed boolean reads any text as true", oxVariant(true), false, CQL_SYMBOL_EQ, "yes", true, nullptr},
        {"indexed boolean difference", oxVariant(false), false, CQL_SYMBOL_NE, "t", true, nullptr},
        {"boolean ordering never matches", oxVariant(true), false, CQL_SYMBOL_GE, "true", false, nullptr},
        {"hexadecimal integer", oxVariant(16), false, CQL_SYMBOL_EQ, "0x10", true, nullptr},
        {"octal integer", oxVariant(8), false, CQL_SYMBOL_EQEQ, "010", true, nullptr},
        {"integer term beyond 32 bits", oxVariant(5), false, CQL_SYMBOL_LT, "3000000000", false, nullptr},
        {"integer difference", oxVariant(5), false, CQL_SYMBOL_NE, "6", true, nullptr},
        {"integer against a real term compares as reals", oxVariant(5), false, CQL_SYMBOL_EQ, "5.0", true, nullptr},
        {"integer price at least a real term", oxVariant(2), false, CQL_SYMBOL_GE, "1.2", true, nullptr},
        {"integer below a real term", oxVariant(2), false, CQL_SYMBOL_GE, "2.5", false, nullptr},
        {"integer against a term that is no number", oxVariant(2), false, CQL_SYMBOL_LT, "2.5x", false, nullptr},
        {"string ordering never matches", oxVariant("steel"), false, CQL_SYMBOL_GT, "a", false, nullptr},
        {"string difference", oxVariant("steel"), false, CQL_SYMBOL_NE, "alu", true, "steel"},
        {"string difference from itself", oxVariant("steel"), false, CQL_SYMBOL_NE, "ste", false, nullptr},
        {"string list reports its matching element", oxVariant(std::vector<std::string>{"red", "green"}), false,
         CQL_SYMBOL_EQ, "gre", true, "green"},
        {"string list difference reports the first other element", oxVariant(std::vector<std::string>{"red", "green"}),
         false, CQL_SYMBOL_NE, "red", true, "green"},
        {"string list ordering never matches", oxVariant(std::vector<std::string>{"red"}), false, CQL_SYMBOL_LT, "s",
         false, nullptr},
        {"vectors are not searched", oxVariant(oxVariant::VEC3D), true, none, "0", false, nullptr},
    };
    for (const auto& row : rows) {
        const auto made = clause(row.termOnly, row.symbol, row.term);
        // Declared inside the loop, so a text left by an earlier row cannot satisfy this one.
        std::string text;
        EXPECT_EQ(searchJobWorker::matchValue(row.value, *made, text), row.matches) << "case " << row.name;
        // Rows with a null text leave the reported text open, which covers the non-matching rows
        // and reals, whose formatting is not under test.
        if (row.text) {
            EXPECT_EQ(text, row.text) << "case " << row.name;
        }
    }
}

TEST_F(SearchEngine, TheComponentAnswersWhereTheInstanceHasNoMatchingValue)
{
    // The two masses lie on either side of the 5 used below, so each instance shows whether its
    // own value or its component's answered.
    const oxDMComponentId heavy = scene.addComponent(table({{"mass", oxVariant(9.0)}, {"material", oxVariant("alu")}}));
    const oxDMComponentId light = scene.addComponent(table({{"mass", oxVariant(1.0)}}));
    const oxDMComponentId tagged =
        scene.addComponent(table({{"tags", oxVariant(std::vector<std::string>{"red", "green"})}}));
    // Its own mass of 1 fails the request, yet it is listed with 9: an own value that does not
    // match does not hide the component's value. "own heavy" is the reverse, matching with its own
    // 7 over a component that holds 1.
    const oxDMInstanceId own = scene.addInstance(heavy, "own light", table({{"mass", oxVariant(1.0)}}));
    const oxDMInstanceId bare = scene.addInstance(heavy, "bare");
    const oxDMInstanceId ownHeavy = scene.addInstance(light, "own heavy", table({{"mass", oxVariant(7.0)}}));
    // Neither the instance nor its component has a mass above 5, so it must stay out of the list.
    scene.addInstance(light, "light");
    const oxDMInstanceId list = scene.addInstance(tagged, "listed");
    scene.loaded();

    // Entries are ordered by name, not by creation: "bare", "own heavy", "own light". For the
    // string list the value is the matching element, green, not the whole list.
    const struct {
        const char* request;
        std::vector<oxDMInstanceId> ids; // in entry order
        const char* attribute;
        std::vector<QString> values;
    } rows[] = {
        {":mass > 5", {bare, ownHeavy, own}, "mass", {"9", "7", "9"}},
        {"alu", {bare, own}, "material", {"alu", "alu"}},
        {"gre", {list}, "tags", {"green"}},
    };
    for (const auto& row : rows) {
        const kydDMSearchResult& result = scene.search(row.request);
        // The sizes must agree before the loop, which reads as many entries as the row expects.
        ASSERT_EQ(result.getSearchMatchResults().size(), row.ids.size()) << row.request;
        for (int i = 0; i < int(row.ids.size()); ++i) {
            EXPECT_EQ(result.entry(i).instance, row.ids[size_t(i)]) << row.request << " entry " << i;
            EXPECT_EQ(result.entry(i).attribute, row.attribute) << row.request << " entry " << i;
            // Only the start is compared, so 9 is accepted with whatever decimals the real is
            // written with.
            EXPECT_TRUE(result.entry(i).value.startsWith(row.values[size_t(i)]))
                << row.request << " entry " << i << ": " << result.entry(i).value.toStdString();
        }
    }
}

// Prices enriched from a CSV file compare as the numbers they write.
TEST_F(SearchEngine, EnrichedNumbersCompareAsNumbers)
{
    // The directory and the CSV file in it are deleted when this object goes out of scope, also
    // after a failed ASSERT.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const oxDMComponentId part = scene.addComponent(table({{"kind", oxVariant("part")}}));
    // The references are strings, so their leading zeros are kept and agree with the CSV column as
    // written.
    const oxDMInstanceId cheap = scene.addInstance(part, "cheap", table({{"Ref", oxVariant("0123")}}));
    const oxDMInstanceId dear = scene.addInstance(part, "dear", table({{"Ref", oxVariant("0456")}}));
    const oxDMInstanceId keyed = scene.addInstance(part, "keyed", table({{"Ref", oxVariant("0789")}}));
    const std::string path = folder.filePath(QStringLiteral("prices.csv")).toStdString();
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before parse() opens it. Binary mode keeps the line ends as plain \n on every
    // platform.
    std::ofstream(path, std::ios::binary) << "Ref,Price,Code\n0123,1.20,007\n0456,2,7\n0789,10.5,x\n";
    CsvMetadataEnrichment enrichment;
    enrichment.setFileName(path);
    ASSERT_TRUE(enrichment.parse()) << enrichment.lastError();
    enrichment.updateTargets(scene.database(), 0, "Ref", true);
    // All three CSV rows must have found their instance through "Ref"; otherwise an empty search
    // below could come from a failed join and not from the comparison.
    ASSERT_EQ(enrichment.instanceTargetCount(), 3u);
    enrichment.importTargets(true);
    // Comes after the import, so that the scene is announced with the Price and Code attributes
    // already in place.
    scene.loaded();

    // Price > 2 tells numbers from text: as text "10.5" sorts before "2" and nothing would be
    // found. Price < 2 leaves out the price of exactly 2. Code 007 finds both 007 and 7, but not
    // x.
    const struct {
        const char* request;
        std::vector<oxDMInstanceId> ids; // in entry order
    } rows[] = {
        {":Price < 2", {cheap}},
        {":Price >= 1.2", {cheap, dear, keyed}},
        {":Price = 1.2", {cheap}},
        {":Price > 2", {keyed}},
        {":Code = 007", {cheap, dear}}, // the text as typed, the number 7 as read
    };
    for (const auto& row : rows) {
        const kydDMSearchResult& result = scene.search(row.request);
        // Gathered in entry order, so the comparison checks the sorting as well as the set of
        // hits.
        std::vector<oxDMInstanceId> found;
        for (int i = 0; i < int(result.getSearchMatchResults().size()); ++i)
            found.push_back(result.entry(i).instance);
        EXPECT_EQ(found, row.ids) << row.request;
    }
}

// The states the scene tree shows, set by the test per instance.
struct States {
    // Keyed by instance id; the first number of the pair is the visibility state, the second the
    // ghost state.
    std::map<uint32_t, std::pair<int32_t, int32_t>> byId;
    // The reader refers back to this object and copies nothing, so the States must stay alive
    // until the worker has finished.
    searchJobWorker::StateReader reader()
    {
        return [this](oxDMInstanceId id, int32_t& visibility, int32_t& ghost) {
            // An id without an entry leaves both outputs untouched, so the caller's initial values
            // stand.
            const auto found = byId.find(id.id);
            if (found != byId.end()) {
                visibility = found->second.first;
                ghost = found->second.second;
            }
        };
    }
};

// Runs a validated request on the worker directly, on its own pool.
searchIntermediateResult runWorker(SearchScene& scene, const char* request, ox::ConcurrentPool& pool,
                                   const std::function<void(searchJobWorker::searchJobContext&)>& setUp)
{
    // Declared before the worker and therefore destroyed after it, so the parsed clauses outlive
    // the run that uses them.
    CQLParser parser;
    EXPECT_TRUE(parser.parseString(request)) << request;
    // Validation is more than a check: it leaves the clauses with their index stripped of ":" and
    // their pattern compiled. It has to come before they are handed to the worker.
    EXPECT_TRUE(scene.engine->validateParser(parser.getCQLResult())) << request;
    searchJobWorker worker;
    searchJobWorker::searchJobContext& context = worker.editContext();
    const auto& clauses = parser.getCQLResult().getTerminalClauses();
    context.clauses.assign(clauses.begin(), clauses.end());
    const oxDMDatabase& database = scene.database();
    // The context receives addresses of the database's own maps, so the model must not be changed
    // while the worker runs.
    context.instances = &database.getInstanceDataMap();
    context.components = &database.getComponentDataMap();
    context.database = &database;
    // Called after the common fields are filled and just before the run, so a case can set or
    // replace any part of the context.
    setUp(context);
    EXPECT_TRUE(worker.run(pool, scene.modelRoot()));
    // Returned by value, since the worker is destroyed at the end of this function.
    return worker.getResult();
}

std::vector<std::pair<QString, uint32_t>> listed(const searchIntermediateResult& result)
{
    // Pairs names with ids in ranked order; the ids tell apart entries that have the same name.
    std::vector<std::pair<QString, uint32_t>> out;
    for (const searchRankedEntry& ranked : result.entries)
        out.emplace_back(ranked.entry->name, ranked.entry->instance.id);
    return out;
}

TEST_F(SearchEngine, TheVisibleSpaceKeepsWhatTheUserLooksAtAndCutsRejectedAssemblies)
{
    const oxDMComponentId component = scene.addComponent();
    const oxDMInstanceId assembly = scene.addInstance(component, "bolt assembly");
    const oxDMInstanceId part = scene.addInstance(component, "bolt part", {}, assembly);
    // Never matches "bolt", so it would show up as a wrong third name if a space let instances
    // through without the term.
    scene.addInstance(component, "nut", {}, assembly);
    scene.loaded();
    // One pool serves all rows, while runWorker makes a new worker for each.
    ox::ConcurrentPool pool(2);

    const std::vector<QString> both = {"bolt assembly", "bolt part"};
    const std::vector<QString> assemblyOnly = {"bolt assembly"};
    const std::vector<QString> nothing;
    // In these rows visibility 0 is shown, 1 hidden and 2 mixed; ghost 0 is none, 1 ghosted and 2
    // mixed. An assembly that the space rejects takes its children with it: in the shown space a
    // hidden assembly {1, 0} loses its part although the part is {0, 0}. A mixed assembly is kept
    // and its children are judged one by one. Space 3 and the extended search ignore the states.
    const struct {
        const char* name;
        int32_t space;
        std::pair<int32_t, int32_t> assemblyStates, partStates;
        bool extend;
        std::vector<QString> names;
    } rows[] = {
        {"shown space, all shown", 0, {0, 0}, {0, 0}, false, both},
        {"shown space, hidden assembly cuts its part", 0, {1, 0}, {0, 0}, false, nothing},
        {"shown space, mixed assembly", 0, {2, 0}, {1, 0}, false, assemblyOnly},
        {"hidden space, all hidden", 1, {1, 0}, {1, 0}, false, both},
        {"hidden space, shown assembly cuts its part", 1, {0, 0}, {1, 0}, false, nothing},
        {"hidden space, mixed assembly", 1, {2, 0}, {0, 0}, false, assemblyOnly},
        {"ghost space, ghosted", 2, {0, 1}, {0, 1}, false, both},
        {"ghost space, mixed ghost", 2, {0, 2}, {0, 0}, false, assemblyOnly},
        {"ghost space, nothing ghosted", 2, {0, 0}, {0, 1}, false, nothing},
        {"no space", 3, {1, 1}, {2, 2}, false, both},
        {"extended from the shown space", 0, {1, 0}, {1, 0}, true, both},
        {"extended from the ghost space", 2, {0, 0}, {0, 0}, true, both},
    };
    for (const auto& row : rows) {
        // Built anew per row and kept in scope across the run, because the reader installed below
        // points to it.
        States states;
        states.byId[assembly.id] = row.assemblyStates;
        states.byId[part.id] = row.partStates;
        const searchIntermediateResult result =
            runWorker(scene, "bolt", pool, [&](searchJobWorker::searchJobContext& context) {
                context.states = states.reader();
                context.visibleSpace = row.space;
                context.extend = row.extend;
            });
        std::vector<QString> names;
        for (const auto& [name, id] : listed(result))
            names.push_back(name);
        EXPECT_EQ(names, row.names) << "case " << row.name;
        EXPECT_EQ(result.count, int32_t(row.names.size())) << "case " << row.name;
        // The assembly is the first entry whenever there is one, as "bolt assembly" sorts before
        // "bolt part". Its states must be reported even where they did not filter, as in the
        // extended rows.
        if (!result.entries.empty()) {
            EXPECT_EQ(result.entries[0].entry->visibilityState, row.assemblyStates.first) << "case " << row.name;
            EXPECT_EQ(result.entries[0].entry->ghostState, row.assemblyStates.second) << "case " << row.name;
        }
    }
}

using Node = SearchReferenceNode;
using ReferenceSearch = SearchReference;

TEST_F(SearchEngine, AParallelRunListsWhatASequentialWalkFindsWhateverThePool)
{
    // The fixed seed repeats the same sequence of draws in each run, so a failure can be
    // reproduced.
    std::mt19937 random(20261216);
    const char* stems[] = {"part", "Part", "bolt", "Nut", "plate"};
    const char* materials[] = {"steel", "alu", "brass"};
    std::vector<oxDMComponentId> components;
    std::vector<oxVariantMapImpl> componentTables;
    // Twelve components cycle through three materials and four counts. Only the odd ones have a
    // mass, equal to their index, so some instances have no mass at all unless they get their own.
    for (int i = 0; i < 12; ++i) {
        oxVariantMapImpl attributes = table({{"material", oxVariant(materials[i % 3])}, {"count", oxVariant(i % 4)}});
        if (i % 2)
            attributes["mass"] = oxVariant(double(i));
        components.push_back(scene.addComponent(attributes));
        // Filled completely before the tree grows: each node keeps a pointer into this vector,
        // which a later push_back could leave dangling.
        componentTables.push_back(attributes);
    }
    std::vector<Node> nodes;
    std::vector<size_t> roots;
    // Builds the scene and the reference's nodes side by side, calling itself for children, which
    // is why it is a std::function. The parent is passed as an index and not as a pointer to a
    // node, because nodes may move when the vector grows. Each call owns the index it receives and
    // deletes it at its end; for the roots it is null.
    std::function<void(oxDMInstanceId, size_t*, int)> grow = [&](oxDMInstanceId parent, size_t* parentIndex,
                                                                 int depth) {
        // Thirty roots, then zero to five children per node.
        const int count = depth == 0 ? 30 : int(random() % 6);
        for (int i = 0; i < count; ++i) {
            Node node;
            node.name = std::string(stems[random() % 5]) + " " + std::to_string(random() % 40);
            // One draw picks both the scene's component and the reference's attribute table, which
            // share their numbering.
            const size_t component = random() % components.size();
            node.shared = &componentTables[component];
            if (random() % 3 == 0)
                node.own["mass"] = oxVariant(double(random() % 12));
            node.hidden = random() % 7 == 0;
            node.ghosted = random() % 5 == 0;
            // The same name, attributes and flags go to the scene and stay in the node, so both
            // searches work on the same model.
            SearchScene::Placement placement{node.name, node.own, node.hidden, node.ghosted};
            node.id = scene.addInstance(components[component], parent, placement);
            const size_t index = nodes.size();
            // The node is copied in with its id already set. Children are added later through
            // nodes[], as the local node is no longer the one in use.
            nodes.push_back(node);
            if (parentIndex)
                nodes[*parentIndex].children.push_back(index);
            else
                roots.push_back(index);
            // Depths run from 0 to 3, so the tree has at most four levels.
            if (depth < 3)
                grow(node.id, new size_t(index), depth + 1);
        }
        delete parentIndex;
    };
    grow(oxDMInstanceId(), nullptr, 0);
    scene.loaded();
    // The tree must be large enough for broad requests to pass the limit of 100 entries.
    ASSERT_GT(nodes.size(), 300u);

    using Term = ReferenceSearch::Term;
    // Covers lone terms, each kind of comparison and the three ways to join two terms. Every stem
    // contains a t, so the lone "t" matches every node by its name, and "not" then removes those
    // whose count is 1.
    const std::vector<ReferenceSearch::Query> queries = {
        {Term{true, "", "", "part"}, "", {}},
        {Term{true, "", "", "steel"}, "", {}},
        {Term{false, "mass", ">", "5"}, "", {}},
        {Term{false, "mass", "<=", "3"}, "", {}},
        {Term{false, "count", "=", "2"}, "", {}},
        {Term{false, "material", "<>", "alu"}, "", {}},
        {Term{true, "", "", "bolt"}, "or", Term{false, "mass", ">", "9"}},
        {Term{false, "material", "=", "brass"}, "and", Term{true, "", "", "art"}},
        {Term{true, "", "", "t"}, "not", Term{false, "count", "=", "1"}},
    };
    ReferenceSearch reference(nodes, roots);
    bool sawOverflow = false;
    // The same expectations hold for one, two and eight threads, so neither the order of entries
    // nor the cut may depend on which thread finishes first.
    for (unsigned threads : {1u, 2u, 8u}) {
        ox::ConcurrentPool pool(threads);
        for (const auto& query : queries)
            for (int space = 0; space <= 3; ++space)
                for (bool extend : {false, true}) {
                    const std::string request = ReferenceSearch::request(query);
                    const auto [expected, count] = reference.run(query, space, extend);
                    // No state reader is installed here; the hidden and ghosted flags were given
                    // to the scene with each placement.
                    const searchIntermediateResult result =
                        runWorker(scene, request.c_str(), pool, [&](searchJobWorker::searchJobContext& context) {
                            context.visibleSpace = space;
                            context.extend = extend;
                        });
                    // Names are case-folded to compare with the reference's form, while the order
                    // of entries is left as the worker ranked it.
                    std::vector<std::pair<std::string, uint32_t>> got;
                    for (const searchRankedEntry& ranked : result.entries)
                        got.emplace_back(ranked.entry->name.toCaseFolded().toStdString(), ranked.entry->instance.id);
                    const std::string where = request + " space " + std::to_string(space) +
                                              (extend ? " extended" : "") + " on " + std::to_string(threads);
                    EXPECT_EQ(got, expected) << where;
                    // The count covers every match and may be larger than the number of entries
                    // listed.
                    EXPECT_EQ(result.count, count) << where;
                    sawOverflow = sawOverflow || count > 100;
                }
    }
    // Guards the test itself: if no request passed 100 matches, the cut of the list would never
    // have been exercised.
    EXPECT_TRUE(sawOverflow) << "some request must pass the 100 entries";
}

TEST_F(SearchEngine, NamesSortByNumberThenCaseBlindThenById)
{
    const oxDMComponentId component = scene.addComponent();
    std::vector<oxDMInstanceId> ids;
    // Numbers 1000 to 1149 are added before the three names that must lead the list, so keeping
    // the first hundred found would lose them.
    for (int i = 0; i < 150; ++i)
        ids.push_back(scene.addInstance(component, "part " + std::to_string(1000 + i)));
    // Created before "part 9", so it has the smaller id. The two names are equal once case is
    // ignored, and the id decides.
    const oxDMInstanceId upper9 = scene.addInstance(component, "Part 9");
    const oxDMInstanceId ten = scene.addInstance(component, "Part 10");
    const oxDMInstanceId lower9 = scene.addInstance(component, "part 9");
    scene.loaded();

    const kydDMSearchResult& result = scene.search("art");
    // All 153 matches are counted although the list is cut.
    EXPECT_EQ(result.getTotalMatchNumber(), 153u);
    ASSERT_EQ(result.getSearchMatchResults().size(), 100u);
    EXPECT_EQ(result.entry(0).instance, upper9) << "equal names: the smaller id first";
    EXPECT_EQ(result.entry(1).instance, lower9);
    EXPECT_EQ(result.entry(2).instance, ten);
    // The remaining 97 places go to numbers 1000 to 1096: entry 3 is ids[0] and entry 99 is
    // ids[96]. Sorted as plain text, "part 1000" would come before "part 9".
    for (int i = 3; i < 100; ++i)
        EXPECT_EQ(result.entry(i).instance, ids[size_t(i - 3)]) << "entry " << i;
}

TEST_F(SearchEngine, ResultsAreCappedCountedAndAnnouncedWithoutDisturbingTheCursor)
{
    const oxDMComponentId component = scene.addComponent();
    // Makes 40 instances named forty, 60 named sixty and 150 named more, so each group gives a
    // known total.
    for (int i = 0; i < 250; ++i) {
        const std::string group = i < 40 ? "forty" : i < 100 ? "sixty" : "more";
        scene.addInstance(component, group + " " + std::to_string(i));
    }
    scene.loaded();
    // Another tool's cursor, which the search must leave as it is.
    QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    // Reads the running total of searches, zero if none was recorded yet. The rows compare the
    // difference, so earlier searches do not matter.
    const auto searchCount = [&] {
        const auto& map = scene.application().editActivityReport().getMap(true);
        const auto found = map.find("search");
        return found == map.end() ? int64_t(0) : found->second.toInteger();
    };

    // Two limits are at work: the result holds up to 100 entries, while the overflow flag and the
    // toast start above 50. So 60 matches keep all 60 entries and still raise the toast, and 250
    // matches keep 100. A search that finds nothing is counted as activity; a refused request is
    // not.
    const struct {
        const char* request;
        size_t entries;
        unsigned total;
        QString toast;
        int counted;
    } rows[] = {
        {"sixty", 60, 60, "Your search triggered 60 results, showing only 50 hits.", 1},
        {"forty", 40, 40, "", 1},
        {"forty or sixty or more", 100, 250, "Your search triggered 250 results, showing only 50 hits.", 1},
        {"nothing", 0, 0, "", 1},
        {"(forty", 0, 0, "Error parsing search request, please refer to the documentation", 0},
        {":weight > 1", 0, 0, "Error parsing search request, field weight is unknown", 0},
    };
    for (const auto& row : rows) {
        scene.gui().toastLog.clear();
        const int64_t before = searchCount();
        const kydDMSearchResult& result = scene.search(row.request);
        // The returned reference is the engine's current result itself, not a copy.
        EXPECT_EQ(&result, scene.engine->getCurrentResult()) << row.request;
        EXPECT_EQ(result.getSearchMatchResults().size(), row.entries) << row.request;
        EXPECT_EQ(result.getTotalMatchNumber(), row.total) << row.request;
        EXPECT_EQ(result.hasOverflow(), row.entries > 50) << row.request;
        ASSERT_EQ(scene.gui().toastLog.size(), 1u) << row.request;
        EXPECT_EQ(scene.gui().toastLog[0].text, row.toast) << row.request;
        EXPECT_EQ(searchCount() - before, row.counted) << row.request;
        // Checked for null first, because the next line dereferences it.
        ASSERT_NE(QApplication::overrideCursor(), nullptr) << row.request;
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor) << row.request;
    }
    // Takes away the single cursor set above. Anything still left would be one the search had
    // pushed and not removed.
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the search left a cursor of its own";

    scene.engine->clearSearchEngine();
    // After clearing, the current result must still be a valid object, only empty.
    EXPECT_TRUE(scene.engine->getCurrentResult()->hasNoResult());
    EXPECT_TRUE(scene.engine->getAttributeModel().empty());
}

TEST_F(SearchEngine, ResultsMapIndicesToIdsAndDragThemAsBigEndianIds)
{
    const oxDMComponentId component = scene.addComponent();
    std::vector<oxDMInstanceId> ids;
    for (const char* name : {"bolt a", "bolt b", "bolt c"})
        ids.push_back(scene.addInstance(component, name));
    scene.loaded();
    const kydDMSearchResult& result = scene.search("bolt");
    ASSERT_EQ(result.getSearchMatchResults().size(), 3u);

    // Starts with a foreign id, to show that getResults replaces the content and does not append.
    // Of the indices, only 2 is in range; 9 and -1 are skipped without an error.
    std::vector<oxDMInstanceId> found{oxDMInstanceId(99)};
    result.getResults({2, 9, -1}, found);
    EXPECT_EQ(found, std::vector<oxDMInstanceId>{ids[2]});

    const QString type = QStringLiteral("application/oxdmviewer.searchResults");
    QMimeData empty;
    // Dragging nothing still succeeds and writes the four-byte count, here zero.
    EXPECT_TRUE(result.getMimeData({}, &empty));
    EXPECT_EQ(empty.data(type), QByteArray(4, '\0'));
    QMimeData two;
    EXPECT_TRUE(result.getMimeData({2, 0}, &two));
    // The length is given because the text contains zero bytes, at the first of which a plain C
    // string would end.
    QByteArray expected("\x00\x00\x00\x02", 4);
    // Each id takes four bytes, highest first: an id of 5 becomes 00 00 00 05. The ids follow the
    // order of the indices asked for, so index 2 comes before index 0.
    for (const oxDMInstanceId& id : {ids[2], ids[0]})
        for (int shift : {24, 16, 8, 0})
            expected.append(char((id.id >> shift) & 0xFF));
    EXPECT_EQ(two.data(type), expected);

    result.selectResults({1, 2});
    std::vector<oxDMInstanceId> selected = scene.application().editSelection().getInstances();
    // Sorted because the order of the selection is not under test; the expected ids were created
    // in ascending order.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<oxDMInstanceId>{ids[1], ids[2]}));
}

TEST_F(SearchEngine, ARunawayPatternEndsWithoutAMatch)
{
    const oxDMComponentId component = scene.addComponent();
    // The pattern can split the run of a's in a huge number of ways, and the final "!" makes each
    // of them fail at "$". Unlimited backtracking would try them all.
    const std::string value = std::string(5000, 'a') + "!";
    for (int i = 0; i < 10000; ++i)
        scene.addInstance(component, "text " + std::to_string(i), table({{"text", oxVariant(value)}}));
    scene.loaded();
    // Timing starts once the model is built, so only the search is measured.
    const auto start = std::chrono::steady_clock::now();
    const kydDMSearchResult& result = scene.search(":text = \"(a+)+$\"");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The text ends in "!", so no match is also the right answer here, and giving up early does
    // not change the result.
    EXPECT_TRUE(result.hasNoResult());
    EXPECT_EQ(scene.gui().lastToast(), QString());
    // Two seconds for 10000 texts leaves about 0.2 milliseconds per text on a single thread.
    EXPECT_LT(elapsed, std::chrono::seconds(2)) << "the expression's work limits stop each match";
}

} // namespace
} // namespace kyd::test
