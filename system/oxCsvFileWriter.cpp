#include "system/oxCsvFileWriter.h"

#include "system/oxCsvStream.h"
#include "system/oxIoDeviceStdStreamProxy.h"
#include "system/oxLog.h"

namespace ox {

oxCsvFileWriter::oxCsvFileWriter(const std::string& folder, const std::string& baseName, uint32_t maxRowsPerFile,
                                 char columnSeparator, char stringDelimiter, const std::string& lineEnd,
                                 bool writeByteOrderMark)
    : mFolder(folder),
      mBaseName(baseName),
      mMaxRows(maxRowsPerFile < 2 ? 1 : maxRowsPerFile),
      mStream(std::make_unique<oxCsvStream>(nullptr, columnSeparator, stringDelimiter, lineEnd)),
      mWriteByteOrderMark(writeByteOrderMark)
{}

oxCsvFileWriter::~oxCsvFileWriter()
{
    finalizeCurrentFile();
}

void oxCsvFileWriter::finalizeCurrentFile()
{
    mStream->setDevice(nullptr);
    mDevice.reset();
    mFile.reset();
}

oxCsvStream& oxCsvFileWriter::getStream()
{
    if (mStream->getNextCellRowIndex() >= mMaxRows && mStream->getNextCellColIndex() == 0)
        finalizeCurrentFile();
    if (!mDevice) {
        std::string path = mFolder + "/" + mBaseName;
        if (mNextFileIndex != 0)
            path += " (" + std::to_string(mNextFileIndex) + ")";
        path += ".csv";
        ++mNextFileIndex;
        mFile = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
        mDevice = std::make_unique<oxIoDeviceStdStreamProxy>(nullptr, mFile.get());
        if (mFile->is_open()) {
            if (mWriteByteOrderMark)
                mDevice->writeBytes("\xEF\xBB\xBF", 3);
            mStream->setDevice(mDevice.get());
        } else {
            // The device stays, so the failed file is not retried: every later cell fails.
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Fail to open csv file " << path;
            mStream->setDevice(nullptr);
        }
    }
    return *mStream;
}

} // namespace ox
