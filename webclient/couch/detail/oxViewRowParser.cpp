/*
 * Cuts a CouchDB view answer into rows while it is still arriving and hands each one to the
 * callback. addData appends a chunk and scans only the new bytes, with the counters and string
 * state carried over between chunks, and closeRow parses a finished row. Call reset before
 * starting another answer.
 */
#include "webclient/couch/detail/oxViewRowParser.h"

#include "json/Json2Variant.h"

#include "system/oxLog.h"

namespace ox::couch {

void ViewRowParser::reset()
{
    bracketCounter = 0;
    squareBracketCounter = 0;
    inString = false;
    escaped = false;
    rowStart = 0;
    buffer.clear();
}

bool ViewRowParser::closeRow(size_t end)
{
    ++rowCount;
    const char* text = buffer.data() + rowStart;
    // Both ends are included: a row from 10 to 29 is 20 bytes.
    const size_t length = end + 1 - size_t(rowStart);
    oxVariant::oxVariantMapImpl row;
    if (!json::Json2Variant::Convert(text, length, row)) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Error while parsing result, invalid json " << std::string(text, length);
        return false;
    }
    for (const char* member : {"id", "key", "value"}) {
        if (row.contains(member))
            continue;
        oxLogObject(oxLogType::DEBUG, "", oxLog::msInstance, nullptr)
            << "On error BracketCounter " << bracketCounter << ", SquareBracketCounter " << squareBracketCounter
            << ", cancelflag " << (isCancelled() ? 1 : 0);
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Error while parsing result, missing '" << member << "' entry in json " << std::string(text, length);
        return false;
    }
    if (!rowCallback(row["id"].toString(), row["key"], row["value"], userData))
        return false;
    // The closing brace stays as the first byte of the buffer but is not scanned again, so the
    // depth is set to 1 by hand.
    rowStart = end;
    bracketCounter = 1;
    return true;
}

bool ViewRowParser::addData(const char* data, size_t count)
{
    const size_t first = buffer.size();
    buffer.insert(buffer.end(), data, data + count);
    for (size_t i = first; i < buffer.size(); ++i) {
        const char c = buffer[i];
        const bool wasEscaped = escaped;
        escaped = false;
        if (wasEscaped)
            continue;
        if (c == '\\') {
            // An escaped quote must not end the string, or braces in the text after it would be
            // counted.
            escaped = inString;
            continue;
        }
        if (c == '"') {
            inString = !inString;
            continue;
        }
        if (inString)
            continue;
        if (c == '[') {
            ++squareBracketCounter;
        } else if (c == ']') {
            --squareBracketCounter;
        } else if (c == '{') {
            ++bracketCounter;
            // In {"rows":[{ the second brace is at depth 2 inside one array, which starts a row.
            // Deeper objects do not move rowStart.
            if (bracketCounter == 2 && squareBracketCounter == 1)
                rowStart = i;
        } else if (c == '}') {
            if (bracketCounter == 2 && squareBracketCounter == 1 && rowCallback) {
                if (!closeRow(i))
                    return false;
            } else {
                --bracketCounter;
            }
        }
    }
    // Drops the rows already delivered and keeps the unfinished one, now at position 0.
    if (rowStart != 0) {
        buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(rowStart));
        rowStart = 0;
    }
    if (buffer.size() > kMaxViewRowBytes) {
        // A row that never ends would otherwise hold the whole answer.
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Error while parsing result, row exceeds " << kMaxViewRowBytes << " bytes";
        return false;
    }
    return true;
}

} // namespace ox::couch
