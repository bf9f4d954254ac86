#include "kernel/search/CQLSearchClause.h"

#include "system/oxRegExp.h"

namespace kyd {

namespace {

// Backtracking points one match may start, in hundreds of thousands: enough
// for any sensible pattern over a metadata text, and a runaway pattern gives
// up within milliseconds instead of holding a search job.
constexpr int kMatchLimit = 30;

} // namespace

CQLSearchClause::CQLSearchClause() : CQLClause(CQL_SEARCH_CLAUSE)
{}

CQLSearchClause::CQLSearchClause(const CQLSearchClause& other)
    : CQLClause(other),
      termOnly(other.termOnly),
      term(other.term),
      index(other.index),
      comparison(other.comparison),
      regExp(other.regExp ? std::make_unique<ox::oxRegExp>(*other.regExp) : nullptr)
{}

CQLSearchClause::~CQLSearchClause() = default;

bool CQLSearchClause::compile(const std::string& pattern)
{
    regExp = std::make_unique<ox::oxRegExp>(pattern, ox::oxRegExp::CaseSensitive, kMatchLimit, false);
    return regExp->isValid();
}

bool CQLSearchClause::match(const std::string& text) const
{
    return regExp && regExp->indexIn(text, 0) != ox::oxRegExp::kNotFound;
}

bool CQLSearchClause::isValid() const
{
    return regExp && regExp->isValid();
}

} // namespace kyd
