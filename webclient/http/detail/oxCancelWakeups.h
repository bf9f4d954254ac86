#pragma once

namespace ox::http::detail {

// Which libcurl multi handles wait for the server on behalf of which cancel
// flag, so that whoever sets a flag can wake its requests at once: libcurl
// itself looks at a cancel only about once a second while nothing arrives.
// A multi handle is listed only while its transfer runs, and is woken only
// under the registry's lock, so it cannot be freed under the waker.
class CancelWakeups {
public:
    static void add(const bool* flag, void* multi);
    static void remove(const bool* flag, void* multi);
    // Wakes every transfer listed under the flag; the flag is set before.
    static void wake(const bool* flag);
};

} // namespace ox::http::detail
