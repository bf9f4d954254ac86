#include "viewer/search/searchJobWorker.h"

#include "viewer/search/detail/kydSearchTerms.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/search/CQLScopeClause.h"
#include "kernel/search/CQLSearchClause.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "system/oxRegExp.h"
#include "system/oxStringUtils.h"
#include "system/oxVariant.h"

#include <algorithm>

namespace kyd {

namespace {

using ox::oxVariant;

bool isEquality(int symbol)
{
    return symbol == CQL_SYMBOL_EQ || symbol == CQL_SYMBOL_EQEQ || symbol == CQL_SYMBOL_NONE;
}

// Digits after an optional sign, or a hexadecimal number.
bool isWholeNumber(const std::string& term)
{
    size_t at = !term.empty() && (term[0] == '-' || term[0] == '+') ? 1 : 0;
    const bool hex = term.size() > at + 2 && term[at] == '0' && (term[at + 1] == 'x' || term[at + 1] == 'X');
    if (hex)
        at += 2;
    if (at == term.size())
        return false;
    for (; at < term.size(); ++at) {
        const char c = term[at];
        const bool digit = (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit)
            return false;
    }
    return true;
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

// Texts a worker lets one pattern give up on before it drops the pattern for
// the rest of the run: a pattern that passes the work limits on a few texts
// passes them on most, and at the limit's cost per text a model of a million
// values would hold the search for hours.
constexpr unsigned kGiveUpsAllowed = 4;

enum class Found { Yes, No, Unknown };

// Whether the clause's pattern occurs in the text; Unknown when the matcher
// gave up, which is neither a match nor a difference.
Found findIn(const CQLSearchClause& clause, const std::string& text)
{
    const ox::oxRegExp* expression = clause.regExp.get();
    if (!expression)
        return Found::No;
    const unsigned before = expression->getGiveUpCount();
    if (before >= kGiveUpsAllowed)
        return Found::Unknown;
    const bool found = clause.match(text);
    if (expression->getGiveUpCount() != before)
        return Found::Unknown;
    return found ? Found::Yes : Found::No;
}

// Equality looks for the pattern, difference for its absence.
bool textMatches(const CQLSearchClause& clause, const std::string& text, bool equality)
{
    return findIn(clause, text) == (equality ? Found::Yes : Found::No);
}

bool inVisibleSpace(int32_t space, int32_t visibility, int32_t ghost)
{
    switch (space) {
    case 0: return visibility == 0 || visibility == 2;
    case 1: return visibility == 1 || visibility == 2;
    case 2: return ghost == 1 || ghost == 2;
    default: return true;
    }
}

const InstanceData* findInstance(const searchJobWorker::searchJobContext& context, oxDMInstanceId id)
{
    if (id.id == 0 || !context.instances || id.id >= context.instances->size())
        return nullptr;
    const InstanceData& record = (*context.instances)[id.id];
    return record.used && record.details ? &record : nullptr;
}

const ox::oxVariantMapImpl* componentTable(const searchJobWorker::searchJobContext& context,
                                           const InstanceData& instance)
{
    const uint32_t id = instance.componentId.id;
    if (id == 0 || !context.components || id >= context.components->size())
        return nullptr;
    const ComponentData& record = (*context.components)[id];
    if (!record.used || !record.details || !record.details->metadata)
        return nullptr;
    return &record.details->metadata->get();
}

} // namespace

// The instance a clause is evaluated on. Its displayed name is read only
// when a lone term found nothing among the attributes.
struct searchJobWorker::Subject {
    const ox::oxVariantMapImpl* instance = nullptr;
    const ox::oxVariantMapImpl* component = nullptr;
    const oxDMDatabase* database = nullptr;
    oxDMInstanceId id;
    const InstanceData* record = nullptr;
    bool named = false;
    QString name;

