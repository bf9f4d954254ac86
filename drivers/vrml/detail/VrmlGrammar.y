%code top {
#include "drivers/vrml/detail/VrmlGrammarActions.h"
#include "drivers/vrml/detail/VrmlLoader.h"
#include "drivers/vrml/detail/VrmlNesting.h"
#include "drivers/vrml/detail/VrmlScanner.h"
#include "scenegraph/stream/oxBaseStream.h"
}

%code requires {
#include "drivers/vrml/detail/VrmlTokens.h"
namespace ox::vrml {
class VrmlLoader;
class VrmlScanner;
}
}

%code {
// The parser stacks start with 200 entries in place and grow as far as the
// deepest scene a file may hold takes: a level of nodes holds at most eight
// entries (a DEF, its name, the type, the brace, earlier fields, the field,
// the bracket, earlier siblings), and what lies below the innermost group
// takes a few more. The nesting is bounded before the stacks are.
// The token value and location are plain data: the stacks may be moved
// when they grow (without these, a C++ parser keeps its first 200 entries,
// some thirty levels of nodes, and calls more "memory exhausted").
#define VRMLSTYPE_IS_TRIVIAL 1
#define VRMLLTYPE_IS_TRIVIAL 1
#define YYINITDEPTH 200
#define YYMAXDEPTH (8 * ox::oxBaseStream::kMaxNodeNesting + 10000)

namespace {

int vrmllex(ox::vrml::VrmlTokenValue* value, ox::vrml::VrmlTokenLocation* location,
            ox::vrml::VrmlScanner& scanner)
{
    const int token = scanner.next(*value, *location);
    // A scanner failure ends the parse through the grammar's own error path.
    if (token < 0)
        return 257;
    ox::vrml::VrmlLoader& loader = scanner.loader();
    ox::vrml::VrmlNesting* nesting = loader.nesting();
    if (!nesting)
        return token;
    const auto text = [&loader](int kind, const ox::vrml::VrmlTokenValue& read) {
        return std::string_view(kind == ox::vrml::VRML_ID ? loader.getString(read.handle) : "");
    };
    if (!nesting->accept(token, text(token, *value))) {
        // Read on without the grammar, only to tell how deep the file goes.
        ox::vrml::VrmlTokenValue rest{};
        ox::vrml::VrmlTokenLocation where{};
        for (int next; (next = scanner.next(rest, where)) > 0;)
            (void)nesting->accept(next, text(next, rest));
        return 257;
    }
    // The scene's root, added for several top nodes, may be the level too many.
    return token == 0 && nesting->tooDeep() ? 257 : token;
}

void vrmlerror(ox::vrml::VrmlTokenLocation* location, ox::vrml::VrmlLoader& loader,
               ox::vrml::VrmlScanner& scanner, const char* message)
{
    if (const ox::vrml::VrmlNesting* nesting = loader.nesting(); nesting && nesting->tooDeep()) {
        loader.addErrorMessage(ox::vrml::VrmlLoader::NESTING_TOO_DEEP, location->first_line, nesting->refusal());
        return;
    }
    const std::string& failure = scanner.failure();
    loader.addErrorMessage(ox::vrml::VrmlLoader::SYNTAX_ERROR, location->first_line,
                           failure.empty() ? std::string(message) : failure);
}

} // namespace
}

%define api.prefix {vrml}
%define api.pure full
%define api.value.type {ox::vrml::VrmlTokenValue}
%define api.location.type {ox::vrml::VrmlTokenLocation}
%define parse.error simple
%locations
%lex-param {ox::vrml::VrmlScanner& scanner}
%parse-param {ox::vrml::VrmlLoader& loader} {ox::vrml::VrmlScanner& scanner}

%initial-action {
    @$.first_line = @$.first_column = @$.last_line = @$.last_column = 1;
}

%token DEF 258 USE 259 PROTO 260 EXTERNPROTO 261 EVENTIN 262 EVENTOUT 263 FIELD 264 EXPOSEDFIELD 265
%token TRUE_ 266 FALSE_ 267 NULL_ 268 ROUTE 269 TO 270 SCRIPT 271 IS 272
%token MFCOLOR 273 MFFLOAT 274 MFINT32 275 MFNODE 276 MFROTATION 277 MFSTRING 278 MFVEC2F 279 MFVEC3F 280
%token SFBOOL 281 SFCOLOR 282 SFFLOAT 283 SFIMAGE 284 SFINT32 285 SFNODE 286 SFROTATION 287 SFSTRING 288
%token SFTIME 289 SFVEC2F 290 SFVEC3F 291
%token ID 292 STRING 293 NUMBER 294

%start vrmlScene

%%

