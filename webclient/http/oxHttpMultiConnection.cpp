#include "webclient/http/oxHttpMultiConnection.h"

#include "webclient/http/detail/oxHttpState.h"
#include "webclient/http/oxHttpProxyFinder.h"

#include "system/oxLog.h"
#include "system/oxStringUtils.h"
#include "system/oxTimer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace ox::http {

namespace {

// Typical responses fit without reallocation; a buffer that grew past this is
// released after its request so that one big answer does not pin memory.
constexpr size_t kBodyCapacity = 262144;

struct Slot {
    HttpMultiConnection* owner = nullptr;
    HttpProxyFinder finder;
    curl_slist* headerList = nullptr;
    CURL* easy = nullptr;
    CURLM* multi = nullptr; // while the easy handle is added to it
    char errorBuffer[CURL_ERROR_SIZE + 1] = {};
    oxVariant::oxVariantMapImpl headers;
    std::vector<char> body;
    size_t readPosition = 0;
    std::unique_ptr<HttpMultiConnection::Request> request;
    bool dataReceived = false;
    bool cancelled = false;

    ~Slot()
    {
        if (multi)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }
};

size_t collectHeader(char* data, size_t size, size_t count, void* user)
{
    auto* slot = static_cast<Slot*>(user);
    std::string name;
    std::string value;
    HttpMultiConnection::ParseHttpHeader(data, size * count, name, value);
    if (!name.empty())
        slot->headers[name] = value;
    slot->dataReceived = true;
    return slot->cancelled ? 0 : size * count;
}

size_t collectBody(char* data, size_t size, size_t count, void* user)
{
    auto* slot = static_cast<Slot*>(user);
    slot->dataReceived = true;
    slot->body.insert(slot->body.end(), data, data + size * count);
    return slot->cancelled ? 0 : size * count;
}

size_t sendBody(char* buffer, size_t size, size_t count, void* user)
{
    auto* slot = static_cast<Slot*>(user);
    if (slot->cancelled)
        return CURL_READFUNC_ABORT;
    const std::vector<char>& content = slot->request->content;
    const size_t n = std::min(size * count, content.size() - slot->readPosition);
    std::memcpy(buffer, content.data() + slot->readPosition, n);
    slot->readPosition += n;
    return n;
}

int cancelCheck(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Slot*>(user)->cancelled ? 1 : 0;
}

} // namespace

struct HttpMultiConnectionPrivate {
    std::vector<std::unique_ptr<Slot>> slots;
    std::deque<std::unique_ptr<HttpMultiConnection::Request>> queue;
    CURLM* multi = nullptr;

    static void resetSlot(Slot& slot)
    {
        slot.request.reset();
        slot.headers.clear();
        if (slot.body.capacity() > kBodyCapacity)
            std::vector<char>().swap(slot.body);
        slot.body.clear();
        slot.body.reserve(kBodyCapacity);
        slot.errorBuffer[0] = '\0';
        slot.dataReceived = false;
        slot.cancelled = false;
        slot.readPosition = 0;
        if (slot.multi) {
            curl_multi_remove_handle(slot.multi, slot.easy);
            slot.multi = nullptr;
        }
    }

    void startNext(HttpMultiConnection& owner, Slot& slot)
    {
        resetSlot(slot);
        if (queue.empty())
            return;
        slot.request = std::move(queue.front());
        queue.pop_front();
        const HttpMultiConnection::Request& request = *slot.request;
        CURL* easy = slot.easy;
        int result = owner.mParameters.applyParameters(easy, request.url, slot.finder);
        result |= curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        result |= curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
        result |= curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
        result |= curl_easy_setopt(easy, CURLOPT_POST, 0L);
        result |= curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
        result |= curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(request.content.size()));
        bool knownMethod = true;
        switch (request.method) {
        case HttpMultiConnection::Get:
            break;
        case HttpMultiConnection::Post:
            result |= curl_easy_setopt(easy, CURLOPT_POST, 1L);
            break;
        case HttpMultiConnection::Head:
            result |= curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            result |= curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "HEAD");
            break;
        case HttpMultiConnection::Put:
            result |= curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            break;
        case HttpMultiConnection::Delete:
            result |= curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
            break;
        default:
            knownMethod = false;
            break;
        }
        if (!knownMethod) {
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Fail to set easy handle options";
        } else {
            curl_slist_free_all(slot.headerList);
            slot.headerList = nullptr;
            for (const std::string& line : owner.mCommonHeaders)
                slot.headerList = curl_slist_append(slot.headerList, line.c_str());
            slot.headerList = curl_slist_append(slot.headerList, "Connection: Keep-Alive");
            result |= curl_easy_setopt(easy, CURLOPT_HTTPHEADER, slot.headerList);
            const std::string encoded = request.url.toEncodedUrl();
            result |= curl_easy_setopt(easy, CURLOPT_URL, encoded.c_str());
            if (result == 0) {
                const CURLMcode added = curl_multi_add_handle(multi, easy);
                if (added == CURLM_OK) {
                    slot.multi = multi;
                    return;
                }
                oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                    << "Fail to add easy handle to multihandle";
            } else {
                oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                    << "Fail to set easy handle options";
            }
        }
        if (owner.mCallback)
            owner.mCallback(owner, -1, "Setup error", slot.headers, slot.body, owner.mCallbackUserData,
                            slot.request->userData);
        resetSlot(slot);
    }

    void complete(HttpMultiConnection& owner, Slot& slot, CURLcode result)
    {
        long code = -1;
        std::string errorText;
        if (result != CURLE_OK)
            errorText = "Curl error " + std::to_string(int(result)) + " " + slot.errorBuffer;
        else
            curl_easy_getinfo(slot.easy, CURLINFO_RESPONSE_CODE, &code);
        if (owner.mCallback)
            owner.mCallback(owner, code, errorText, slot.headers, slot.body, owner.mCallbackUserData,
                            slot.request->userData);
        resetSlot(slot);
    }
};

