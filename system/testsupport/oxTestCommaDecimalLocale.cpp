#include "system/testsupport/oxTestCommaDecimalLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace ox::test {

namespace {

constexpr const char* kName = "xx_COMMA";

// Only the numeric category: the others are missing on purpose, which makes
// localedef answer 1 although it writes the locale (hence -c).
const char* const kSource = "LC_NUMERIC\n"
                            "decimal_point \"<U002C>\"\n"
                            "thousands_sep \"<U002E>\"\n"
                            "grouping 3;3\n"
                            "END LC_NUMERIC\n";

// The charmaps of the locale sources are not on every machine (Debian puts
// them in the optional "locales" package): plain ASCII is all we need.
std::string asciiCharmap()
{
    std::string map = "<code_set_name> OXTEST-ASCII\n<mb_cur_min> 1\n<mb_cur_max> 1\nCHARMAP\n";
    char line[32];
    for (int code = 0; code < 128; ++code) {
        std::snprintf(line, sizeof(line), "<U%04X> \\x%02x\n", code, code);
        map += line;
    }
    return map + "END CHARMAP\n";
}

} // namespace

oxTestCommaDecimalLocale::oxTestCommaDecimalLocale()
{
    if (const char* current = std::setlocale(LC_NUMERIC, nullptr))
        mPreviousNumeric = current;
    if (const char* path = std::getenv("LOCPATH")) {
        mHadLocPath = true;
        mPreviousLocPath = path;
    }
    if (mFolder.path().empty()) {
        mError = "no temporary folder for the locale";
        return;
    }
    const std::string source = mFolder.write("comma.src", kSource);
    const std::string charmap = mFolder.write("ascii.map", asciiCharmap());
    const std::string command = "localedef -c -i '" + source + "' -f '" + charmap + "' '" + mFolder.file(kName) +
                                "' >'" + mFolder.file("localedef.log") + "' 2>&1";
    const int status = std::system(command.c_str());
    setenv("LOCPATH", mFolder.path().c_str(), 1);
    const char* selected = std::setlocale(LC_NUMERIC, kName);
    if (!selected || *std::localeconv()->decimal_point != ',') {
        mError = "localedef (status " + std::to_string(status) +
                 ") made no usable locale: " + oxTestTempDir::read(mFolder.file("localedef.log"));
        std::setlocale(LC_NUMERIC, mPreviousNumeric.c_str());
    }
}

const char* oxTestCommaDecimalLocale::name()
{
    return kName;
}

oxTestCommaDecimalLocale::~oxTestCommaDecimalLocale()
{
    std::setlocale(LC_NUMERIC, mPreviousNumeric.empty() ? "C" : mPreviousNumeric.c_str());
    if (mHadLocPath)
        setenv("LOCPATH", mPreviousLocPath.c_str(), 1);
    else
        unsetenv("LOCPATH");
}

} // namespace ox::test
