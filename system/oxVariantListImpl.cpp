/*
 * Gives the list its assignments, ordering and text form; both assignments secure the new elements
 * in a local container first, so the source may be nested inside this list.
 */
#include "system/oxVariant.h"

#include <algorithm>

namespace ox {

oxVariant::oxVariantListImpl& oxVariant::oxVariantListImpl::operator=(const oxVariantListImpl& other)
{
    if (this != &other) {
        Container copy(other.mElements);
        mElements.swap(copy);
    }
    return *this;
}

oxVariant::oxVariantListImpl& oxVariant::oxVariantListImpl::operator=(oxVariantListImpl&& other) noexcept
{
    if (this != &other) {
        Container taken(std::move(other.mElements));
        // A moved-from container may still hold something, so the source is emptied explicitly.
        other.mElements.clear();
        mElements.swap(taken);
    }
    return *this;
}

bool oxVariant::oxVariantListImpl::operator<(const oxVariantListImpl& other) const
{
    return std::lexicographical_compare(mElements.begin(), mElements.end(), other.mElements.begin(),
                                        other.mElements.end());
}

// The separator joins only the top level: [1, [2, 3]] with "," gives "1,2 3".
std::string oxVariant::oxVariantListImpl::toString(const std::string& separator) const
{
    std::string text;
    for (std::size_t i = 0; i < mElements.size(); ++i) {
        if (i)
            text += separator;
        text += mElements[i].toString();
    }
    return text;
}

} // namespace ox
