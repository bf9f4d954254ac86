/*
 * Turns values into delimited text one cell at a time. The value operators format their argument
 * and hand it to writeCell, which first writes what separates the cell from the one before, then
 * the text, quoted where needed. EndOfRow mainly moves the row and column counters that steer
 * this. After a failed write nothing more is written until setDevice starts over.
 */
#include "system/oxCsvStream.h"

#include "system/oxIoDevice.h"
#include "system/oxStringUtils.h"

namespace ox {

oxCsvStream::oxCsvStream(oxIoDevice* device, char columnSeparator, char stringDelimiter, const std::string& lineEnd)
    : mLineEnd(lineEnd), mDevice(device), mSeparator(columnSeparator), mDelimiter(stringDelimiter)
{}

void oxCsvStream::setDevice(oxIoDevice* device)
{
    mDevice = device;
    mRow = 0;
    mColumn = 0;
    mOk = true;
    // Swapping with a new vector gives the memory back, where clear would keep the capacity of the
    // largest cell quoted so far.
    std::vector<char>().swap(mScratch);
}

// Needs a device, which the callers check first. A short write counts as a failure.
bool oxCsvStream::write(const char* data, uint64_t length)
{
    return mDevice->writeBytes(data, length) == length;
}

void oxCsvStream::writeCell(const char* data, uint64_t length)
{
    if (!mOk || !mDevice) {
        mOk = false;
        return;
    }
    // With LF as line end, the rows a,b and c go out as a, then the separator and b, then LF and
    // c.
    if (mColumn != 0)
        mOk = write(&mSeparator, 1);
    else if (mRow != 0)
        mOk = write(mLineEnd.data(), mLineEnd.size());
    ++mColumn;
    // Kept for EndOfRow, since only there is it known that no second cell followed.
    mFirstCellEmpty = mColumn == 1 && length == 0;
    if (length == 0)
        return;

    bool quote = false;
    for (uint64_t i = 0; i < length && !quote; ++i) {
        const char c = data[i];
        // Line breaks are quoted too, or a reader would split the cell into rows.
        quote = c == mSeparator || c == mDelimiter || c == '\n' || c == '\r';
    }
    if (!quote) {
        if (mOk)
            mOk = write(data, length);
        return;
    }
    // The cell a"b becomes a""b here and then goes out between two delimiters. The 8 spare bytes
    // let up to 8 delimiters be doubled without growing the buffer.
    mScratch.clear();
    mScratch.reserve(static_cast<size_t>(length + 8));
    for (uint64_t i = 0; i < length; ++i) {
        mScratch.push_back(data[i]);
        if (data[i] == mDelimiter)
            mScratch.push_back(data[i]);
    }
    if (mOk)
        mOk = write(&mDelimiter, 1);
    if (mOk)
        mOk = write(mScratch.data(), mScratch.size());
    if (mOk)
        mOk = write(&mDelimiter, 1);
}

oxCsvStream& oxCsvStream::operator<<(bool value)
{
    writeCell(value ? "true" : "false", value ? 4 : 5);
    return *this;
}

oxCsvStream& oxCsvStream::operator<<(char value)
{
    // Plain char is signed on some platforms and unsigned on others; the cast makes byte 0xFF give
    // -1 on all of them.
    writeCell(oxStringUtils::fromInt(static_cast<signed char>(value), 1));
    return *this;
}

oxCsvStream& oxCsvStream::operator<<(unsigned char value)
{
    writeCell(oxStringUtils::fromUInt(value, 1));
    return *this;
}

oxCsvStream& oxCsvStream::operator<<(short value)
{
    writeCell(oxStringUtils::fromInt(value, 1));
    return *this;
}

oxCsvStream& oxCsvStream::operator<<(unsigned short value)
{
    writeCell(oxStringUtils::fromUInt(value, 1));
    return *this;
}

oxCsvStream& oxCsvStream::operator<<(int value)
{
    writeCell(oxStringUtils::fromInt(value, 1));
    return *this;
}

oxCsvStream& oxCsvStream::operator<<(unsigned int value)
{
    writeCell(oxStringUtils::fromUInt(value, 1));
    return *this;
}

oxCsvStream& oxCsvStream::operator<<(int64_t value)
{
    writeCell(oxStringUtils::fromInt64(value, 1));
    return *this;
}

oxCsvStream& oxCsvStream::operator<<(uint64_t value)
{
    writeCell(oxStringUtils::fromUInt64(value, 1));
    return *this;
}

oxCsvStream& oxCsvStream::operator<<(float value)
{
    writeCell(oxStringUtils::fromFloat(value, 3));
    return *this;
}

oxCsvStream& oxCsvStream::operator<<(double value)
{
    writeCell(oxStringUtils::fromFloat(value, 3));
    return *this;
}

oxCsvStream& oxCsvStream::operator<<(const std::string& value)
{
    writeCell(value);
    return *this;
}

oxCsvStream& oxCsvStream::operator<<(const char* value)
{
    if (value)
        writeCell(value, std::char_traits<char>::length(value));
    return *this;
}

oxCsvStream& oxCsvStream::operator<<(EndOfRow)
{
    if (!mDevice) {
        mOk = false;
        return *this;
    }
    // A lone empty cell would leave an empty line, or nothing at the end of
    // the file, which a reader cannot tell from no row: write it quoted.
    if (mColumn == 1 && mFirstCellEmpty && mOk) {
        const char quotes[2] = {mDelimiter, mDelimiter};
        mOk = write(quotes, 2);
    }
    // The row counts even after a failed write, as long as a device is set.
    ++mRow;
    mColumn = 0;
    return *this;
}

} // namespace ox
