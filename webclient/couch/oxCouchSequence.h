#pragma once

#include "webclient/oxHttpApi.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace ox {
class oxVariant;
}

namespace ox::couch {

// A position in a database's change feed as the server wrote it: a number
// (CouchDB 1, PouchDB) or an opaque text (CouchDB 2 and later, such as
// "12-g1AAAAFTeJzLYWBg"). Only the server can order texts: the client keeps
// a sequence as it came, sends it back unchanged and compares it for
// equality; numbers alone also compare by size. A sequence can be unknown:
// a feed then asks the database for its current one.
class OX_HTTP_API CouchSequence {
public:
    CouchSequence() = default;
    // A negative number is unknown; 0 is the start of the feed.
    CouchSequence(int64_t number);
    // An empty text is unknown.
    static CouchSequence FromText(std::string text);
    // A member of a server's answer: a whole number of at least 0 or a
    // non-empty text; any other value, or none, is unknown.
    static CouchSequence FromJson(const oxVariant* value);

    bool isKnown() const { return mKind != Kind::Unknown; }
    bool isNumber() const { return mKind == Kind::Number; }
    // -1 unless a number.
    int64_t number() const { return isNumber() ? mNumber : -1; }
    // The "since" value of a request: the number in decimal or the text as it came.
    std::string toQueryValue() const;
    // As stored beside an index: a number or a text, as the server sent it.
    oxVariant toVariant() const;

    bool operator==(const CouchSequence& other) const;
    bool operator!=(const CouchSequence& other) const { return !(*this == other); }

    // Where a feed that must not miss what follows either sequence starts:
    // the one sequence when both are equal (or one is unknown), the smaller
    // of two numbers, else the start of the feed.
    static CouchSequence Earlier(const CouchSequence& a, const CouchSequence& b);
    // What an index has seen once both have been written: the larger of two
    // numbers, else the later write.
    static CouchSequence Later(const CouchSequence& stored, const CouchSequence& written);

private:
    enum class Kind : uint8_t { Unknown, Number, Text };
    Kind mKind = Kind::Unknown;
    int64_t mNumber = -1;
    std::string mText;
};

// The query value, or "unknown": for logs and test messages.
OX_HTTP_API std::ostream& operator<<(std::ostream& stream, const CouchSequence& sequence);

} // namespace ox::couch
