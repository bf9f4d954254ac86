#pragma once

#include "system/testsupport/oxTestTempDir.h"

#include <string>

namespace ox::test {

// For its scope, the C library's LC_NUMERIC writes and reads numbers with a
// decimal comma and a full stop between thousands, as German or French users
// have it. The locale is compiled into a temporary folder with localedef from
// a source and an ASCII character map written here, so no installed locale
// and no locale sources of the machine are needed. The previous LC_NUMERIC
// and LOCPATH come back when the object dies.
class oxTestCommaDecimalLocale {
public:
    oxTestCommaDecimalLocale();
    ~oxTestCommaDecimalLocale();
    oxTestCommaDecimalLocale(const oxTestCommaDecimalLocale&) = delete;
    oxTestCommaDecimalLocale& operator=(const oxTestCommaDecimalLocale&) = delete;

    // Empty when the locale is in force, else why it is not.
    const std::string& error() const { return mError; }
    // The locale's name, for std::locale and newlocale while the object lives.
    static const char* name();

private:
    oxTestTempDir mFolder{"oxCommaLocale"};
    std::string mPreviousNumeric;
    std::string mPreviousLocPath;
    bool mHadLocPath = false;
    std::string mError;
};

} // namespace ox::test
