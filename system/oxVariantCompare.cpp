/*
 * Defines equality and ordering for oxVariant. Both operators look at the type tag first and read
 * a payload only when the tags agree, so nothing is converted: INTEGER 1 and REAL 1.0 are unequal
 * and sort by type. Ordering nested maps and lists leads back into operator< for their elements.
 */
#include "system/oxVariant.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace ox {

namespace {

// Length of the doubles behind mPointer, 9 * 8 = 72 for MAT3D with 8-byte doubles. A type that
// joins the memcmp cases below needs a size here too, because a length of 0 makes memcmp report
// equality.
std::size_t arrayBytes(oxVariant::Type type)
{
    switch (type) {
    case oxVariant::VEC2D: return 2 * sizeof(double);
    case oxVariant::VEC3D: return 3 * sizeof(double);
    case oxVariant::VEC4D: return 4 * sizeof(double);
    case oxVariant::MAT3D: return 9 * sizeof(double);
    case oxVariant::MAT4D: return 16 * sizeof(double);
    default: return 0;
    }
}

} // namespace

bool oxVariant::operator==(const oxVariant& other) const
{
    if (mType != other.mType)
        return false;
    switch (mType) {
    case UNKNOWN: return true;
    case INTEGER:
    case DATETIME: return mPayload.mInteger == other.mPayload.mInteger;
    case REAL: return mPayload.mReal == other.mPayload.mReal;
    case BOOL: return mPayload.mBool == other.mPayload.mBool;
    case STRING: return getString() == other.getString();
    case STRINGLIST: return getStringList() == other.getStringList();
    // Vectors and matrices compare as memory: -0.0 differs from 0.0, equal NaN bits match.
    case VEC2D:
    case VEC3D:
    case VEC4D:
    case MAT3D:
    case MAT4D: return std::memcmp(mPayload.mPointer, other.mPayload.mPointer, arrayBytes(mType)) == 0;
    case MAP: return getMap() == other.getMap();
    case LIST: return getList() == other.getList();
    case USERDATA: {
        // Two null objects are equal and a single null is not; isEqualTo runs only when both
        // exist.
        const UserDataInterface* mine = getUserData();
        const UserDataInterface* theirs = other.getUserData();
        if (mine && theirs)
            return mine->isEqualTo(theirs);
        return !mine && !theirs;
    }
    default: return false;
    }
}

bool oxVariant::operator<(const oxVariant& other) const
{
    if (mType != other.mType)
        return mType < other.mType;
    switch (mType) {
    case INTEGER:
    case DATETIME: return mPayload.mInteger < other.mPayload.mInteger;
    case REAL: return mPayload.mReal < other.mPayload.mReal;
    case BOOL: return !mPayload.mBool && other.mPayload.mBool;
    // std::string compares bytes as unsigned, a proper prefix first.
    case STRING: return getString() < other.getString();
    case STRINGLIST: return getStringList() < other.getStringList();
    // This is byte order, not numeric order: it is consistent for sorting, but on little-endian
    // machines the lowest mantissa byte counts first.
    case VEC2D:
    case VEC3D:
    case VEC4D:
    case MAT3D:
    case MAT4D: return std::memcmp(mPayload.mPointer, other.mPayload.mPointer, arrayBytes(mType)) < 0;
    case MAP: return getMap() < other.getMap();
    case LIST: return getList() < other.getList();
    // std::less orders even pointers to unrelated objects, which a plain < does not promise.
    case USERDATA: return std::less<const void*>()(mPayload.mPointer, other.mPayload.mPointer);
    default: return false;
    }
}

} // namespace ox
