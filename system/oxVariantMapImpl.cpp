/*
 * Stores, finds and merges variants by key, and reaches nested maps through paths split at a
 * separator character. Merging centres on multiInsertAndDestroy: multiInsert, mergeWith and the
 * flatten helpers hand it a private copy, because it may move from the value it receives. Path
 * lookup steps through maps only, while flattening and erasing by expression also look inside
 * lists. Merging or flattening a map into itself works from a copy of that map.
 */
#include "system/oxVariant.h"
#include "system/oxVariantUtils.h"

#include <algorithm>

namespace ox {

namespace {

// End of the path piece starting at piece: the next separator or the final NUL.
const char* pieceEnd(const char* piece, char separator)
{
    while (*piece != '\0' && *piece != separator)
        ++piece;
    return piece;
}

// The copy may be moved from while the source map stays intact. Passing false lets repeated
// strings gather in a STRINGLIST.
void gatherCopy(oxVariant::oxVariantMapImpl& target, const std::string& key, const oxVariant& value)
{
    oxVariant copy(value);
    target.multiInsertAndDestroy(key, copy, false);
}

// Declared early because flattenMap and flattenList call each other.
void flattenList(const oxVariant::oxVariantListImpl& list, oxVariant::oxVariantMapImpl& target,
                 const std::string& listPrefix, char separator);

// With separator '/', {a: {b: 1}, c: [2, 3]} gives "a/b" = 1 and "c/" = [2, 3]. The key of a list
// keeps its trailing separator, and the second element turns the stored 2 into a LIST. Empty maps
// and lists add no entry.
void flattenMap(const oxVariant::oxVariantMapImpl& map, oxVariant::oxVariantMapImpl& target, const std::string& prefix,
                char separator)
{
    for (const auto& [key, value] : map) {
        if (value.getType() == oxVariant::MAP)
            flattenMap(value.getMap(), target, prefix + key + separator, separator);
        else if (value.getType() == oxVariant::LIST)
            flattenList(value.getList(), target, prefix + key + separator, separator);
        else
            gatherCopy(target, prefix + key, value);
    }
}

// List positions never appear in keys: every plain element gathers under the list's own prefix.
void flattenList(const oxVariant::oxVariantListImpl& list, oxVariant::oxVariantMapImpl& target,
                 const std::string& listPrefix, char separator)
{
    // A nested list shares the prefix, so [[1], 2] gathers like [1, 2]. A map inside the list adds
    // its keys right after the prefix: under "c/", [{d: 1}] gives "c/d".
    for (const oxVariant& element : list) {
        if (element.getType() == oxVariant::MAP)
            flattenMap(element.getMap(), target, listPrefix, separator);
        else if (element.getType() == oxVariant::LIST)
            flattenList(element.getList(), target, listPrefix, separator);
        else
            gatherCopy(target, listPrefix, element);
    }
}

} // namespace

oxVariant::oxVariantMapImpl& oxVariant::oxVariantMapImpl::operator=(const oxVariantMapImpl& other)
{
    if (this != &other) {
        // If copying throws, this map is unchanged. The source may also be nested inside this map,
        // because the old entries are released only at the end of the block.
        Container copy(other.mEntries);
        mEntries.swap(copy);
    }
    return *this;
}

oxVariant::oxVariantMapImpl& oxVariant::oxVariantMapImpl::operator=(oxVariantMapImpl&& other) noexcept
{
    if (this != &other) {
        // The source may be nested inside this map: take it over before letting go.
        Container taken(std::move(other.mEntries));
        other.mEntries.clear();
        mEntries.swap(taken);
    }
    return *this;
}

oxVariant oxVariant::oxVariantMapImpl::getValue(std::string_view key, const oxVariant& defaultValue) const
{
    const auto it = mEntries.find(key);
    return it != mEntries.end() ? it->second : defaultValue;
}

// The default is stored only when the key is absent; an existing entry is returned unchanged,
// whatever its type.
oxVariant& oxVariant::oxVariantMapImpl::editValue(const std::string& key, const oxVariant& defaultValue)
{
    return mEntries.try_emplace(key, defaultValue).first->second;
}

bool oxVariant::oxVariantMapImpl::remove(std::string_view key)
{
    const auto it = mEntries.find(key);
    if (it == mEntries.end())
        return false;
    mEntries.erase(it);
    return true;
}

bool oxVariant::oxVariantMapImpl::operator==(const oxVariantMapImpl& other) const
{
    // The size test must come first: this form of std::equal reads as many entries from other as
    // this map has.
    if (mEntries.size() != other.mEntries.size())
        return false;
    return std::equal(
        mEntries.begin(), mEntries.end(), other.mEntries.begin(),
        [](const value_type& a, const value_type& b) { return a.first == b.first && a.second == b.second; });
}

bool oxVariant::oxVariantMapImpl::operator<(const oxVariantMapImpl& other) const
{
    // Keys decide before values: {a: 5} sorts before {b: 1}, and {a: 1} before {a: 2}. If one map
    // runs out first, it is the smaller.
    return std::lexicographical_compare(mEntries.begin(), mEntries.end(), other.mEntries.begin(), other.mEntries.end(),
                                        [](const value_type& a, const value_type& b) {
                                            if (a.first != b.first)
                                                return a.first < b.first;
                                            return a.second < b.second;
                                        });
}

std::string oxVariant::oxVariantMapImpl::toString() const
{
    std::string text;
    for (const auto& [key, value] : mEntries) {
        // An entry adds at least "(=)", so empty text means this is the first one. The result
        // looks like "(a=1),(b=2)".
        if (!text.empty())
            text += ',';
        text += '(';
        text += key;
        text += '=';
        text += value.toString();
        text += ')';
    }
    return text;
}

// For "a/b", finds a, requires it to be a MAP, then finds b in it. Empty pieces are looked up as
// well: "a/" asks for the key "" inside a. A key that contains the separator cannot be reached. A
// null path, a missing piece or a non-map along the way gives nullptr; otherwise the result points
// into the map itself.
const oxVariant* oxVariant::oxVariantMapImpl::findPath(const char* path, char separator) const
{
    if (!path)
        return nullptr;
    const oxVariantMapImpl* current = this;
    for (const char* piece = path;;) {
        const char* end = pieceEnd(piece, separator);
        const auto it = current->mEntries.find(std::string_view(piece, static_cast<std::size_t>(end - piece)));
        if (it == current->mEntries.end())
            return nullptr;
        if (*end == '\0')
            return &it->second;
        if (it->second.getType() != MAP)
            return nullptr;
        current = &it->second.getMap();
        piece = end + 1;
    }
}

oxVariant* oxVariant::oxVariantMapImpl::findPath(const char* path, char separator)
{
    // Both overloads share one search; const can be dropped again because the call came through a
    // non-const map.
    return const_cast<oxVariant*>(static_cast<const oxVariantMapImpl*>(this)->findPath(path, separator));
}

oxVariant oxVariant::oxVariantMapImpl::getValuePath(const char* path, const oxVariant& defaultValue,
                                                    char separator) const
{
    const oxVariant* value = findPath(path, separator);
    return value ? *value : defaultValue;
}

// Creates what is missing on the way: "a/b" on an empty map adds a as a MAP and b with the
// default. If the last piece already exists, its value is returned as it is and the default is
// ignored.
oxVariant& oxVariant::oxVariantMapImpl::editValuePath(const char* path, oxVariant defaultValue, char separator)
{
    // A reference must be returned even for a null path, so a fixed entry serves for it;
    // defaultValue plays no part here.
    if (!path)
        return mEntries.try_emplace("avoidcrashkey").first->second;
    oxVariantMapImpl* current = this;
    for (const char* piece = path;;) {
        const char* end = pieceEnd(piece, separator);
        const std::string_view key(piece, static_cast<std::size_t>(end - piece));
        auto it = current->mEntries.find(key);
        const bool inserted = it == current->mEntries.end();
        if (inserted)
            it = current->mEntries.emplace(std::string(key), oxVariant()).first;
        oxVariant& value = it->second;
        if (*end == '\0') {
            if (inserted)
                value = std::move(defaultValue);
            return value;
        }
        // A value of another type in the middle of the path is turned into a map, whereas findPath
        // gives up there.
        if (value.getType() != MAP)
            value.setType(MAP);
        current = &value.editMap();
        piece = end + 1;
    }
}

void oxVariant::oxVariantMapImpl::multiInsert(const std::string& key, const oxVariant& value, bool forceList)
{
    oxVariant copy(value);
    multiInsertAndDestroy(key, copy, forceList);
}

// A new key stores the value as it is, even with forceList; a list begins with the second value.
// Inserting 1, 2 and 3 leaves 1, then [1, 2], then [1, 2, 3]. Without forceList, two maps merge
// and strings collect in a STRINGLIST. Callers must not rely on the content of value afterwards.
void oxVariant::oxVariantMapImpl::multiInsertAndDestroy(const std::string& key, oxVariant& value, bool forceList)
{
    auto it = mEntries.find(key);
    if (it == mEntries.end()) {
        mEntries.emplace(key, std::move(value));
        return;
    }
    oxVariant& existing = it->second;
    // The value becomes one element, even when it is a list itself.
    if (existing.getType() == LIST) {
        existing.editList().push_back(value);
        return;
    }
    if (!forceList) {
        if (existing.getType() == MAP && value.getType() == MAP) {
            oxVariantMapImpl& into = existing.editMap();
            // Children follow the same rules in turn: merging {a: 1} with {a: 2} gives {a: [1,
            // 2]}.
            for (auto& [childKey, childValue] : value.editMap())
                into.multiInsertAndDestroy(childKey, childValue, false);
            return;
        }
        if (existing.getType() == STRING && value.getType() == STRING) {
            std::vector<std::string> strings;
            strings.reserve(2);
            // Both strings must be taken out before setType turns the entry into a STRINGLIST.
            strings.push_back(std::move(existing.editString()));
            strings.push_back(std::move(value.editString()));
            value.editString().clear();
            existing.setType(STRINGLIST).editStringList().swap(strings);
            return;
        }
        if (existing.getType() == STRINGLIST && value.getType() == STRING) {
            existing.editStringList().push_back(value.getString());
            return;
        }
    }
    // Reached with forceList, or by types that do not combine, such as INTEGER with STRING. The
    // list is built apart from the entry because the old value has to move into it before being
    // overwritten.
    oxVariant pair(LIST);
    oxVariantListImpl& list = pair.editList();
    list.reserve(2);
    list.push_back(std::move(existing));
    list.push_back(std::move(value));
    existing = std::move(pair);
}

void oxVariant::oxVariantMapImpl::mergeWith(const oxVariantMapImpl& other, bool forceList)
{
    // Without the copy, the loop would change the very values it is reading. Merging {a: 1} with
    // itself gives {a: [1, 1]}.
    if (&other == this) {
        const oxVariantMapImpl copy(other);
        mergeWith(copy, forceList);
        return;
    }
    for (const auto& [key, value] : other.mEntries) {
        oxVariant copy(value);
        multiInsertAndDestroy(key, copy, forceList);
    }
}

void oxVariant::oxVariantMapImpl::toFlattenMap(oxVariantMapImpl& target, char separator) const
{
    // Inserting into the map being walked would feed new keys into the walk. The target is never
    // cleared, so values gather with entries already there.
    if (&target == this) {
        const oxVariantMapImpl copy(*this);
        copy.toFlattenMap(target, separator);
        return;
    }
    flattenMap(*this, target, std::string(), separator);
}

std::size_t oxVariant::oxVariantMapImpl::erasePathRegEx(const std::string& pattern, bool ignoreCase)
{
    oxRegExp expression(pattern, ignoreCase);
    // An invalid pattern erases nothing. The walk starts from an empty parent path, so top-level
    // keys carry no leading '/'.
    if (!expression.isValid())
        return 0;
    return oxVariantUtils::ErasePathRegExImplRecurse(*this, expression, std::string());
}

} // namespace ox
