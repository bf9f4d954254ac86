#include "system/testsupport/oxTestLogCapture.h"

namespace ox::test {

oxTestLogCapture::oxTestLogCapture(InitType depth)
{
    initializeOxSystem(depth);
    oxLog::edit().setLogTypeEnabled(oxLogType::DEBUG, true);
    oxLog::edit().setEchoToConsole(false);
    oxLog::edit().installCustomHandler(&collect, this);
}

oxTestLogCapture::~oxTestLogCapture()
{
    oxLog::edit().installCustomHandler(nullptr, nullptr);
    oxLog::edit().setLogTypeEnabled(oxLogType::DEBUG, false);
    terminateOxSystem();
}

int oxTestLogCapture::count(const std::string& fragment) const
{
    int n = 0;
    for (const Record& record : mRecords)
        if (record.text.find(fragment) != std::string::npos)
            ++n;
    return n;
}

void oxTestLogCapture::collect(const std::string& text, oxLogType type, const std::string& category, void* self)
{
    static_cast<oxTestLogCapture*>(self)->mRecords.push_back({type, category, text});
}

} // namespace ox::test
