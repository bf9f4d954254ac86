/*
 * Runs the web client's start-up against a replaced opener for libcurl and counts how often that
 * opener is called. Each case does its work inside EXPECT_EXIT, in a child process that ends with
 * _Exit: code 0 means every check held, and another code tells which step failed. The opener has
 * to be set before initializeOxHttp, because that is the call that opens the library.
 */
#include "webclient/http/detail/oxCurlLibrary.h"
#include "webclient/http/detail/oxHttpState.h"
#include "webclient/http/oxHttp.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/net/oxUrl.h"

#include "system/oxLog.h"
#include "system/oxSystem.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace http = ox::http;

// Each case runs in a process of its own: libcurl is opened once a process.
int sOpens = 0;
std::vector<std::string> sSystemLog;

// RTLD_NODELETE keeps the library mapped even after a dlclose, so pointers into it stay valid for
// the rest of the process.
void* countedDlopen(const char* file)
{
    ++sOpens;
    return dlopen(file, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
}

void* missingLibrary(const char*)
{
    ++sOpens;
    return nullptr;
}

// The lambda captures nothing and writes to the global list. Source and text are joined as
// "OxHttp: ...", the form the expected lines below are written in.
void collectSystemLog()
{
    ox::oxLog::setSystemLogSink([](const std::string& source, ox::oxLogType, const std::string& text) {
        sSystemLog.push_back(source + ": " + text);
    });
}

// An expected code of 0 accepts any HTTP status, so a false result here can only come from the
// transfer itself. The error text must be filled too.
bool failedTransfer()
{
    http::HttpConnection connection;
    return !connection.getHttpData(ox::Url("http://127.0.0.1:1/"), "", 0, nullptr, nullptr) &&
           !connection.getLastErrorMsg().empty();
}

TEST(CurlLibrary, IsOpenedOnceAtTheFirstStartOfTheWebClient)
{
    // The threadsafe style runs the test binary anew for the child, so sOpens starts at 0 there
    // and the opener is set before anything was opened.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            http::detail::setCurlLibraryOpener(countedDlopen);
            ox::initializeOxSystem(ox::InitType::SystemFull);
            if (sOpens != 0)
                std::_Exit(2);
            ox::initializeOxHttp(false, http::ResolveAny, http::NoProxy);
            if (sOpens != 1 || http::detail::getCurlOpenSSLVersion() == ox::oxOpenSSL::Unknown)
                std::_Exit(3);
            ox::terminateOxHttp();
            ox::initializeOxHttp(false, http::ResolveAny, http::NoProxy);
            if (!failedTransfer() || sOpens != 1)
                std::_Exit(4);
            ox::terminateOxHttp();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// A missing libcurl is a libcurl without OpenSSL to the start-up, which
// refuses it as such; said once, it never turns a transfer into a crash.
TEST(CurlLibrary, AMissingLibcurlIsReportedOnceAndRefusesTheStart)
{
    // The child needs fresh statics here as well: the opener, the open count and the log all live
    // for the whole process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            http::detail::setCurlLibraryOpener(missingLibrary);
            ox::initializeOxSystem(ox::InitType::SystemFull);
            collectSystemLog();
            try {
                ox::initializeOxHttp(false, http::ResolveAny, http::NoProxy);
                // Reaching this line means that the start went through without a library, so it
                // gets an exit code of its own.
                std::_Exit(2);
            } catch (const std::runtime_error& error) {
                if (std::string(error.what()) != "OxHttp : ssl versionning error")
                    std::_Exit(3);
            }
            if (sSystemLog.size() != 2 || sSystemLog[0].rfind("OxHttp: Cannot open libcurl.so.4: ", 0) != 0 ||
                sSystemLog[1] != "OxHttp: Cannot get curl openssl version (unknown version)")
                std::_Exit(4);
            // Started past the version check, it still has nothing to send with.
            http::detail::setCurlVersionTextProvider([] { return "libcurl/7.88.1 OpenSSL/3.0.11"; });
            ox::initializeOxHttp(false, http::ResolveAny, http::NoProxy);
            if (!ox::IsOxHttpInitialized() || !failedTransfer())
                std::_Exit(5);
            ox::terminateOxHttp();
            if (sOpens != 1 || sSystemLog.size() != 2)
                std::_Exit(6);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
