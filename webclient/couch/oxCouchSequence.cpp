/*
 * Holds a feed position as a number, a text or nothing known, and converts it from and to JSON
 * values and query text. The two merge functions compare sizes only between two numbers and
 * otherwise fall back on a rule that needs no order.
 */
#include "webclient/couch/oxCouchSequence.h"

#include "system/oxVariant.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace ox::couch {

CouchSequence::CouchSequence(int64_t number)
{
    // The member defaults already mean unknown, so returning early is enough.
    if (number < 0)
        return;
    mKind = Kind::Number;
    mNumber = number;
}

CouchSequence CouchSequence::FromText(std::string text)
{
    CouchSequence sequence;
    if (text.empty())
        return sequence;
    sequence.mKind = Kind::Text;
    sequence.mText = std::move(text);
    return sequence;
}

CouchSequence CouchSequence::FromJson(const oxVariant* value)
{
    if (!value)
        return CouchSequence();
    switch (value->getType()) {
    case oxVariant::INTEGER: return CouchSequence(value->toInteger());
    case oxVariant::REAL: {
        // A JSON reader may give a large whole number as a real.
        const double real = value->toReal();
        // The upper bound lies just below the largest int64_t, about 9.22e18, which keeps the cast
        // defined; NaN fails the first comparison. So 5.0 becomes 5, while 5.5 is unknown.
        if (real >= 0.0 && real < 9.2e18 && std::floor(real) == real)
            return CouchSequence(int64_t(real));
        return CouchSequence();
    }
    case oxVariant::STRING: return FromText(value->getString());
    default: return CouchSequence();
    }
}

std::string CouchSequence::toQueryValue() const
{
    switch (mKind) {
    case Kind::Number: return std::to_string(mNumber);
    case Kind::Text: return mText;
    case Kind::Unknown: break;
    }
    return std::string();
}

oxVariant CouchSequence::toVariant() const
{
    switch (mKind) {
    case Kind::Number: return oxVariant(mNumber);
    case Kind::Text: return oxVariant(mText);
    case Kind::Unknown: break;
    }
    return oxVariant();
}

bool CouchSequence::operator==(const CouchSequence& other) const
{
    if (mKind != other.mKind)
        return false;
    switch (mKind) {
    case Kind::Number: return mNumber == other.mNumber;
    case Kind::Text: return mText == other.mText;
    case Kind::Unknown: break;
    }
    // Two unknown sequences are equal.
    return true;
}

CouchSequence CouchSequence::Earlier(const CouchSequence& a, const CouchSequence& b)
{
    if (!a.isKnown())
        return b;
    if (!b.isKnown() || a == b)
        return a;
    // 12 and 7 give 7, but the texts 12-a and 12-b fall through to 0.
    if (a.isNumber() && b.isNumber())
        return CouchSequence(std::min(a.mNumber, b.mNumber));
    // Two texts cannot be ordered here: from the start, nothing is missed.
    return CouchSequence(0);
}

CouchSequence CouchSequence::Later(const CouchSequence& stored, const CouchSequence& written)
{
    // Writing 7 over a stored 9 keeps 9, so a late write cannot move a numeric position back. With
    // a text on either side the written one wins if it is known.
    if (stored.isNumber() && written.isNumber())
        return CouchSequence(std::max(stored.mNumber, written.mNumber));
    return written.isKnown() ? written : stored;
}

std::ostream& operator<<(std::ostream& stream, const CouchSequence& sequence)
{
    return stream << (sequence.isKnown() ? sequence.toQueryValue() : std::string("unknown"));
}

} // namespace ox::couch
