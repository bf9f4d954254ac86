/*
 * Works on 8-bit strings byte by byte: trimming, case, search, replace, split, hexadecimal and
 * UUID texts, and cutting paths apart. Case and white-space tests know ASCII only, so the bytes of
 * a multi-byte UTF-8 character pass through untouched. The public functions are mostly thin layers
 * over a few private helpers, and many edit their argument in place and return it so that calls
 * can be nested. The one shared state is the pair of "C" locales, which exists between
 * InitializeStringUtils and TerminateStringUtils; the other functions here don't need it.
 */
#include "system/oxStringUtils.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ox {

// Both are null outside the initialized period. The getters hand out the raw pointers, so a
// pointer kept past TerminateStringUtils dangles.
std::unique_ptr<oxStringUtils::CLocaleHolder> oxStringUtils::msCLocale;
std::unique_ptr<std::locale> oxStringUtils::msCplusLocale;

namespace {

// Only the six ASCII white-space bytes; bytes from 0x80 up (e.g. 0xA0) never count.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Replaces from left to right and adds the number of replacements to count when one is given. Text
// joined by a removal is not matched again: removing "ab" from "aabb" leaves "ab".
template <class String>
void replaceAll(String& text, const String& search, const String& replacement, int32_t* count)
{
    // An empty search text matches at every position, so the loop below would never end.
    if (search.empty())
        return;
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != String::npos) {
        text.replace(pos, search.size(), replacement);
        pos += replacement.size(); // never search inside what was just inserted
        if (count)
            ++*count;
    }
}

std::string withForwardSlashes(const std::string& path)
{
    std::string copy = path;
    std::replace(copy.begin(), copy.end(), '\\', '/');
    return copy;
}

// Positions of the 32 digits of a braced, dashed UUID text.
bool isUuidDigitPosition(size_t i)
{
    // 38 characters are 32 digits, two braces and four dashes. The digit groups lie at 1-8, 10-13,
    // 15-18, 20-23 and 25-36.
    return i != 0 && i != 9 && i != 14 && i != 19 && i != 24 && i != 37;
}

} // namespace

bool oxStringUtils::InitializeStringUtils()
{
    // A second call changes nothing and returns false, so the locales already handed out stay
    // valid.
    if (msCLocale || msCplusLocale)
        return false;
    msCLocale = std::make_unique<CLocaleHolder>();
    msCLocale->handle = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    msCplusLocale = std::make_unique<std::locale>(std::locale::classic());
    return true;
}

bool oxStringUtils::TerminateStringUtils()
{
    if (!msCLocale && !msCplusLocale)
        return false;
    // The holder has no destructor that frees the handle, so it must be released here before the
    // reset drops it.
    if (msCLocale && msCLocale->handle)
        freelocale(msCLocale->handle);
    msCLocale.reset();
    msCplusLocale.reset();
    return true;
}

std::string& oxStringUtils::ltrim(std::string& s)
{
    size_t first = 0;
    while (first < s.size() && isSpace(s[first]))
        ++first;
    s.erase(0, first);
    return s;
}

std::string& oxStringUtils::rtrim(std::string& s)
{
    // The index stays one past the last kept character, so a text of white space only ends at 0
    // and is erased whole, without an unsigned index passing below zero.
    size_t end = s.size();
    while (end > 0 && isSpace(s[end - 1]))
        --end;
    s.erase(end);
    return s;
}

std::string& oxStringUtils::trim(std::string& s)
{
    return rtrim(ltrim(s));
}

// Keeps the first character of each inner run of white space as it is: "a\t b" becomes "a\tb", not
// "a b".
std::string& oxStringUtils::trimAndRemoveConsecutiveSpaces(std::string& s)
{
    trim(s);
    size_t out = 0;
    for (size_t in = 0; in < s.size(); ++in) {
        // Looking back into the string being rewritten is sound because out never exceeds in: s[in
        // - 1] still holds its original character.
        if (isSpace(s[in]) && in > 0 && isSpace(s[in - 1]))
            continue;
        s[out++] = s[in];
    }
    s.resize(out);
    return s;
}

void oxStringUtils::toUpper(std::string& s)
{
    for (char& c : s)
        c = asciiUpper(c);
}

void oxStringUtils::toLower(std::string& s)
{
    for (char& c : s)
        c = asciiLower(c);
}

