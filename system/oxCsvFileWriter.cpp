/*
 * Moves one cell stream from file to file. getStream chooses the moment: between two rows it
 * closes a full file, opens the next and attaches the stream to it. Failures to open or flush a
 * file land in one lasting flag and message, which close reports once the last rows are out.
 */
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

// Nothing sets mOk back to true, so one lost file marks the whole series as failed even when later
// files succeed.
void oxCsvFileWriter::fail(const std::string& what)
{
    mOk = false;
    mLastError = what;
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << what;
}

void oxCsvFileWriter::finalizeCurrentFile()
{
    // Rows still in the file's buffer reach the disk only now: a full disk
    // shows here, not while they were written.
    if (mFile && mFile->is_open()) {
        mFile->flush();
        bool lost = !*mFile;
        mFile->close();
        lost = lost || mFile->fail();
        if (lost)
            fail("Fail to write csv file " + mPath);
    }
    // The stream points at the device, which was given the file, so they are let go in that order.
    mStream->setDevice(nullptr);
    mDevice.reset();
    mFile.reset();
    mPath.clear();
}

bool oxCsvFileWriter::close()
{
    finalizeCurrentFile();
    return mOk;
}

bool oxCsvFileWriter::isOk() const
{
    return mOk && (!mFile || !mFile->is_open() || *mFile);
}

oxCsvStream& oxCsvFileWriter::getStream()
{
    // Column 0 means that no row is half written, so a call in mid-row never splits it. With
    // mMaxRows 2, the call after the second row end sees row 2, column 0 and closes the file.
    if (mStream->getNextCellRowIndex() >= mMaxRows && mStream->getNextCellColIndex() == 0)
        finalizeCurrentFile();
    if (!mDevice) {
        std::string path = mFolder + "/" + mBaseName;
        if (mNextFileIndex != 0)
            path += " (" + std::to_string(mNextFileIndex) + ")";
        path += ".csv";
        // Counted before the open, so a name that failed is not tried again after close.
        ++mNextFileIndex;
        mFile = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
        mPath = path;
        mDevice = std::make_unique<oxIoDeviceStdStreamProxy>(nullptr, mFile.get());
        if (mFile->is_open()) {
            if (mWriteByteOrderMark)
                mDevice->writeBytes("\xEF\xBB\xBF", 3);
            mStream->setDevice(mDevice.get());
        } else {
            // The device stays, so the failed file is not retried: every later cell fails.
            fail("Fail to open csv file " + path);
            mStream->setDevice(nullptr);
        }
    }
    return *mStream;
}

} // namespace ox
