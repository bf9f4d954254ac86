/*
 * Compares revisions and parses their text, checking the shape first, then the generation, then
 * the hash. Parsing does not throw for a malformed text but logs it and returns what was read so
 * far.
 */
#include "webclient/couch/detail/oxCdbRev.h"

#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ox::couch {

bool CdbRev::operator!=(const CdbRev& other) const
{
    return number != other.number || std::memcmp(hash, other.hash, sizeof(hash)) != 0;
}

CdbRev parseCdbRev(const std::string& text)
{
    CdbRev rev;
    if (text.empty())
        return rev;
    const auto fail = [&]() {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "CdbRev fail to parse rev " << text;
        return rev;
    };
    const size_t dash = text.find('-');
    // Exactly 32 characters must follow the dash: with a one-digit generation the text is 34 long,
    // 1 + 33.
    if (dash == std::string::npos || text.size() != dash + 33)
        return fail();
    const std::string head = text.substr(0, dash);
    // strtoull itself would accept a sign or leading blank.
    if (head.empty() || head[0] == '-' || head[0] == '+' || head[0] == ' ')
        return fail();
    errno = 0;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(head.c_str(), &end, 0);
    if (errno != 0 || end != head.c_str() + head.size() || number > 0xFFFFFFFFull)
        return fail();
    rev.number = uint32_t(number);
    if (!oxStringUtils::UUIDToBinary(text.substr(dash + 1), rev.hash))
        return fail();
    return rev;
}

} // namespace ox::couch
