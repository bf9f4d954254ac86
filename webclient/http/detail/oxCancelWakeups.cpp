#include "webclient/http/detail/oxCancelWakeups.h"

#include <curl/curl.h>

#include <map>
#include <mutex>

namespace ox::http::detail {

namespace {

struct Registry {
    std::mutex mutex;
    std::multimap<const bool*, void*> waiting;
};

// Never destroyed: a request may still end while static objects go away.
Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

} // namespace

void CancelWakeups::add(const bool* flag, void* multi)
{
    if (!flag || !multi)
        return;
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    r.waiting.emplace(flag, multi);
}

void CancelWakeups::remove(const bool* flag, void* multi)
{
    if (!flag || !multi)
        return;
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    auto [first, last] = r.waiting.equal_range(flag);
    for (auto it = first; it != last; ++it) {
        if (it->second == multi) {
            r.waiting.erase(it);
            return;
        }
    }
}

void CancelWakeups::wake(const bool* flag)
{
    if (!flag)
        return;
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    auto [first, last] = r.waiting.equal_range(flag);
    for (auto it = first; it != last; ++it)
        curl_multi_wakeup(static_cast<CURLM*>(it->second));
}

} // namespace ox::http::detail
