#pragma once

// The search's rules written out plainly, as one sequential walk, for the few
// request forms the random cases and the benchmark use: a lone word or
// pattern, an index with a number, a string index with a pattern, and the
// three booleans. The parallel search must list what this walk lists.

#include "kernel/database/oxDMInstanceId.h"

#include "system/oxRegExp.h"
#include "system/oxStringUtils.h"
#include "system/oxVariant.h"

#include <QtCore/QString>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kyd::test {

// What a scene node carries: its own attributes and its component's (not
// owned, shared by every instance of the component).
struct SearchReferenceNode {
    oxDMInstanceId id;
    std::string name;
    ox::oxVariantMapImpl own;
    const ox::oxVariantMapImpl* shared = nullptr;
    bool hidden = false;
    bool ghosted = false;
    std::vector<size_t> children;
};

class SearchReference {
public:
    SearchReference(const std::vector<SearchReferenceNode>& nodes, const std::vector<size_t>& roots)
        : mNodes(nodes), mRoots(roots)
    {}

    struct Term {
        bool lone = true;
        std::string index;
        std::string op;
        std::string text;
    };
    struct Query {
        Term left;
        std::string join; // empty: left alone
        Term right;
    };
    // Folded names and ids of the first 100 matches, and the count of all.
    using Listing = std::pair<std::vector<std::pair<std::string, uint32_t>>, int>;

    static std::string request(const Term& term)
    {
        if (term.lone)
            return term.text;
        const bool plain = std::all_of(term.text.begin(), term.text.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
        });
        return ":" + term.index + " " + term.op + " " + (plain ? term.text : "\"" + term.text + "\"");
    }
    static std::string request(const Query& query)
    {
        std::string out = request(query.left);
        if (!query.join.empty())
            out += " " + query.join + " " + request(query.right);
        return out;
    }

    Listing run(const Query& query, int space, bool extend)
    {
        mPatterns.clear();
        std::vector<std::pair<std::string, uint32_t>> all;
        // Iterative, so that a deep or wide model needs no deep stack.
        std::vector<std::pair<size_t, bool>> stack;
        for (size_t i = mRoots.size(); i-- > 0;)
            stack.emplace_back(mRoots[i], true);
        while (!stack.empty()) {
            const auto [index, shownAbove] = stack.back();
            stack.pop_back();
            const SearchReferenceNode& node = mNodes[index];
            const bool shown = shownAbove && !node.hidden;
            if (matches(query, node)) {
                const int v = shown ? 0 : 1;
                const int g = node.ghosted ? 1 : 0;
                const bool inSpace = space == 0 ? v == 0 : space == 1 ? v == 1 : space == 2 ? g == 1 : true;
                if (!extend && !inSpace)
                    continue;
                // Names are compared without regard to case: folded first.
                all.emplace_back(QString::fromStdString(node.name).toCaseFolded().toStdString(), node.id.id);
            }
            for (size_t i = node.children.size(); i-- > 0;)
                stack.emplace_back(node.children[i], shown);
        }
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
            if (ox::oxStringUtils::UTF8NaturalSortFunctionCaseInsensitive(a.first, b.first))
                return true;
            if (ox::oxStringUtils::UTF8NaturalSortFunctionCaseInsensitive(b.first, a.first))
                return false;
            return a.second < b.second;
        });
        const int count = int(all.size());
        if (all.size() > 100)
            all.resize(100);
        return {all, count};
    }

private:
    bool found(const std::string& pattern, const std::string& text)
    {
        auto& expression = mPatterns[pattern];
        if (!expression)
            expression = std::make_unique<ox::oxRegExp>(pattern, ox::oxRegExp::CaseSensitive, 30, false);
        return expression->indexIn(text) != ox::oxRegExp::kNotFound;
    }
    bool valueMatches(const Term& term, const ox::oxVariant& value)
    {
        switch (value.getType()) {
        case ox::oxVariant::REAL: {
            if (term.lone)
                return false; // the lone terms are words
            const double limit = std::stod(term.text);
            return term.op == ">" ? value.toReal() > limit : value.toReal() <= limit;
        }
        case ox::oxVariant::INTEGER: return !term.lone && term.op == "=" && value.toInteger() == std::stoll(term.text);
        case ox::oxVariant::STRING: {
            const bool in = found(term.text, value.getString());
            return term.op == "<>" ? !in : in;
        }
        default: return false;
        }
    }
    bool termMatches(const Term& term, const SearchReferenceNode& node)
    {
        const ox::oxVariantMapImpl* tables[] = {&node.own, node.shared};
        if (term.lone) {
            for (const ox::oxVariantMapImpl* table : tables)
                if (table)
                    for (const auto& [name, value] : *table)
                        if (valueMatches(term, value))
                            return true;
            return found(term.text, node.name);
        }
        for (const ox::oxVariantMapImpl* table : tables) {
            if (!table)
                continue;
            const auto at = table->find(term.index);
            if (at != table->end() && valueMatches(term, at->second))
                return true;
        }
        return false;
    }
    bool matches(const Query& query, const SearchReferenceNode& node)
    {
        const bool left = termMatches(query.left, node);
        if (query.join.empty())
            return left;
        const bool right = termMatches(query.right, node);
        if (query.join == "and")
            return left && right;
        if (query.join == "or")
            return left || right;
        return left && !right;
    }

    const std::vector<SearchReferenceNode>& mNodes;
    const std::vector<size_t>& mRoots;
    std::map<std::string, std::unique_ptr<ox::oxRegExp>> mPatterns;
};

} // namespace kyd::test
