#pragma once

#include "kernel/kydKernelApi.h"

#include "system/oxVariant.h"

#include <string>

namespace kyd {

class oxDMIApplication;

// What it takes to look into a run that did not end cleanly, gathered once
// at construction: the kernel version, the hardware report, the installation
// identifier, the renderer setting, the time and the whole log file of that run.
class KYD_KERNEL_API CrashReport {
public:
    // The application is not owned; its per-user settings are read here only.
    explicit CrashReport(oxDMIApplication* application);
    CrashReport(const CrashReport&);
    CrashReport& operator=(const CrashReport&);
    virtual ~CrashReport();

    // Compact JSON, keys in byte order.
    std::string toJson() const;

    const ox::oxVariantMapImpl& getMap() const { return mReport; }

    // The log text as the report carries it: each CR LF read as LF, and
    // every byte that is not part of valid UTF-8 written as U+FFFD.
    static std::string ToReportText(const std::string& bytes);

protected:
    void initReportMap();

private:
    oxDMIApplication* mApplication;
    ox::oxVariantMapImpl mReport;
};

} // namespace kyd
