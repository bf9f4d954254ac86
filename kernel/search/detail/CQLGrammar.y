%code top {
#include "kernel/search/CQLParser.h"
}

%code requires {
namespace kyd {
class CQLParser;
}
}

%code provides {
int cqllex(CQLSTYPE* value, void* scanner);
}

%code {
// The state stack starts with 200 entries and grows to 10000 at most; a
// deeper query fails as a parse error.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

namespace {

void cqlerror(kyd::CQLParser& parser, void*, const char* message)
{
    parser.addError(message);
}

} // namespace
}

%define api.prefix {cql}
%define api.pure full
%define parse.error simple
%lex-param {void* scanner}
%parse-param {kyd::CQLParser& parser} {void* scanner}

%union {
    int id;
    const char* text;
}

%token <text> CQL_WORD 258 CQL_STRING 259
%token CQL_AND 260 CQL_OR 261 CQL_NOT 262
%token CQL_GE 263 CQL_GT 264 CQL_LE 265 CQL_NE 266 CQL_LT 267 CQL_EQEQ 268 CQL_EQ 269

%type <id> scopedClause searchClause comparitor searchTerm index comparitorSymbol boolean
%type <text> term namedComparitor identifier

%start scopedClause

%%

scopedClause
    : scopedClause boolean searchClause { $$ = parser.registerScopeWithBool($1, $2, $3); }
    | searchClause                      { $$ = parser.registerScope($1); }
    ;

searchClause
    : '(' scopedClause ')'              { $$ = $2; }
    | index comparitor searchTerm       { $$ = parser.registerIndexedSearch($1, $2, $3); }
    | searchTerm                        { $$ = parser.registerTermedSearch($1); }
    ;

comparitor
    : comparitorSymbol                  { $$ = parser.registerComparitorSymbol($1); }
    | namedComparitor                   { $$ = parser.registerComparitor($1); }
    ;

searchTerm
    : term                              { $$ = parser.registerSearchTerm($1); }
    ;

index
    : term                              { $$ = parser.registerIndex($1); }
    ;

term
    : identifier                        { $$ = $1; }
    | CQL_AND                           { $$ = parser.registerString("and"); }
    | CQL_OR                            { $$ = parser.registerString("or"); }
    | CQL_NOT                           { $$ = parser.registerString("not"); }
    ;

namedComparitor
    : identifier                        { $$ = $1; }
    ;

identifier
    : CQL_WORD                          { $$ = $1; }
    | CQL_STRING                        { $$ = $1; }
    ;

comparitorSymbol
    : CQL_EQ                            { $$ = CQL_EQ; }
    | CQL_GT                            { $$ = CQL_GT; }
    | CQL_LT                            { $$ = CQL_LT; }
    | CQL_GE                            { $$ = CQL_GE; }
    | CQL_LE                            { $$ = CQL_LE; }
    | CQL_NE                            { $$ = CQL_NE; }
    | CQL_EQEQ                          { $$ = CQL_EQEQ; }
    ;

boolean
    : CQL_AND                           { $$ = CQL_AND; }
    | CQL_OR                            { $$ = CQL_OR; }
    | CQL_NOT                           { $$ = CQL_NOT; }
    ;

%%
