/*
 * Converts variants to other types and builds them from text. The to... methods return a fallback
 * value when the type or text does not fit, while convertLosslessTo refuses with false. Number
 * text passes through variantText in both directions, so the user's locale has no influence.
 * Converting a list or map to text calls toString again for its elements.
 */
#include "system/oxVariant.h"
#include "system/oxVariantNumberText.h"

#include <cstring>
#include <limits>

namespace ox {

namespace {

// 2^63: the first double beyond the signed 64-bit range.
constexpr double kInt64Limit = 9223372036854775808.0;

// Guards the casts to int64_t, which are undefined for a double out of range. The lower bound is
// inclusive because -2^63 is itself an int64_t. The upper bound is exclusive because the largest
// int64_t, 2^63 - 1, has no double of its own and rounds up to 2^63.
bool fitsInt64(double value)
{
    return value >= -kInt64Limit && value < kInt64Limit; // false for NaN
}

// Only these exact spellings count: "yes", "tRUE" and " true" are not accepted.
bool isTrueText(const std::string& text)
{
    return text == "true" || text == "True" || text == "TRUE" || text == "t" || text == "1";
}

// Lets convertLosslessTo tell a false value from text that is no boolean at all, a distinction
// toBool does not make.
bool isFalseText(const std::string& text)
{
    return text == "false" || text == "False" || text == "FALSE" || text == "f" || text == "0";
}

// Gives text such as "[1,2.5,0]". The numbers are cut to six significant digits, so they may not
// read back exactly. The caller must pass the true length of the array.
std::string doublesText(const double* values, std::size_t count)
{
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            text += ',';
        text += variantText::formatReal(values[i]);
    }
    text += ']';
    return text;
}

// The text of a real that reads back to the very same bits, or false.
bool realToLosslessText(double value, std::string& text)
{
    std::string candidate = variantText::formatRealRoundTrip(value);
    double back = 0.0;
    // Comparing bits catches what == cannot: a NaN never equals itself, and -0.0 equals 0.0. The
    // output text is written only after this test has passed.
    if (!variantText::parseReal(candidate, back) || std::memcmp(&back, &value, sizeof(double)) != 0)
        return false;
    text = std::move(candidate);
    return true;
}

} // namespace

// NaN counts as true because it differs from 0.0. Types without a case, DATETIME included, give
// false.
bool oxVariant::toBool() const
{
    switch (mType) {
    case INTEGER: return mPayload.mInteger != 0;
    case REAL: return mPayload.mReal != 0.0;
    case BOOL: return mPayload.mBool;
    case STRING: return isTrueText(getString());
    default: return false;
    }
}

int64_t oxVariant::toInteger() const
{
    switch (mType) {
    case INTEGER:
    case DATETIME: return mPayload.mInteger;
    case REAL:
        // The cast drops the fraction, so -2.7 gives -2. NaN and values out of range give the
        // smallest int64_t, which a stored -2^63 gives as well.
        return fitsInt64(mPayload.mReal) ? static_cast<int64_t>(mPayload.mReal) : std::numeric_limits<int64_t>::min();
    case BOOL: return mPayload.mBool ? 1 : 0;
    case STRING: {
        // The whole text must parse: "0x10" gives 16, while "12abc" gives 0 and cannot be told
        // from "0".
        int64_t value = 0;
        return variantText::parseInteger(getString(), value) ? value : 0;
    }
    default: return 0;
    }
}

// Integers beyond 2^53 in size may be rounded to a nearby double. Text that does not parse gives
// 0.0, but a type without a case, such as DATETIME or LIST, gives NaN.
double oxVariant::toReal() const
{
    switch (mType) {
    case REAL: return mPayload.mReal;
    case INTEGER: return static_cast<double>(mPayload.mInteger);
    case BOOL: return mPayload.mBool ? 1.0 : 0.0;
    case STRING: {
        double value = 0.0;
        return variantText::parseReal(getString(), value) ? value : 0.0;
    }
    default: return std::numeric_limits<double>::quiet_NaN();
    }
}

// REAL keeps six significant digits here, so 1234567.0 gives "1.23457e+06"; convertLosslessTo uses
// the round-trip form instead. UNKNOWN and USERDATA give an empty string.
std::string oxVariant::toString() const
{
    switch (mType) {
    case INTEGER:
    case DATETIME: return variantText::formatInteger(mPayload.mInteger);
    case REAL: return variantText::formatReal(mPayload.mReal);
    case STRING: return getString();
    case BOOL: return mPayload.mBool ? "true" : "false";
    case VEC2D: return doublesText(getVec2d(), 2);
    case VEC3D: return doublesText(getVec3d(), 3);
    case VEC4D: return doublesText(getVec4d(), 4);
    case MAT3D: return doublesText(getMat3d(), 9);
    case MAT4D: return doublesText(getMat4d(), 16);
    case STRINGLIST: {
        std::string text;
        for (const std::string& item : getStringList()) {
            // The first item is recognised by its address, not by its content or by empty output,
            // so an empty or repeated string still gets its separator.
            if (&item != &getStringList().front())
                text += ' ';
            text += item;
        }
        return text;
    }
    case MAP: return getMap().toString();
    case LIST: return getList().toString(" ");
    default: return std::string();
    }
}