    const QString& displayName()
    {
        if (!named) {
            if (database && record)
                database->getInstanceName(id, *record, name, QStringLiteral("<i> n/a</i>"), nullptr);
            else
                name = QStringLiteral("<i> n/a</i>");
            named = true;
        }
        return name;
    }
};

searchJobWorker::searchJobWorker() : mJobContext(std::make_shared<searchJobContext>()) {}

searchJobWorker::searchJobWorker(const searchJobWorker& prototype)
    : Base(prototype), mJobContext(prototype.mJobContext)
{}

searchJobWorker::~searchJobWorker() = default;

void searchJobWorker::resetResult(searchIntermediateResult& result)
{
    result.entries.clear();
    result.count = 0;
}

void searchJobWorker::combineResult(searchIntermediateResult& merged, const searchIntermediateResult& part)
{
    for (const searchRankedEntry& entry : part.entries)
        keepFirst(merged.entries, entry);
    merged.count += part.count;
}

namespace {

bool rankBefore(const std::string& a, oxDMInstanceId first, const std::string& b, oxDMInstanceId second)
{
    if (ox::oxStringUtils::UTF8NaturalSortFunctionCaseInsensitive(a, b))
        return true;
    if (ox::oxStringUtils::UTF8NaturalSortFunctionCaseInsensitive(b, a))
        return false;
    return first < second;
}

} // namespace

bool searchJobWorker::entryBefore(const searchRankedEntry& a, const searchRankedEntry& b)
{
    return rankBefore(a.key, a.entry->instance, b.key, b.entry->instance);
}

void searchJobWorker::keepFirst(std::vector<searchRankedEntry>& entries, searchRankedEntry entry)
{
    if (entries.size() >= kMaxEntries && !entryBefore(entry, entries.back()))
        return;
    const auto place = std::lower_bound(entries.begin(), entries.end(), entry, entryBefore);
    if (place != entries.end() && place->key == entry.key && place->entry->instance == entry.entry->instance)
        return;
    entries.insert(place, std::move(entry));
    if (entries.size() > kMaxEntries)
        entries.pop_back();
}

void searchJobWorker::prepareSolve()
{
    Base::prepareSolve();
    mClauses.clear();
    for (const CQLClause* clause : mJobContext->clauses) {
        if (!clause)
            break;
        mClauses.emplace_back(CopyCQLClause(*clause));
    }
}

bool searchJobWorker::run(ox::ConcurrentPool& pool, const ox::oxSpatial* root)
{
    std::vector<searchJobContent*> jobs;
    if (root)
        jobs.push_back(new searchJobContent{root, true});
    return pool.execute(jobs, *this);
}

bool searchJobWorker::matchValue(const oxVariant& value, const CQLSearchClause& clause, std::string& text)
{
    if (!clause.comparison.isSymbol)
        return false;
    const int symbol = clause.comparison.symbol;
    bool matched = false;
    switch (value.getType()) {
    case oxVariant::INTEGER: {
        int32_t term = 0;
        double real = 0.0;
        // Prices 2 and 1.5 under one name: ">= 1.2" takes both. A whole
        // number too large for 32 bits still matches no integer.
        if (detail::readSearchInteger(clause.term, term))
            matched = compare<int64_t>(value.toInteger(), term, symbol);
        else if (!isWholeNumber(clause.term) && detail::readSearchReal(clause.term, real))
            matched = compare(value.toReal(), real, symbol);
        break;
    }
    case oxVariant::REAL: {
        double term = 0.0;
        matched = detail::readSearchReal(clause.term, term) && compare(value.toReal(), term, symbol);
        break;
    }
    case oxVariant::STRING:
        if (isEquality(symbol) || symbol == CQL_SYMBOL_NE)
            matched = textMatches(clause, value.getString(), isEquality(symbol));
        break;
    case oxVariant::BOOL:
        // Any text reads as true: a lone word such as "bolt" must not list
        // every instance with a true flag.
        if (clause.termOnly && !detail::isBooleanWord(clause.term))
            break;
        if (isEquality(symbol) || symbol == CQL_SYMBOL_NE)
            matched = (value.toBool() == ox::oxStringUtils::parseBool(clause.term.c_str())) == isEquality(symbol);
        break;
    case oxVariant::STRINGLIST:
        if (!isEquality(symbol) && symbol != CQL_SYMBOL_NE)
            return false;
        for (const std::string& element : value.getStringList())
            if (textMatches(clause, element, isEquality(symbol))) {
                text = element;
                return true;
            }
        return false;
    default: break;
    }
    if (matched)
        text = value.toString();
    return matched;
}

bool searchJobWorker::evaluateSearch(const CQLSearchClause& clause, Subject& subject)
{
    if (clause.termOnly) {
        for (const ox::oxVariantMapImpl* table : {subject.instance, subject.component}) {
            if (!table)
                continue;
            for (const auto& [name, value] : *table)
                if (matchValue(value, clause, mValue)) {
                    mAttribute = name;
                    return true;
                }
        }
        // Formats such as OBJ carry the names the tree shows outside any
        // attribute table: a lone term looks at the displayed name last.
        if (!subject.record)
            return false;
        const std::string name = subject.displayName().toStdString();
        if (textMatches(clause, name, true)) {
            mAttribute = "Name";
            mValue = name;
            return true;
        }
        return false;
    }
    for (const ox::oxVariantMapImpl* table : {subject.instance, subject.component}) {
        if (!table)
            continue;
        const auto entry = table->find(clause.index);
        if (entry == table->end())
            continue;
        mAttribute = clause.index;
        if (matchValue(entry->second, clause, mValue))
            return true;
    }
    return false;
}

bool searchJobWorker::evaluate(const CQLClause& clause, Subject& subject)
{
    if (clause.getType() == CQL_SEARCH_CLAUSE)
        return evaluateSearch(static_cast<const CQLSearchClause&>(clause), subject);
    if (clause.getType() != CQL_SCOPE_CLAUSE)
        return false;
    const auto& scope = static_cast<const CQLScopeClause&>(clause);
    if (!scope.leftClause || !scope.rightClause)
        return false;
    // Both sides always run: what was looked at last is what the row shows.
    const bool left = evaluate(*scope.leftClause, subject);
    const bool right = evaluate(*scope.rightClause, subject);
    switch (scope.booleanOperator) {
    case CQL_BOOL_AND: return left && right;
    case CQL_BOOL_OR: return left || right;
    case CQL_BOOL_NOT: return left && !right;
    default: return left;
    }
}

void searchJobWorker::visit(const searchJobContent& content, std::vector<Range>& stack,
                            searchIntermediateResult& result)
{
    const ox::oxSpatial* node = content.node;
    if (!node || mClauses.empty())
        return;
    const searchJobContext& context = *mJobContext;
    const bool visible = content.visible && node->getCullingMode() != ox::oxSpatial::CULLING_HIDDEN;
    // Metadata type ids are one class to an id across the libraries.
    const auto* metadata =
        static_cast<const RendererMetaData*>(node->findMetadata(RendererMetaData::MetadataTypeId));
    if (metadata && !(metadata->getInstanceId() == oxDMInstanceId::null)) {
        Subject subject;
        subject.id = metadata->getInstanceId();
        subject.record = findInstance(context, subject.id);
        subject.database = context.database;
        if (subject.record) {
            if (!subject.record->details->metadata.empty())
                subject.instance = &subject.record->details->metadata;
            subject.component = componentTable(context, *subject.record);
        }
        // The slots start empty for every instance, so that a row never
        // shows what the evaluation of another instance left.
        mAttribute.clear();
        mValue.clear();
        if (evaluate(*mClauses.front(), subject)) {
            int32_t visibility = visible ? 0 : 1;
            int32_t ghost = metadata->isGhosted() ? 1 : 0;
            if (context.states)
                context.states(subject.id, visibility, ghost);
            // A rejected instance hides its whole subtree from the search.
            if (!context.extend && !inVisibleSpace(context.visibleSpace, visibility, ghost))
                return;
            ++result.count;
            searchRankedEntry ranked;
            const QString& name = subject.displayName();
            // Folded, so that names differing only in case are equal and
            // fall to the instance ids.
            ranked.key = name.toCaseFolded().toStdString();
            // Most matches of a broad request come after the kept ones: they
            // cost one comparison and no entry.
            if (result.entries.size() < kMaxEntries ||
                rankBefore(ranked.key, subject.id, result.entries.back().key, result.entries.back().entry->instance)) {
                ranked.entry = std::make_shared<SearchMatchEntry>();
                ranked.entry->name = name;
                ranked.entry->instance = subject.id;
                ranked.entry->attribute = QString::fromStdString(mAttribute);
                ranked.entry->value = QString::fromStdString(mValue);
                ranked.entry->visibilityState = visibility;
                ranked.entry->ghostState = ghost;
                keepFirst(result.entries, std::move(ranked));
            }
        }
        if (subject.record && !subject.record->unreachable && subject.record->isLeaf(context.instances))
            return;
    }
    if (!node->IsDerived(ox::oxNode::TYPE))
        return;
    const int count = static_cast<const ox::oxNode*>(node)->getNbChildren();
    if (count > 0)
        stack.push_back(Range{searchJobContent{node, visible}, 0, static_cast<std::uint32_t>(count), false});
}

void searchJobWorker::visitChild(const searchJobContent& group, std::uint32_t index, std::vector<Range>& stack,
                                 searchIntermediateResult& result)
{
    // Only groups push ranges.
    const auto* parent = static_cast<const ox::oxNode*>(group.node);
    if (const ox::oxSpatial* child = parent->getChild(static_cast<int>(index)))
        visit(searchJobContent{child, group.visible}, stack, result);
}

} // namespace kyd
