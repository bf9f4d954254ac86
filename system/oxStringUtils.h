#pragma once

#include "system/oxSystemApi.h"

#include <cstdint>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include <locale.h>

namespace ox {

// Static helpers for the 8-bit (UTF-8 by convention) texts of the whole system.
// Numbers are formatted and parsed through the two shared "C" locales so that
// the user's regional settings never change what is written or read.
class OX_SYSTEM_API oxStringUtils {
public:
    enum oxCharSet {
        CHARSET_SYSTEM = 0, // the system's 8-bit code page (UTF-8 on Linux)
        CHARSET_UTF8 = 1,
        CHARSET_ASCII = 2 // one byte per code unit 0..255
    };

    enum SoftwareVersionComparisonResult {
        INVALID_VERSION = 1,
        SAME_VERSION = 2,
        OLDER_VERSION = 4,
        NEWER_VERSION = 8
    };

    // Runtime locale handle for the *_l parsing functions (strtod_l, strtoll_l).
    struct CLocaleHolder {
        locale_t handle = nullptr;
    };

    static std::unique_ptr<CLocaleHolder> msCLocale;
    static std::unique_ptr<std::locale> msCplusLocale;

    // --- life cycle ---
    static bool InitializeStringUtils();
    static bool TerminateStringUtils();
    static void InitializeForThread() {}
    static CLocaleHolder* GetCLocale() { return msCLocale.get(); }
    static std::locale* GetCPlusLocale() { return msCplusLocale.get(); }

    // --- trimming and case (in place) ---
    static std::string& ltrim(std::string& s);
    static std::string& rtrim(std::string& s);
    static std::string& trim(std::string& s);
    static std::string& trimAndRemoveConsecutiveSpaces(std::string& s);
    static void toUpper(std::string& s);
    static void toLower(std::string& s);

    // --- searching and comparing ---
    static bool StartsWith(const std::string& text, const std::string& prefix);
    static bool endsWith(const std::string& text, const std::string& suffix);
    static size_t FindCaseSensitive(const std::string& text, const std::string& pattern);
    static size_t FindCaseInsensitive(const std::string& text, const std::string& pattern);
    static bool Contains(const std::string& text, const std::string& pattern, bool caseSensitive);
    // -1, 0 or 1; -2 when the comparison itself fails. Digit runs compare by value.
    static int CompareUTF8Natural(const std::string& a, const std::string& b, bool ignoreCase);
    static int CompareUTF16Natural(const char16_t* a, int lengthA, const char16_t* b, int lengthB, bool ignoreCase);
    // Strict weak orders: the first ignores case, the second respects it.
    static bool UTF8NaturalSortFunction(const std::string& a, const std::string& b);
    static bool UTF8NaturalSortFunctionCaseInsensitive(const std::string& a, const std::string& b);

    // --- replacing and splitting ---
    static void replace(std::string& text, const std::string& search, const std::string& replacement);
    static void replace(std::wstring& text, const std::wstring& search, const std::wstring& replacement);
    static void replace(std::u16string& text, const std::u16string& search, const std::u16string& replacement);
    static int32_t ReplaceAllOccurences(std::string& text, const std::string& search, const std::string& replacement);
    static std::vector<std::string>& Split(const std::string& text, char separator, std::vector<std::string>& pieces,
                                           bool skipEmpty = false);
    static std::vector<std::string> Split(const std::string& text, char separator, bool skipEmpty = false);
    // Cuts a writable NUL-terminated buffer in place; the pieces point into it.
    static void Split(char* buffer, char separator, std::vector<char*>& pieces);
    static std::vector<std::string>& SplitFirst(const std::string& text, char separator,
                                                std::vector<std::string>& pieces);
    static std::vector<std::string> SplitFirst(const std::string& text, char separator);

    // --- numbers as text ---
    static std::string fromFloat(float value, int precision);
    static std::string fromFloat(double value, int precision);
    static std::string fromInt(int value, unsigned int minWidth = 0);
    static std::string fromUInt(unsigned int value, unsigned int minWidth = 0);
    static std::string fromInt64(int64_t value, unsigned int minWidth = 0);
    static std::string fromUInt64(uint64_t value, unsigned int minWidth = 0);
    static std::string roundNumber(double value, uint8_t denominator, int8_t decimals, bool showPlus,
                                   uint8_t maxDecimals);
    static void computeFractionnalRepresentation(double value, int64_t& numerator, int64_t& denominator,
                                                 int64_t maxDenominator);
    static SoftwareVersionComparisonResult compareSoftwareVersion(const std::string& first, const std::string& second,
                                                                  unsigned int maxComponents);
    static bool parseBool(const char* text);

    // --- hexadecimal and UUID texts ---
    // The value of one hexadecimal digit of either case; -1 for any other character.
    static int HexDigitValue(char c);
    static void ToHex(const unsigned char* bytes, size_t count, std::string& out);
    [[nodiscard]] static bool FromHex(const char* text, size_t length, std::string& out);
    static bool UUIDToHex(const unsigned char* uuid16, std::string& out, bool withBraces);
    static bool IsUUID(const std::string& text);
    [[nodiscard]] static bool UUIDToBinary(const std::string& text, unsigned char* uuid16);

    // Zeroes the whole storage (capacity) before emptying the string.
    static void SecureClear(std::string& s);

    // --- file names and paths ("/" and "\" alike) ---
    static void GenerateValidFileName(std::string& name, char replacement);
    static std::string ExtractFolder(const std::string& path);
    static std::string ExtractFileBaseName(const std::string& path);
    static std::string ExtractFileExtension(const std::string& path);
    static void SplitFolderFilename(const std::string& path, std::string& folder, std::string& file);

    // --- UTF-8 and character sets ---
    static size_t CountUtf8Char(const std::string& s);
    static bool IsUtf8String(const std::string& s);
    static std::string UnknownEncodingToUtf8(const std::string& s, char replacement);
    static std::u16string convertToUnicode(const std::string& s, oxCharSet charset);
    static std::string convertTo8Bits(const std::u16string& s, oxCharSet charset);
    static std::string convertCharset(const std::string& s, oxCharSet from, oxCharSet to);
};

using oxCharSet = oxStringUtils::oxCharSet;

} // namespace ox