// Types other than LIST and STRINGLIST give an empty list. A single STRING is not wrapped into a
// list here, although toStringList does wrap it.
oxVariant::oxVariantListImpl oxVariant::toList() const
{
    oxVariantListImpl list;
    if (mType == LIST) {
        list = getList();
    } else if (mType == STRINGLIST) {
        list.reserve(getStringList().size());
        for (const std::string& item : getStringList())
            list.push_back(oxVariant(item));
    }
    return list;
}

oxVariant::oxVariantMapImpl oxVariant::toMap() const
{
    return mType == MAP ? getMap() : oxVariantMapImpl();
}

std::vector<std::string> oxVariant::toStringList() const
{
    switch (mType) {
    case STRINGLIST: return getStringList();
    case STRING: return {getString()};
    case LIST: {
        std::vector<std::string> strings;
        strings.reserve(getList().size());
        // An element becomes exactly one string, so a nested list [1, 2] turns into the single
        // item "1 2".
        for (const oxVariant& item : getList())
            strings.push_back(item.toString());
        return strings;
    }
    default: return {};
    }
}

// Text is not parsed as a date: types other than INTEGER and DATETIME give the same DateTime(0) as
// a stored 0.
oxVariant::DateTime oxVariant::toDateTime() const
{
    return (mType == INTEGER || mType == DATETIME) ? DateTime(mPayload.mInteger) : DateTime(0);
}

// Converts between INTEGER, REAL, STRING and BOOL; other source types fail at once. The checks in
// a branch run before its setter, so a refused value leaves output as it was.
bool oxVariant::convertLosslessTo(Type target, oxVariant& output) const
{
    switch (mType) {
    case INTEGER: {
        const int64_t value = mPayload.mInteger;
        if (target == INTEGER) {
            output.setInteger(value);
        } else if (target == REAL) {
            const double real = static_cast<double>(value);
            // The range test must come first: the largest int64_t rounds up to 2^63, and casting
            // that back would be undefined. The cast back then reveals rounding: 9007199254740993
            // (2^53 + 1) becomes 9007199254740992 and is refused.
            if (!fitsInt64(real) || static_cast<int64_t>(real) != value)
                return false;
            output.setReal(real);
        } else if (target == STRING) {
            output.setString(variantText::formatInteger(value));
        } else if (target == BOOL) {
            // Only 0 and 1 survive the way back from a bool, so 2 is refused although toBool reads
            // it as true.
            if (value != 0 && value != 1)
                return false;
            output.setBool(value == 1);
        }
        break;
    }
    case REAL: {
        const double value = mPayload.mReal;
        if (target == INTEGER) {
            // Casting back exposes a lost fraction: 2.5 becomes 2, and 2.0 differs from 2.5. NaN
            // and the infinities already fail fitsInt64.
            if (!fitsInt64(value) || static_cast<double>(static_cast<int64_t>(value)) != value)
                return false;
            output.setInteger(static_cast<int64_t>(value));
        } else if (target == REAL) {
            output.setReal(value);
        } else if (target == STRING) {
            // Enough digits to read the same double back; a NaN payload that no
            // text can carry fails instead of changing silently.
            std::string text;
            if (!realToLosslessText(value, text))
                return false;
            output.setString(text);
        } else if (target == BOOL) {
            if (value != 1.0 && value != 0.0)
                return false;
            output.setBool(value == 1.0);
        }
        break;
    }
    case STRING: {
        const std::string& text = getString();
        if (target == INTEGER) {
            int64_t value = 0;
            if (!variantText::parseInteger(text, value))
                return false;
            output.setInteger(value);
        } else if (target == REAL) {
            double value = 0.0;
            if (!variantText::parseReal(text, value))
                return false;
            output.setReal(value);
        } else if (target == STRING) {
            output.setString(text);
        } else if (target == BOOL) {
            // Text in neither set, such as "maybe", fails here, while toBool turns it into false.
            if (isTrueText(text))
                output.setBool(true);
            else if (isFalseText(text))
                output.setBool(false);
            else
                return false;
        }
        break;
    }
    case BOOL: {
        const bool value = mPayload.mBool;
        if (target == INTEGER)
            output.setInteger(value ? 1 : 0);
        else if (target == REAL)
            output.setReal(value ? 1.0 : 0.0);
        else if (target == STRING)
            output.setString(value ? "true" : "false");
        else if (target == BOOL)
            output.setBool(value);
        break;
    }
    default: return false;
    }
    return output.getType() == target;
}

// Tries an integer, then a real, and keeps the rest as a string. The integer must be tried first
// because parseReal would accept "12" too. Empty text gives the integer 0, since parseInteger
// accepts it.
oxVariant oxVariant::BuildFromString(const std::string& text)
{
    int64_t integer = 0;
    if (variantText::parseInteger(text, integer))
        return oxVariant(integer);
    // Allows a decimal comma: "1,5" reads as 1.5. Replacing in a copy keeps the commas of text
    // that is no number, such as "a,b".
    std::string dotted = text;
    for (char& c : dotted) {
        if (c == ',')
            c = '.';
    }
    double real = 0.0;
    if (variantText::parseReal(dotted, real))
        return oxVariant(real);
    return oxVariant(text);
}

} // namespace ox
