/*
 * Erases map entries whose full path matches an expression, walking maps and lists by mutual
 * recursion and adding up the erased entries.
 */
#include "system/oxVariantUtils.h"

namespace ox::oxVariantUtils {

std::size_t ErasePathRegExImplRecurse(oxVariant::oxVariantMapImpl& map, oxRegExp& expression,
                                      const std::string& parentPath)
{
    std::size_t removed = 0;
    std::string path;
    for (auto it = map.begin(); it != map.end();) {
        path = parentPath;
        path += it->first;
        // A match takes everything below it along but counts as one. Since erase returns the next
        // iterator, the loop must not advance again.
        if (expression.matchWhole(path)) {
            it = map.erase(it);
            ++removed;
            continue;
        }
        oxVariant& value = it->second;
        if (value.getType() == oxVariant::MAP)
            removed += ErasePathRegExImplRecurse(value.editMap(), expression, path + '/');
        else if (value.getType() == oxVariant::LIST)
            removed += ErasePathRegExImplRecurse(value.editList(), expression, path + '/');
        ++it;
    }
    return removed;
}

// List elements add no path piece and are not erased themselves: in {a: [{b: 1}]}, b is tested as
// "a/b". The '/' is already at the end of parentPath.
std::size_t ErasePathRegExImplRecurse(oxVariant::oxVariantListImpl& list, oxRegExp& expression,
                                      const std::string& parentPath)
{
    std::size_t removed = 0;
    for (oxVariant& element : list) {
        if (element.getType() == oxVariant::MAP)
            removed += ErasePathRegExImplRecurse(element.editMap(), expression, parentPath);
        else if (element.getType() == oxVariant::LIST)
            removed += ErasePathRegExImplRecurse(element.editList(), expression, parentPath);
    }
    return removed;
}

} // namespace ox::oxVariantUtils
