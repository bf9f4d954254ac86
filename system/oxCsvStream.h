#pragma once

#include "system/oxSystemApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox {

class oxIoDevice;

// Writes cells and row ends as comma-separated text. Cells holding the
// separator, the string delimiter, CR or LF are quoted (delimiters doubled),
// so a reader gets the same rows back; a row of one empty cell is written as
// two delimiters. The line end goes before each later row's first cell: a
// file never ends with a line end.
class OX_SYSTEM_API oxCsvStream {
public:
    struct EndOfRow {};

    oxCsvStream(oxIoDevice* device, char columnSeparator, char stringDelimiter, const std::string& lineEnd);

    // Starts over on another device (row and column back to 0, ok again).
    void setDevice(oxIoDevice* device);

    oxCsvStream& operator<<(bool value);
    // The decimal text of the signed value: 'A' gives 65.
    oxCsvStream& operator<<(char value);
    oxCsvStream& operator<<(unsigned char value);
    oxCsvStream& operator<<(short value);
    oxCsvStream& operator<<(unsigned short value);
    oxCsvStream& operator<<(int value);
    oxCsvStream& operator<<(unsigned int value);
    oxCsvStream& operator<<(int64_t value);
    oxCsvStream& operator<<(uint64_t value);
    // Three significant digits in the classic locale.
    oxCsvStream& operator<<(float value);
    oxCsvStream& operator<<(double value);
    oxCsvStream& operator<<(const std::string& value);
    // A null pointer writes nothing and stays in the same column.
    oxCsvStream& operator<<(const char* value);
    oxCsvStream& operator<<(EndOfRow);

    bool isOk() const { return mOk; }
    void setError() { mOk = false; }
    uint32_t getNextCellColIndex() const { return mColumn; }
    uint32_t getNextCellRowIndex() const { return mRow; }

private:
    void writeCell(const char* data, uint64_t length);
    void writeCell(const std::string& text) { writeCell(text.data(), text.size()); }
    bool write(const char* data, uint64_t length);

    std::vector<char> mScratch;
    std::string mLineEnd;
    oxIoDevice* mDevice;
    uint32_t mRow = 0;
    uint32_t mColumn = 0;
    char mSeparator;
    char mDelimiter;
    bool mOk = true;
    bool mFirstCellEmpty = false;
};

} // namespace ox
