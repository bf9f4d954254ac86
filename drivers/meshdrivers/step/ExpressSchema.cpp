/*
 * Reads the ENTITY blocks of an EXPRESS schema and answers which attributes an instance of one or
 * more entities has to carry. loadSchema reads the file and passes its text to parseSchema, which
 * strips comments, cuts out the blocks with regular expressions and fills entities. The
 * getAttributeList that takes a list of names then works on that table: it collects attributes
 * through the supertypes and sets flags on its own copies, so queries leave the table unchanged. A
 * schema has to be loaded before a query can succeed, and lookups use the names exactly as the
 * schema spells them.
 */
#include "drivers/meshdrivers/step/ExpressSchema.h"

#include "system/oxLog.h"
#include "system/oxRegExp.h"
#include "system/oxStringUtils.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace ox::express {

namespace {

// Three million backtracking points a match: the lazy bodies of a large
// schema stay far below it.
constexpr int kMatchLimit = 30;

void logRecord(oxLogType type, const std::string& text)
{
    oxLogObject(type, nullptr, oxLog::msInstance, nullptr) << text;
}

std::string trimmed(const std::string& text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == separator)
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

std::string withoutComments(const std::string& text)
{
    // The match must be lazy: a greedy one would run from the first opening mark to the last
    // closing one and swallow the entities between them.
    oxRegExp comment("\\(\\*[\\s\\S]*\\*\\)", oxRegExp::CaseSensitive, kMatchLimit, true);
    std::string out;
    out.reserve(text.size());
    std::vector<std::string> groups;
    size_t from = 0;
    for (;;) {
        const size_t at = comment.searchIn(text, from, &groups);
        if (at == oxRegExp::kNotFound || groups.empty() || groups[0].empty())
            break;
        out.append(text, from, at - from);
        // In "x(* note *) : REAL;" the match is at 1 and 10 characters long, so "x" is kept and
        // the search goes on from 11, leaving "x : REAL;".
        from = at + groups[0].size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

// The attributes of one ENTITY body, up to its WHERE, UNIQUE or INVERSE part.
bool parseAttributes(const std::string& entity, std::string body, std::vector<Attribute>& out)
{
    oxRegExp declaration("([^:]+):([^;]+);", oxRegExp::CaseSensitive, kMatchLimit, true);
    bool derived = false;
    std::vector<std::string> groups;
    for (;;) {
        body = trimmed(body);
        if (body.empty() || startsWith(body, "WHERE") || startsWith(body, "UNIQUE") || startsWith(body, "INVERSE"))
            return true;
        if (startsWith(body, "DERIVE")) {
            body.erase(0, 6);
            derived = true;
            continue;
        }
        // A match further in would mean that unread text stands before the declaration, so only
        // one at 0 counts. For "a : OPTIONAL b;" the three groups are the whole text, "a " and "
        // OPTIONAL b", which is why the name is trimmed below.
        if (declaration.searchIn(body, 0, &groups) != 0 || groups.size() != 3) {
            logRecord(oxLogType::CRITICAL, "Fail to parse entity " + entity);
            return false;
        }
        body.erase(0, groups[0].size());
        const std::string nameText = trimmed(groups[1]);
        Attribute attribute;
        attribute.entity = entity;
        attribute.isOptional = groups[2].find("OPTIONAL") != std::string::npos;
        attribute.isDerived = derived;
        // In "SELF\shape.name" the five leading characters go, and "shape.name" splits into the
        // supertype shape and the attribute name. Anything but exactly two pieces fails the whole
        // entity.
        if (startsWith(nameText, "SELF\\")) {
            const std::string path = nameText.substr(5);
            const std::vector<std::string> pieces = split(path, '.');
            if (pieces.size() != 2) {
                logRecord(oxLogType::CRITICAL, "Fail to analyze derived attribute " + path + " of entity " + entity);
                return false;
            }
            attribute.redeclaredFrom = trimmed(pieces[0]);
            attribute.name = trimmed(pieces[1]);
            attribute.isRedeclaration = true;
            out.push_back(attribute);
        } else if (!derived) {
            // A derived attribute that redeclares nothing never gets here and is not listed, since
            // its value is computed and is no part of a written instance.
            attribute.name = nameText;
            out.push_back(attribute);
        }
    }
}

} // namespace

bool ExpressSchema::loadSchema(const std::string& path)
{
    entities.clear();
    // The system's encoding is UTF-8: the path opens as it is.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        logRecord(oxLogType::WARNING, "Fail to open " + path);
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    std::string text(size > 0 ? size_t(size) : 0u, '\0');
    // tellg gives -1 on failure, and testing the size first keeps read from running then. An empty
    // file passes and parses into a schema with no entities.
    if (size < 0 || !file.read(text.data(), std::streamsize(text.size()))) {
        logRecord(oxLogType::WARNING, "Fail to read " + path);
        return false;
    }
    return parseSchema(std::move(text));
}

bool ExpressSchema::parseSchema(std::string text)
{
    entities.clear();
    text = withoutComments(text);
    // The groups are the whole block, the name, the header after it and the body, hence the four
    // checked below. "END_ENTITY;" cannot start a match of its own, because the pattern wants a
    // blank and a name after the word.
    oxRegExp block("ENTITY\\s+(\\w+)(?:(?:\\s+([^;]*))|(?:\\s*));([\\s\\S]*)END_ENTITY;", oxRegExp::CaseSensitive,
                   kMatchLimit, true);
    oxRegExp subtype("SUBTYPE\\s+OF\\s+\\(([^\\)]+)\\)", oxRegExp::CaseSensitive, kMatchLimit, true);
    std::vector<std::string> groups;
    std::vector<std::string> subtypeGroups;
    size_t from = 0;
    for (;;) {
        const size_t at = block.searchIn(text, from, &groups);
        if (at == oxRegExp::kNotFound)
            return true;
        if (groups.size() != 4) {
            logRecord(oxLogType::WARNING, "Error while parsing express schema at index " + std::to_string(at));
            return false;
        }
        EntityTemplate entity;
        entity.name = groups[1];
        if (subtype.searchIn(groups[0], 0, &subtypeGroups) != oxRegExp::kNotFound && subtypeGroups.size() == 2)
            for (const std::string& piece : split(subtypeGroups[1], ',')) {
                const std::string name = trimmed(piece);
                if (!name.empty())
                    entity.supertypes.push_back(name);
            }
        if (!parseAttributes(entity.name, groups[3], entity.attributes))
            return false;
        if (entities.count(entity.name)) {
            logRecord(oxLogType::CRITICAL, "Duplicated ENTITY " + entity.name);
            return false;
        }
        entities.emplace(entity.name, std::move(entity));
        from = at + 1;
    }
}

bool ExpressSchema::getAttributeList(const std::string& name, std::set<std::string>* visited,
                                     std::vector<Attribute>* attributes, bool ownOnly, size_t depth) const
{
    const auto it = entities.find(name);
    // A chain of supertypes without a repeat has at most entities.size() members, so a greater
    // depth proves a cycle. With two entities naming each other, the call at depth 3 is refused
    // and the recursion ends in false.
    if (it == entities.end() || depth > entities.size())
        return false;
    // Supertypes go first, so inherited attributes come before the entity's own: for c under b
    // under a the order is a, b, c.
    if (!ownOnly)
        for (const std::string& supertype : it->second.supertypes)
            if (!getAttributeList(supertype, visited, attributes, false, depth + 1))
                return false;
    if (visited)
        visited->insert(it->second.name);
    if (attributes)
        attributes->insert(attributes->end(), it->second.attributes.begin(), it->second.attributes.end());
    return true;
}

bool ExpressSchema::getAttributeList(const std::vector<std::string>& names, AttributeLists& out) const
{
    out.clear();
    if (names.empty())
        return false;
    const bool complex = names.size() > 1;
    if (!complex) {
        std::vector<Attribute> attributes;
        if (!getAttributeList(names.front(), nullptr, &attributes, false))
            return false;
        out.emplace(upper(names.front()), std::move(attributes));
    } else {
        // Entities that share a supertype meet in this set, so the common one gives a single
        // entry. With b and c both under a, the names b and c give the three entries A, B and C,
        // each with only its own attributes.
        std::set<std::string> visited;
        for (const std::string& name : names) {
            const auto it = entities.find(name);
            if (it == entities.end())
                return false;
            for (const std::string& supertype : it->second.supertypes)
                if (!getAttributeList(supertype, &visited, nullptr, false))
                    return false;
            visited.insert(name);
        }
        for (const std::string& name : visited) {
            std::vector<Attribute> own;
            if (!getAttributeList(name, nullptr, &own, true))
                return false;
            out[upper(name)] = std::move(own);
        }
    }

    for (auto& [entryName, attributes] : out) {
        for (Attribute& redeclaring : attributes) {
            if (!redeclaring.isRedeclaration)
                continue;
            std::vector<Attribute>* inherited = &attributes;
            if (complex) {
                const auto entry = out.find(upper(redeclaring.redeclaredFrom));
                inherited = entry == out.end() ? nullptr : &entry->second;
            }
            Attribute* original = nullptr;
            if (inherited)
                for (Attribute& candidate : *inherited)
                    if (candidate.name == redeclaring.name && candidate.entity == redeclaring.redeclaredFrom) {
                        original = &candidate;
                        break;
                    }
            if (!original) {
                logRecord(oxLogType::CRITICAL, "Fail to find original attribute '" + redeclaring.name +
                                                   "' declared in supertype '" + redeclaring.redeclaredFrom +
                                                   "' and redeclared in '" + redeclaring.entity + "'");
                return false;
            }
            if (!complex) {
                original->isSkipped = true;
            } else if (redeclaring.isDerived) {
                // If b derives x of its supertype a, the entry of A keeps the place of x with "*",
                // and the entry of B leaves x out.
                original->writeAsDerived = true;
                redeclaring.isSkipped = true;
            }
        }
    }
    return true;
}

} // namespace ox::express