bool oxStringUtils::StartsWith(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool oxStringUtils::endsWith(const std::string& text, const std::string& suffix)
{
    // The size test comes first because the unsigned subtraction would wrap for a suffix longer
    // than the text.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

size_t oxStringUtils::FindCaseSensitive(const std::string& text, const std::string& pattern)
{
    return text.find(pattern);
}

// Lowering ASCII letters keeps the length, so the position found in the copies is also valid in
// the original text.
size_t oxStringUtils::FindCaseInsensitive(const std::string& text, const std::string& pattern)
{
    std::string t = text, p = pattern;
    toLower(t);
    toLower(p);
    return t.find(p);
}

bool oxStringUtils::Contains(const std::string& text, const std::string& pattern, bool caseSensitive)
{
    const size_t pos = caseSensitive ? FindCaseSensitive(text, pattern) : FindCaseInsensitive(text, pattern);
    return pos != std::string::npos;
}

bool oxStringUtils::UTF8NaturalSortFunction(const std::string& a, const std::string& b)
{
    // Only -1 means less; a failed comparison (-2) therefore counts as not less.
    return CompareUTF8Natural(a, b, true) == -1;
}

bool oxStringUtils::UTF8NaturalSortFunctionCaseInsensitive(const std::string& a, const std::string& b)
{
    return CompareUTF8Natural(a, b, false) == -1;
}

void oxStringUtils::replace(std::string& text, const std::string& search, const std::string& replacement)
{
    replaceAll(text, search, replacement, nullptr);
}

void oxStringUtils::replace(std::wstring& text, const std::wstring& search, const std::wstring& replacement)
{
    replaceAll(text, search, replacement, nullptr);
}

void oxStringUtils::replace(std::u16string& text, const std::u16string& search, const std::u16string& replacement)
{
    replaceAll(text, search, replacement, nullptr);
}

int32_t oxStringUtils::ReplaceAllOccurences(std::string& text, const std::string& search,
                                            const std::string& replacement)
{
    int32_t count = 0;
    replaceAll(text, search, replacement, &count);
    return count;
}

// Appends to pieces without clearing it. With ',' the text "a,,b," gives "a", "" and "b", or "a"
// and "b" with skipEmpty; an empty text gives nothing.
std::vector<std::string>& oxStringUtils::Split(const std::string& text, char separator,
                                               std::vector<std::string>& pieces, bool skipEmpty)
{
    // Read like successive line reads: no trailing empty piece after a final separator.
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(separator, pos);
        if (end == std::string::npos)
            end = text.size();
        if (!(skipEmpty && end == pos))
            pieces.emplace_back(text, pos, end - pos);
        pos = end + 1;
    }
    return pieces;
}

std::vector<std::string> oxStringUtils::Split(const std::string& text, char separator, bool skipEmpty)
{
    std::vector<std::string> pieces;
    Split(text, separator, pieces, skipEmpty);
    return pieces;
}

// Unlike the string versions, this one clears pieces first and keeps a trailing empty piece:
// "a,b," gives "a", "b" and "". The pointers are valid only as long as the buffer.
void oxStringUtils::Split(char* buffer, char separator, std::vector<char*>& pieces)
{
    pieces.clear();
    if (!buffer)
        return;
    char* start = buffer;
    for (char* p = buffer;; ++p) {
        // A NUL separator must fall through to the end test, or the loop would run past the end of
        // the buffer.
        if (*p == separator && separator != '\0') {
            *p = '\0';
            pieces.push_back(start);
            start = p + 1;
        } else if (*p == '\0') {
            pieces.push_back(start);
            break;
        }
    }
}

// Appends one piece when there is no separator, otherwise two: "k=v=w" at '=' gives "k" and "v=w".
std::vector<std::string>& oxStringUtils::SplitFirst(const std::string& text, char separator,
                                                    std::vector<std::string>& pieces)
{
    const size_t pos = text.find(separator);
    if (pos == std::string::npos) {
        pieces.push_back(text);
    } else {
        pieces.emplace_back(text, 0, pos);
        pieces.emplace_back(text, pos + 1);
    }
    return pieces;
}

std::vector<std::string> oxStringUtils::SplitFirst(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    SplitFirst(text, separator, pieces);
    return pieces;
}

bool oxStringUtils::parseBool(const char* text)
{
    if (!text)
        return false;
    std::string s = text;
    trim(s);
    toLower(s);
    // Any text other than these three counts as true, the empty one included; only a null pointer
    // is false besides them.
    return !(s == "f" || s == "false" || s == "0");
}

int oxStringUtils::HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void oxStringUtils::ToHex(const unsigned char* bytes, size_t count, std::string& out)
{
    static const char digits[] = "0123456789abcdef";
    out.resize(count * 2);
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
}

bool oxStringUtils::FromHex(const char* text, size_t length, std::string& out)
{
    // The output is resized before the input is checked, so after a false return its content must
    // not be used.
    out.resize(length / 2);
    if (length % 2 != 0)
        return false;
    for (size_t i = 0; i < length / 2; ++i) {
        const int high = oxStringUtils::HexDigitValue(text[2 * i]);
        const int low = oxStringUtils::HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // The first digit is the high half: "4a" gives 4 << 4 | 10, which is 0x4A.
        out[i] = static_cast<char>((high << 4) | low);
    }
    return true;
}

// Writes upper-case digits, 38 characters with braces and dashes or 32 bare digits; these are the
// two lengths IsUUID and UUIDToBinary accept.
bool oxStringUtils::UUIDToHex(const unsigned char* uuid16, std::string& out, bool withBraces)
{
    static const char digits[] = "0123456789ABCDEF";
    out.clear();
    out.reserve(38);
    if (withBraces)
        out += '{';
    for (int i = 0; i < 16; ++i) {
        // Dashes go before bytes 4, 6, 8 and 10, which makes groups of 8, 4, 4, 4 and 12 digits.
        if (withBraces && (i == 4 || i == 6 || i == 8 || i == 10))
            out += '-';
        out += digits[uuid16[i] >> 4];
        out += digits[uuid16[i] & 0x0F];
    }
    if (withBraces)
        out += '}';
    return true;
}

bool oxStringUtils::IsUUID(const std::string& text)
{
    if (text.size() == 38) {
        for (size_t i = 0; i < 38; ++i)
            if (isUuidDigitPosition(i) && oxStringUtils::HexDigitValue(text[i]) < 0)
                return false;
        return true;
    }
    if (text.size() == 32)
        return std::all_of(text.begin(), text.end(), [](char c) { return oxStringUtils::HexDigitValue(c) >= 0; });
    return false;
}

// Fills uuid16, which must have room for 16 bytes. When a bad digit stops it, the bytes before
// that digit have already been overwritten.
bool oxStringUtils::UUIDToBinary(const std::string& text, unsigned char* uuid16)
{
    const bool braced = text.size() == 38;
    if (!braced && text.size() != 32)
        return false;
    int nibble = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (braced && !isUuidDigitPosition(i))
            continue;
        const int v = oxStringUtils::HexDigitValue(text[i]);
        if (v < 0)
            return false;
        // The high half assigns the whole byte and the low half is merged in, so the caller need
        // not zero the buffer.
        if (nibble % 2 == 0)
            uuid16[nibble / 2] = static_cast<unsigned char>(v << 4);
        else
            uuid16[nibble / 2] = static_cast<unsigned char>(uuid16[nibble / 2] | v);
        ++nibble;
    }
    return true;
}

