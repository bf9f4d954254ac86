#pragma once

#include "kernel/kydKernelApi.h"

#include "system/oxVariant.h"

#include <string>

namespace kyd {

// Usage figures of one run: the facts of the run with the finished sessions
// (the report map), and the counters of the session in progress. Entries
// are addressed by "/"-separated paths; session chooses the session map.
class KYD_KERNEL_API ActivityReport {
public:
    ActivityReport();
    ActivityReport(const ActivityReport&);
    ActivityReport& operator=(const ActivityReport&);
    virtual ~ActivityReport();

    // Keeps the session in progress when it loaded something, then opens a new one.
    void createReportSession();
    // Adds 1 to field of the entry whose "ext" is ext in the list at path,
    // creating the entry when missing. Nothing when the path is not a list.
    void incrementFieldExtension(const std::string& path, const std::string& field, const std::string& ext,
                                 bool session);
    // Created as UNKNOWN when missing.
    ox::oxVariant& editValuePath(const std::string& path, bool session);
    ox::oxVariantMapImpl& getMap(bool session) { return session ? mSession : mReport; }
    const ox::oxVariantMapImpl& getMap(bool session) const { return session ? mSession : mReport; }

protected:
    void initReportMap();

private:
    ox::oxVariantMapImpl mReport;
    ox::oxVariantMapImpl mSession;
};

} // namespace kyd
