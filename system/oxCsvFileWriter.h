#pragma once

#include "system/oxSystemApi.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace ox {

class oxCsvStream;
class oxIoDeviceStdStreamProxy;

// Spreads rows over "<folder>/<base>.csv", "<base> (1).csv", ... of at most a
// given number of rows each. Fetch the stream once per row.
class OX_SYSTEM_API oxCsvFileWriter {
public:
    oxCsvFileWriter(const std::string& folder, const std::string& baseName, uint32_t maxRowsPerFile,
                    char columnSeparator, char stringDelimiter, const std::string& lineEnd, bool writeByteOrderMark);
    ~oxCsvFileWriter();
    oxCsvFileWriter(const oxCsvFileWriter&) = delete;
    oxCsvFileWriter& operator=(const oxCsvFileWriter&) = delete;

    // Opens the next file when the current one is full (or none is open yet).
    oxCsvStream& getStream();

private:
    void finalizeCurrentFile();

    std::string mFolder;
    std::string mBaseName;
    uint32_t mMaxRows;
    uint32_t mNextFileIndex = 0;
    std::unique_ptr<std::ofstream> mFile;
    std::unique_ptr<oxIoDeviceStdStreamProxy> mDevice;
    std::unique_ptr<oxCsvStream> mStream;
    bool mWriteByteOrderMark;
};

} // namespace ox