void oxStringUtils::SecureClear(std::string& s)
{
    // Growing to the capacity never reallocates, so every byte ever used is reached.
    s.resize(s.capacity());
    // A plain memset just before the clear could be optimized away as a dead store; explicit_bzero
    // is not.
    explicit_bzero(s.data(), s.size());
    s.clear();
}

void oxStringUtils::GenerateValidFileName(std::string& name, char replacement)
{
    // strchr also finds the terminating NUL of its list, so a NUL byte in the name needs the
    // second test to be left alone.
    for (char& c : name)
        if (std::strchr("\"*/:<>?\\|", c) && c != '\0')
            c = replacement;
}

// The result has forward slashes whatever the input used: "C:\a\b.txt" gives "C:/a".
// SplitFolderFilename keeps the separators as they were.
std::string oxStringUtils::ExtractFolder(const std::string& path)
{
    const std::string copy = withForwardSlashes(path);
    const size_t slash = copy.rfind('/');
    return slash == std::string::npos ? std::string() : copy.substr(0, slash);
}

// Only the last extension goes: "a/b.tar.gz" gives "b.tar".
std::string oxStringUtils::ExtractFileBaseName(const std::string& path)
{
    const std::string copy = withForwardSlashes(path);
    const size_t slash = copy.rfind('/');
    std::string name = slash == std::string::npos ? copy : copy.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

// The extension comes back in lower case and without its dot: "Photo.JPG" gives "jpg".
std::string oxStringUtils::ExtractFileExtension(const std::string& path)
{
    std::string copy = withForwardSlashes(path);
    toLower(copy);
    const size_t dot = copy.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    const size_t slash = copy.rfind('/');
    // The last dot belongs to a folder, as in "a.d/file", so the file itself has no extension.
    if (slash != std::string::npos && dot < slash)
        return std::string();
    if (slash == std::string::npos && dot == 0)
        return std::string(); // a hidden file name, not an extension
    return copy.substr(dot + 1);
}

// The separator at the cut goes into neither part; a path ending in one, such as "a/b/", gives
// "a/b" and an empty file.
void oxStringUtils::SplitFolderFilename(const std::string& path, std::string& folder, std::string& file)
{
    const size_t sep = path.find_last_of("/\\");
    if (sep == std::string::npos) {
        folder.clear();
        file = path;
        return;
    }
    folder = path.substr(0, sep);
    file = path.substr(sep + 1);
}

} // namespace ox
