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
    // Flushes and closes the current file (the next getStream starts the next
    // file of the series); answers isOk.
    [[nodiscard]] bool close();
    // False once a file could not be opened or some of its rows could not be
    // written; a full disk shows at the latest when the file is closed.
    bool isOk() const;
    // What failed last, naming the file; empty while all is well.
    const std::string& getLastError() const { return mLastError; }

private:
    void finalizeCurrentFile();
    void fail(const std::string& what);

    std::string mFolder;
    std::string mBaseName;
    uint32_t mMaxRows;
    uint32_t mNextFileIndex = 0;
    std::unique_ptr<std::ofstream> mFile;
    std::unique_ptr<oxIoDeviceStdStreamProxy> mDevice;
    std::unique_ptr<oxCsvStream> mStream;
    bool mWriteByteOrderMark;
    std::string mPath; // of the current file
    std::string mLastError;
    bool mOk = true;
};

} // namespace ox