HttpMultiConnection::HttpMultiConnection(int maxRequests) : mPrivate(std::make_unique<HttpMultiConnectionPrivate>())
{
    mPrivate->multi = curl_multi_init();
    const int count = std::max(maxRequests, 1);
    for (int i = 0; i < count; ++i) {
        auto slot = std::make_unique<Slot>();
        slot->owner = this;
        slot->easy = curl_easy_init();
        Slot* data = slot.get();
        CURL* easy = slot->easy;
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, data);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, data);
        curl_easy_setopt(easy, CURLOPT_READDATA, data);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, data);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &collectHeader);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collectBody);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &sendBody);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &cancelCheck);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 0L);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 0L);
        curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, slot->errorBuffer);
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        detail::EnableCookieEngine(easy);
        HttpMultiConnectionPrivate::resetSlot(*slot);
        mPrivate->slots.push_back(std::move(slot));
    }
}

HttpMultiConnection::~HttpMultiConnection()
{
    mPrivate->slots.clear();
    mPrivate->queue.clear();
    if (const CURLMcode code = curl_multi_cleanup(mPrivate->multi); code != CURLM_OK) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Error (" << int(code) << ") while releasing curl multi handle";
    }
}

void HttpMultiConnection::setCallback(Callback callback, void* callbackUserData)
{
    mCallback = callback;
    mCallbackUserData = callbackUserData;
}

void HttpMultiConnection::addRequest(std::unique_ptr<Request>& request)
{
    if (request)
        mPrivate->queue.push_back(std::move(request));
}

void HttpMultiConnection::updateConnection(int maxMs)
{
    HttpMultiConnectionPrivate& state = *mPrivate;
    oxHighResTimer timer;
    timer.start();
    bool activity = false;
    do {
        activity = false;
        for (auto& slot : state.slots) {
            if (state.queue.empty())
                break;
            if (!slot->request) {
                state.startNext(*this, *slot);
                activity = true;
            }
        }
        const int added = int(std::count_if(state.slots.begin(), state.slots.end(),
                                            [](const std::unique_ptr<Slot>& slot) { return slot->multi != nullptr; }));
        for (int round = 0; round < 3; ++round) {
            int running = 0;
            const CURLMcode performed = curl_multi_perform(state.multi, &running);
            if (performed != CURLM_OK) {
                oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                    << "Multi perform error " << int(performed);
                continue;
            }
            // A finished transfer is collected at once: waiting first would
            // leave its slot idle for the whole wait.
            if (running < added) {
                activity = true;
                break;
            }
            int ready = 0;
            if (curl_multi_wait(state.multi, nullptr, 0, 5, &ready) == CURLM_OK && ready > 0) {
                activity = true;
                break;
            }
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(state.multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            auto found = std::find_if(state.slots.begin(), state.slots.end(),
                                      [&](const std::unique_ptr<Slot>& slot) { return slot->easy == message->easy_handle; });
            if (found == state.slots.end()) {
                oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Unknown easy handle";
                break;
            }
            Slot& slot = **found;
            const CURLcode result = message->data.result;
            if (const CURLMcode removed = curl_multi_remove_handle(state.multi, slot.easy); removed != CURLM_OK) {
                oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                    << "Fail to remove handle " << int(removed);
            }
            slot.multi = nullptr;
            state.complete(*this, slot, result);
            state.startNext(*this, slot);
            activity = true;
        }
        for (const auto& slot : state.slots)
            activity = activity || slot->dataReceived;
    } while (activity && int64_t(timer.getElapsedTimeInMilliSec()) < maxMs);
}

void HttpMultiConnection::cancelRequests(bool keepRunning)
{
    mPrivate->queue.clear();
    if (keepRunning)
        return;
    for (auto& slot : mPrivate->slots)
        slot->cancelled = true;
}

bool HttpMultiConnection::isAllRequestsDone() const
{
    if (!mPrivate->queue.empty())
        return false;
    return std::none_of(mPrivate->slots.begin(), mPrivate->slots.end(),
                        [](const std::unique_ptr<Slot>& slot) { return slot->request != nullptr; });
}

void HttpMultiConnection::ParseHttpHeader(const char* data, size_t length, std::string& name, std::string& value)
{
    name.clear();
    value.clear();
    const std::string line(data, length);
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
        name = line;
        oxStringUtils::trim(name);
        return;
    }
    if (colon > 0) {
        name = line.substr(0, colon);
        oxStringUtils::toLower(name);
        oxStringUtils::trim(name);
    }
    if (colon + 1 < line.size()) {
        value = line.substr(colon + 1);
        oxStringUtils::trim(value);
    }
}

} // namespace ox::http
