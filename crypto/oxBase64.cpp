/*
 * Converts between bytes and base64 text in the standard and URL-safe alphabets, each with or
 * without padding. Encoding lets OpenSSL write standard padded text and then adapts it to the
 * character set, while decoding is done by hand so that alphabet and padding are checked strictly.
 * base64CreateUuid strips a UUID down to its hex digits, turns them into bytes and encodes those.
 */
#include "crypto/oxBase64.h"

#include "system/oxStringUtils.h"
#include "system/oxSystemUtils.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace ox {

namespace {

bool isUrlSafe(Base64CharSet charset)
{
    return charset == UrlSafe || charset == UrlSafeNoPadding;
}

bool isPadded(Base64CharSet charset)
{
    return charset == Standard || charset == UrlSafe;
}

// The 6-bit value of a character of the alphabet, -1 for any other character.
int sextet(char c, bool urlSafe)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    // The alphabets differ only in 62 and 63, so '+' and '/' are refused in URL-safe text, and '-'
    // and '_' in standard text.
    if (c == (urlSafe ? '-' : '+'))
        return 62;
    if (c == (urlSafe ? '_' : '/'))
        return 63;
    return -1;
}

} // namespace

bool base64Encode(const char* data, size_t length, std::string& out, Base64CharSet charset)
{
    out.clear();
    if (!data || length == 0)
        return true;
    // OpenSSL takes int lengths: larger inputs are refused whole.
    if (length > static_cast<size_t>(INT_MAX) / 4 * 3)
        return false;
    // The extra byte is for the terminating zero that EVP_EncodeBlock writes but does not count.
    // For 16 bytes the buffer is 4 * 6 + 1 = 25, and the second resize cuts it to 24.
    out.resize(4 * ((length + 2) / 3) + 1);
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(data), static_cast<int>(length));
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    if (charset < Standard || charset > UrlSafeNoPadding)
        return false;
    if (isUrlSafe(charset))
        std::replace(out.begin(), out.end(), '+', '-'), std::replace(out.begin(), out.end(), '/', '_');
    if (!isPadded(charset))
        out.erase(out.find_last_not_of('=') + 1);
    return true;
}

bool base64Decode(const char* text, size_t length, std::vector<char>& out, Base64CharSet charset)
{
    out.clear();
    if (charset < Standard || charset > UrlSafeNoPadding)
        return false;
    // Fewer than two characters hold no byte: nothing to decode, and not an error.
    if (!text || length < 2)
        return true;
    // Padding is required exactly for the padded sets and optional for the others.
    size_t padding = 0;
    // At most two '=' count as padding; a third stays among the digits and fails in sextet.
    while (padding < length && padding < 2 && text[length - 1 - padding] == '=')
        ++padding;
    const size_t digits = length - padding;
    const size_t padded = (digits + 3) / 4 * 4;
    // A single character left over carries 6 bits, too few for a byte.
    if (digits % 4 == 1)
        return false;
    // "QUI=" has 3 digits and rounds up to 4, its length, so it passes. "QQ=" has 2 digits, also
    // rounds up to 4, but is 3 long and is refused in each set.
    if (isPadded(charset) ? length != padded : (padding != 0 && length != padded))
        return false;
    const bool urlSafe = isUrlSafe(charset);
    out.reserve(digits * 3 / 4);
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int value = sextet(text[i], urlSafe);
        if (value < 0) {
            // Bytes decoded before the bad character are discarded, so no partial result is left.
            out.clear();
            return false;
        }
        // count is the number of low bits not yet written; older bits shift out at the top unused.
        // For "QUI=" the values 16 and 20 give 1044 with 12 bits, and 1044 >> 4 is 'A'. Adding 8
        // leaves 10 bits, whose upper eight are 'B', and the last 2 bits are dropped.
        bits = (bits << 6) | static_cast<uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return true;
}

bool base64Decode(const std::string& text, std::vector<char>& out, Base64CharSet charset)
{
    return base64Decode(text.data(), text.size(), out, charset);
}

bool base64Decode(const std::string& text, std::string& out, Base64CharSet charset)
{
    out.clear();
    std::vector<char> bytes;
    if (!base64Decode(text.data(), text.size(), bytes, charset))
        return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

std::string base64CreateUuid(Base64CharSet charset)
{
    const std::string digits = oxSystemUtils::CreateUuid(false);
    std::string hex;
    for (const char c : digits)
        if (c != '-')
            hex.push_back(c);
    std::string bytes;
    // Anything but 32 hex digits, the 16 bytes of a UUID, gives an empty string.
    if (hex.size() != 32 || !oxStringUtils::FromHex(hex.data(), hex.size(), bytes))
        return std::string();
    std::string text;
    if (!base64Encode(bytes.data(), bytes.size(), text, charset))
        return std::string();
    return text;
}

} // namespace ox