vrmlScene
    : statements                { ox::vrml::finishScene(loader, $1.handle); $$.handle = 0; }
    | %empty                    { ox::vrml::finishScene(loader, 0); $$.handle = 0; }
    ;

statements
    : statement                 { $$.handle = ox::vrml::newNodeList(loader, $1.handle); }
    | statements statement      { $$.handle = ox::vrml::appendNode(loader, $1.handle, $2.handle); }
    ;

statement
    : nodeStatement             { $$.handle = ox::vrml::keepNode(loader, $1.handle); }
    | protoStatement            { $$.handle = ox::vrml::keepNode(loader, $1.handle); }
    | routeStatement            { $$.handle = ox::vrml::keepNode(loader, $1.handle); }
    ;

nodeStatement
    : node                      { $$ = $1; }
    | DEF nodeNameId node       { $$.handle = ox::vrml::defineNode(loader, $2.handle, $3.handle); }
    | USE nodeNameId            { $$.handle = ox::vrml::useNode(loader, $2.handle, @$); }
    ;

protoStatement
    : proto                     { $$ = $1; }
    | externproto               { $$ = $1; }
    ;

protoStatements
    : protoStatement                    { loader.releaseElement($1.handle); $$.handle = 0; }
    | protoStatements protoStatement    { loader.releaseElement($1.handle); loader.releaseElement($2.handle); $$.handle = 0; }
    ;

proto
    : PROTO nodeTypeId '[' interfaceDeclarations ']' '{' protoBody '}'
        { loader.releaseElement($4.handle); loader.releaseElement($7.handle); loader.releaseString($2.handle); $$.handle = 0; }
    | PROTO nodeTypeId '[' ']' '{' protoBody '}'
        { loader.releaseElement($6.handle); loader.releaseString($2.handle); $$.handle = 0; }
    ;

/* A body may be a single node, and its first node may carry a DEF. */
protoBody
    : protoStatements nodeStatement statements  { loader.releaseElement($1.handle); loader.releaseElement($2.handle); loader.releaseElement($3.handle); $$.handle = 0; }
    | nodeStatement statements                  { loader.releaseElement($1.handle); loader.releaseElement($2.handle); $$.handle = 0; }
    | protoStatements nodeStatement             { loader.releaseElement($1.handle); loader.releaseElement($2.handle); $$.handle = 0; }
    | nodeStatement                             { loader.releaseElement($1.handle); $$.handle = 0; }
    ;

interfaceDeclarations
    : interfaceDeclaration                          { loader.releaseElement($1.handle); $$.handle = 0; }
    | interfaceDeclarations interfaceDeclaration    { loader.releaseElement($1.handle); loader.releaseElement($2.handle); $$.handle = 0; }
    ;

restrictedInterfaceDeclaration
    : EVENTIN fieldType eventInId               { loader.releaseString($3.handle); $$.handle = 0; }
    | EVENTOUT fieldType eventOutId             { loader.releaseString($3.handle); $$.handle = 0; }
    | FIELD fieldType fieldId fieldValue        { loader.releaseString($3.handle); loader.releaseElement($4.handle); $$.handle = 0; }
    ;

interfaceDeclaration
    : restrictedInterfaceDeclaration                { $$ = $1; }
    | EXPOSEDFIELD fieldType fieldId fieldValue     { loader.releaseString($3.handle); loader.releaseElement($4.handle); $$.handle = 0; }
    ;

externproto
    : EXTERNPROTO nodeTypeId '[' externInterfaceDeclarations ']' URLList
        { loader.releaseElement($6.handle); loader.releaseString($2.handle); $$.handle = 0; }
    | EXTERNPROTO nodeTypeId '[' ']' URLList
        { loader.releaseElement($5.handle); loader.releaseString($2.handle); $$.handle = 0; }
    ;

externInterfaceDeclarations
    : externInterfaceDeclaration                                { loader.releaseElement($1.handle); $$.handle = 0; }
    | externInterfaceDeclarations externInterfaceDeclaration    { loader.releaseElement($1.handle); loader.releaseElement($2.handle); $$.handle = 0; }
    ;

externInterfaceDeclaration
    : EVENTIN fieldType eventInId           { loader.releaseString($3.handle); $$.handle = 0; }
    | EVENTOUT fieldType eventOutId         { loader.releaseString($3.handle); $$.handle = 0; }
    | FIELD fieldType fieldId               { loader.releaseString($3.handle); $$.handle = 0; }
    | EXPOSEDFIELD fieldType fieldId        { loader.releaseString($3.handle); $$.handle = 0; }
    ;

routeStatement
    : ROUTE nodeNameId '.' eventOutId TO nodeNameId '.' eventInId
        { loader.releaseString($2.handle); loader.releaseString($4.handle); loader.releaseString($6.handle); loader.releaseString($8.handle); $$.handle = 0; }
    ;

