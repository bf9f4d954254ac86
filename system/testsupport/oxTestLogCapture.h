#pragma once

#include "system/oxLog.h"
#include "system/oxSystem.h"

#include <string>
#include <vector>

namespace ox::test {

// Starts the system library for the scope (so oxLog::msInstance exists), turns
// DEBUG records on and collects every record written meanwhile.
class oxTestLogCapture {
public:
    struct Record {
        oxLogType type;
        std::string category;
        std::string text;
    };

    explicit oxTestLogCapture(InitType depth = InitType::SystemLight);
    ~oxTestLogCapture();
    oxTestLogCapture(const oxTestLogCapture&) = delete;
    oxTestLogCapture& operator=(const oxTestLogCapture&) = delete;

    const std::vector<Record>& records() const { return mRecords; }
    void clear() { mRecords.clear(); }
    // Records whose text contains the fragment.
    int count(const std::string& fragment) const;

private:
    static void collect(const std::string& text, oxLogType type, const std::string& category, void* self);

    std::vector<Record> mRecords;
};

} // namespace ox::test
