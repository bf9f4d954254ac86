#pragma once

#include "kernel/kydKernelApi.h"

#include "system/oxVariant.h"

#include <cstdint>
#include <string>

namespace kyd {

// Usage figures of one run: the facts of the run with the finished sessions
// (the report map, what toJson writes), and the counters of the session in
// progress. Entries are addressed by "/"-separated paths; session chooses the
// session map. No operation fails: an entry of another type is left alone,
// and a missing path is added with an UNKNOWN value (null in the JSON).
class KYD_KERNEL_API ActivityReport {
public:
    ActivityReport();
    ActivityReport(const ActivityReport&);
    ActivityReport& operator=(const ActivityReport&);
    virtual ~ActivityReport();

    // Files the session in progress when it loaded something, then opens a new one.
    void createReportSession();

    // Replaces an entry of any type but UNKNOWN (the type may change).
    void updateMap(const std::string& path, const ox::oxVariant& value, bool session);
    // INTEGER entries only.
    void setCount(const std::string& path, uint64_t value, bool session);
    void updateCount(const std::string& path, int delta, bool session);

    // In the list at path, adds 1 to field of the entry whose "ext" is ext
    // (byte for byte), creating the entry when missing.
    void incrementFieldExtension(const std::string& path, const std::string& field, const std::string& ext,
                                 bool session);
    void incrementCountExtension(const std::string& path, const std::string& ext, bool session);
    // In the list at path, appends value to the list field of the entry whose
    // "ext" is ext, creating either when missing; equal values are kept.
    void appendfieldExtension(const std::string& path, const std::string& field, const std::string& ext,
                              const std::string& value, bool session);
    // Appends value to the list at path unless an equal text is in it.
    void appendExtension(const std::string& path, const std::string& value, bool session);

    // The report map as compact JSON, keys in byte order.
    std::string toJson() const;

    ox::oxVariantMapImpl& getMap(bool session) { return session ? mSession : mReport; }
    const ox::oxVariantMapImpl& getMap(bool session) const { return session ? mSession : mReport; }

protected:
    void initReportMap();

private:
    // Created as UNKNOWN when missing.
    ox::oxVariant& editValuePath(const std::string& path, bool session);
    // The list at path, or null when the entry is not a list.
    ox::oxVariantListImpl* editList(const std::string& path, bool session);

    ox::oxVariantMapImpl mReport;
    ox::oxVariantMapImpl mSession;
};

} // namespace kyd