node
    : nodeTypeId '{' nodeBody '}'   { $$.handle = ox::vrml::createNode(loader, $1.handle, $3.handle, @$); }
    | nodeTypeId '{' '}'            { $$.handle = ox::vrml::createNode(loader, $1.handle, ox::vrml::newEmptyBody(loader), @$); }
    | SCRIPT '{' scriptBody '}'     { loader.releaseElement($3.handle); $$.handle = 0; }
    | SCRIPT '{' '}'                { $$.handle = 0; }
    ;

nodeBody
    : nodeBodyElement               { $$.handle = ox::vrml::newNodeBody(loader, $1.handle); }
    | nodeBody nodeBodyElement      { $$.handle = ox::vrml::appendToBody(loader, $1.handle, $2.handle); }
    ;

scriptBody
    : scriptBodyElement             { loader.releaseElement($1.handle); $$.handle = 0; }
    | scriptBody scriptBodyElement  { loader.releaseElement($1.handle); loader.releaseElement($2.handle); $$.handle = 0; }
    ;

scriptBodyElement
    : nodeBodyElement                           { loader.releaseElement($1.handle); $$.handle = 0; }
    | restrictedInterfaceDeclaration            { loader.releaseElement($1.handle); $$.handle = 0; }
    | EVENTIN fieldType eventInId IS eventInId      { loader.releaseString($3.handle); loader.releaseString($5.handle); $$.handle = 0; }
    | EVENTOUT fieldType eventOutId IS eventOutId   { loader.releaseString($3.handle); loader.releaseString($5.handle); $$.handle = 0; }
    | FIELD fieldType fieldId IS fieldId            { loader.releaseString($3.handle); loader.releaseString($5.handle); $$.handle = 0; }
    ;

nodeBodyElement
    : fieldId fieldValue            { $$.handle = ox::vrml::nameValue(loader, $1.handle, $2.handle); }
    | fieldId IS fieldId            { loader.releaseString($1.handle); loader.releaseString($3.handle); $$.handle = 0; }
    | routeStatement                { loader.releaseElement($1.handle); $$.handle = 0; }
    | protoStatement                { loader.releaseElement($1.handle); $$.handle = 0; }
    ;

nodeTypeId : ID { $$ = $1; } ;
eventInId : ID { $$ = $1; } ;
eventOutId : ID { $$ = $1; } ;
nodeNameId : ID { $$ = $1; } ;
fieldId : ID { $$ = $1; } ;

fieldValue
    : boolValue                     { $$.handle = ox::vrml::newBool(loader, $1.handle != 0); }
    | numbers                       { $$ = $1; }
    | numberArray                   { $$ = $1; }
    | nodeValue                     { $$ = $1; }
    | URLList                       { $$ = $1; }
    | '[' ']'                       { $$.handle = 0; }
    ;

URLList
    : STRING                        { $$.handle = ox::vrml::newStrings(loader, $1.handle); }
    | '[' strings ']'               { $$ = $2; }
    ;

strings
    : STRING                        { $$.handle = ox::vrml::newStrings(loader, $1.handle); }
    | strings STRING                { $$.handle = ox::vrml::appendString(loader, $1.handle, $2.handle); }
    ;

nodeValue
    : nodeStatement                 { $$.handle = ox::vrml::newNodeList(loader, $1.handle); }
    | '[' nodeStatements ']'        { $$ = $2; }
    | NULL_                         { $$.handle = 0; }
    ;

nodeStatements
    : nodeStatement                 { $$.handle = ox::vrml::newNodeList(loader, $1.handle); }
    | nodeStatements nodeStatement  { $$.handle = ox::vrml::appendNode(loader, $1.handle, $2.handle); }
    ;

numberArray
    : '[' numbers ']'               { $$ = $2; }
    ;

numbers
    : NUMBER                        { $$.handle = ox::vrml::newNumbers(loader, $1); }
    | numbers NUMBER                { $$.handle = ox::vrml::appendNumber(loader, $1.handle, $2); }
    ;

boolValue
    : TRUE_                         { $$.handle = 1; }
    | FALSE_                        { $$.handle = 0; }
    ;

fieldType
    : MFCOLOR | MFFLOAT | MFINT32 | MFNODE | MFROTATION | MFSTRING | MFVEC2F | MFVEC3F
    | SFBOOL | SFCOLOR | SFFLOAT | SFIMAGE | SFINT32 | SFNODE | SFROTATION | SFSTRING | SFTIME | SFVEC2F | SFVEC3F
    ;

%%

namespace ox::vrml {

int parseVrml(VrmlLoader& loader, VrmlScanner& scanner)
{
    return vrmlparse(loader, scanner);
}

} // namespace ox::vrml
