#pragma once

#include "system/oxSystemApi.h"

#include "system/oxVariant.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ox {

// Reads a UTF-8 CSV file into rows of values, whole or in batches, holding at
// most 1 MiB of the file besides the table. A leading byte-order mark is
// skipped. With type guessing a cell becomes INTEGER, REAL or STRING by its
// text; without, every cell is a STRING.
class OX_SYSTEM_API oxCsvFileReader {
public:
    using Table = std::vector<std::vector<oxVariant>>;

    explicit oxCsvFileReader(bool enableTypeGuess = true);
    ~oxCsvFileReader();
    oxCsvFileReader(const oxCsvFileReader&) = delete;
    oxCsvFileReader& operator=(const oxCsvFileReader&) = delete;

    // Opens the file; on failure getLastError() says so and parsing fails.
    void setFileName(const std::string& path);
    void setColumnDelimiter(char delimiter) { mColumnDelimiter = delimiter; }
    void setStringDelimiter(char delimiter) { mStringDelimiter = delimiter; }
    void setEnableTypeGuess(bool enable) { mTypeGuess = enable; }
    // Limits for files from outside, 0 for none (the default): a cell longer
    // than maxCellBytes or a row of more than maxRowCells cells fails the
    // parse before it can take memory in proportion to a hostile file.
    void setCellLimits(uint64_t maxCellBytes, uint64_t maxRowCells)
    {
        mMaxCellBytes = maxCellBytes;
        mMaxRowCells = maxRowCells;
    }

    [[nodiscard]] bool parseCsvFile();
    // Rewinds, then reads up to maxRows rows.
    [[nodiscard]] bool parseFirst(bool& done, uint64_t maxRows);
    // Reads up to maxRows further rows, keeping or clearing those read before.
    [[nodiscard]] bool parseNext(bool& done, bool clearTable, uint64_t maxRows);

    const Table& getTable() const { return mTable; }
    uint32_t getMaxColumnCount() const { return mMaxColumnCount; }
    const std::string& getLastError() const { return mLastError; }
    // A quoted section still open at the end of the file takes the rest of
    // the file as its cell, which is no error here; a reader of files from
    // outside can tell the user where that quote opened (a byte offset).
    bool hasUnclosedQuote() const { return mUnclosedQuoteAt != kNoOffset; }
    uint64_t getUnclosedQuoteOffset() const { return mUnclosedQuoteAt; }

protected:
    bool startParsing();
    // Refills the read window when fewer than 4 bytes are left in it.
    bool getData(bool& fetched);

private:
    static constexpr uint64_t kNoOffset = ~uint64_t(0);

    void finishCell();
    void finishRow();

    std::unique_ptr<std::ifstream> mFile;
    size_t mWindowBegin = 0;
    size_t mWindowEnd = 0;
    uint64_t mFileSize = 0;
    uint64_t mBytesRead = 0;
    Table mTable;
    std::string mFileName;
    std::string mLastError;
    std::vector<char> mCell;
    std::vector<char> mReadBuffer;
    std::vector<char> mRowText;
    std::vector<uint64_t> mRowCellLengths;
    uint64_t mQuoteOpenedAt = 0;
    uint64_t mUnclosedQuoteAt = kNoOffset;
    uint64_t mMaxCellBytes = 0;
    uint64_t mMaxRowCells = 0;
    uint32_t mMaxColumnCount = 0;
    int32_t mColumnDelimiter = ',';
    int32_t mStringDelimiter = '"';
    bool mTypeGuess;
};

} // namespace ox
