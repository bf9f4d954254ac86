#pragma once

// What the benchmarks measure of their own process (Linux).

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace ox::bench {

// CPU time of the process (user and system, every thread), in ms: steadier
// than wall time on a shared machine.
inline double cpuMilliseconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A size line of /proc/self/status ("VmRSS:", "VmHWM:") in MiB.
inline double statusMiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            double kib = 0.0;
            status >> kib;
            return kib / 1024.0;
        }
        std::getline(status, key);
    }
    return 0.0;
}

inline double residentMiB()
{
    return statusMiB("VmRSS:");
}

} // namespace ox::bench
