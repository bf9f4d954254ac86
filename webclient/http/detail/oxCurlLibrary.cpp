#include "webclient/http/detail/oxCurlLibrary.h"

#include "system/oxLog.h"

// These are the definitions of libcurl's functions inside this library, not
// the checked macros its header puts over some of them. Hidden: exported,
// they would stand in for libcurl's own in every other user of the process,
// libcurl itself among them.
#define CURL_DISABLE_TYPECHECK
#pragma GCC visibility push(hidden)
#include <curl/curl.h>
#pragma GCC visibility pop

#include <dlfcn.h>

#include <cstdarg>
#include <mutex>
#include <string>

namespace ox::http::detail {

// The OpenSSL build, the one this library was compiled against.
const char* const kCurlLibraryFile = "libcurl.so.4";

namespace {

void* openWithDlopen(const char* file)
{
    // Never unmapped: libcurl keeps OpenSSL's state and its own threads'
    // code for as long as the process runs.
    return dlopen(file, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
}

CurlLibraryOpener sOpener = openWithDlopen;

struct Functions {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_global_cleanup) globalCleanup = nullptr;
    decltype(&curl_version) version = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_pause) easyPause = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_multi_init) multiInit = nullptr;
    decltype(&curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&curl_multi_perform) multiPerform = nullptr;
    decltype(&curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&curl_multi_wait) multiWait = nullptr;
    decltype(&curl_multi_poll) multiPoll = nullptr;
    decltype(&curl_multi_wakeup) multiWakeup = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

template <class Function>
bool resolve(void* module, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(module, name));
    return function != nullptr;
}

Functions openLibrary()
{
    Functions f;
    void* module = sOpener(kCurlLibraryFile);
    const char* why = module ? nullptr : dlerror();
    // All or none: a libcurl missing one of them is not the one this
    // library was written for.
    const bool complete =
        module && resolve(module, "curl_global_init", f.globalInit) &&
        resolve(module, "curl_global_cleanup", f.globalCleanup) && resolve(module, "curl_version", f.version) &&
        resolve(module, "curl_easy_init", f.easyInit) && resolve(module, "curl_easy_cleanup", f.easyCleanup) &&
        resolve(module, "curl_easy_setopt", f.easySetopt) && resolve(module, "curl_easy_getinfo", f.easyGetinfo) &&
        resolve(module, "curl_easy_perform", f.easyPerform) && resolve(module, "curl_easy_pause", f.easyPause) &&
        resolve(module, "curl_easy_strerror", f.easyStrerror) && resolve(module, "curl_multi_init", f.multiInit) &&
        resolve(module, "curl_multi_cleanup", f.multiCleanup) &&
        resolve(module, "curl_multi_add_handle", f.multiAddHandle) &&
        resolve(module, "curl_multi_remove_handle", f.multiRemoveHandle) &&
        resolve(module, "curl_multi_perform", f.multiPerform) &&
        resolve(module, "curl_multi_info_read", f.multiInfoRead) && resolve(module, "curl_multi_wait", f.multiWait) &&
        resolve(module, "curl_multi_poll", f.multiPoll) && resolve(module, "curl_multi_wakeup", f.multiWakeup) &&
        resolve(module, "curl_slist_append", f.slistAppend) && resolve(module, "curl_slist_free_all", f.slistFreeAll);
    if (complete)
        return f;
    if (module && !why)
        why = dlerror();
    oxLogObject(oxLogType::CRITICAL, nullptr, nullptr, "OxHttp")
        << "Cannot open " << kCurlLibraryFile << ": " << (why ? why : "unknown error");
    return {};
}

// Null members when libcurl could not be opened.
const Functions& curl()
{
    static std::once_flag opened;
    static Functions functions;
    std::call_once(opened, [] { functions = openLibrary(); });
    return functions;
}

const char kNoLibcurl[] = "libcurl could not be opened";

} // namespace

void setCurlLibraryOpener(CurlLibraryOpener opener)
{
    sOpener = opener ? opener : openWithDlopen;
}

} // namespace ox::http::detail

using ox::http::detail::curl;

CURLcode curl_global_init(long flags)
{
    return curl().globalInit ? curl().globalInit(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup()
{
    if (curl().globalCleanup)
        curl().globalCleanup();
}

// Null without libcurl: the start-up then finds no OpenSSL in it and refuses.
char* curl_version()
{
    return curl().version ? curl().version() : nullptr;
}

CURL* curl_easy_init()
{
    return curl().easyInit ? curl().easyInit() : nullptr;
}

void curl_easy_cleanup(CURL* handle)
{
    if (curl().easyCleanup)
        curl().easyCleanup(handle);
}

// Every option takes one value, whose type its number's range names; the
// value is passed on as that type.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    if (!curl().easySetopt)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = curl().easySetopt(handle, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = curl().easySetopt(handle, option, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = curl().easySetopt(handle, option, va_arg(arguments, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = curl().easySetopt(handle, option, va_arg(arguments, curl_off_t));
    else
        result = curl().easySetopt(handle, option, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

// Every query writes through one pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    if (!curl().easyGetinfo)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    const CURLcode result = curl().easyGetinfo(handle, info, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

CURLcode curl_easy_perform(CURL* handle)
{
    return curl().easyPerform ? curl().easyPerform(handle) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_pause(CURL* handle, int bitmask)
{
    return curl().easyPause ? curl().easyPause(handle, bitmask) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code)
{
    return curl().easyStrerror ? curl().easyStrerror(code) : ox::http::detail::kNoLibcurl;
}

CURLM* curl_multi_init()
{
    return curl().multiInit ? curl().multiInit() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    return curl().multiCleanup ? curl().multiCleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle)
{
    return curl().multiAddHandle ? curl().multiAddHandle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle)
{
    return curl().multiRemoveHandle ? curl().multiRemoveHandle(multi, handle) : CURLM_BAD_HANDLE;
}

// Nothing runs without libcurl: a loop waiting for its transfers ends.
CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    if (curl().multiPerform)
        return curl().multiPerform(multi, running);
    if (running)
        *running = 0;
    return CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left)
{
    if (curl().multiInfoRead)
        return curl().multiInfoRead(multi, left);
    if (left)
        *left = 0;
    return nullptr;
}

CURLMcode curl_multi_wait(CURLM* multi, curl_waitfd extra[], unsigned count, int timeoutMs, int* ready)
{
    return curl().multiWait ? curl().multiWait(multi, extra, count, timeoutMs, ready) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned count, int timeoutMs, int* ready)
{
    return curl().multiPoll ? curl().multiPoll(multi, extra, count, timeoutMs, ready) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_wakeup(CURLM* multi)
{
    return curl().multiWakeup ? curl().multiWakeup(multi) : CURLM_BAD_HANDLE;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    return curl().slistAppend ? curl().slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    if (curl().slistFreeAll)
        curl().slistFreeAll(list);
}
