#include "system/oxCsvFileReader.h"

#include <utf8cpp/utf8.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

namespace ox {

namespace {
constexpr uint64_t kReadBufferSize = 1024 * 1024;
constexpr size_t kMaxHeaderCell = 65535;
} // namespace

oxCsvFileReader::oxCsvFileReader(bool enableTypeGuess) : mTypeGuess(enableTypeGuess)
{
    mCell.reserve(1024);
    mRowText.reserve(131072);
    mRowCellLengths.reserve(128);
}

oxCsvFileReader::~oxCsvFileReader() = default;

void oxCsvFileReader::setFileName(const std::string& path)
{
    if (path == mFileName)
        return;
    mFileName = path;
    mFile.reset();
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (file->is_open())
        mFile = std::move(file);
    else
        mLastError = "Failed to open the file";
    mFileSize = 0;
    mBytesRead = 0;
}

bool oxCsvFileReader::startParsing()
{
    mLastError.clear();
    mTable.clear();
    mReadBuffer.clear();
    mCell.clear();
    mRowText.clear();
    mRowCellLengths.clear();
    mWindowBegin = mWindowEnd = 0;
    mMaxColumnCount = 0;
    mBytesRead = 0;
    mUnclosedQuoteAt = kNoOffset;
    if (!mFile)
        return false;
    mFile->clear();
    mFile->seekg(0, std::ios::end);
    const std::streamoff size = mFile->tellg();
    mFileSize = size > 0 ? static_cast<uint64_t>(size) : 0;
    mFile->seekg(0, std::ios::beg);
    return true;
}

bool oxCsvFileReader::getData(bool& fetched)
{
    fetched = false;
    if (!mFile)
        return false;
    bool first = false;
    if (mReadBuffer.empty()) {
        mReadBuffer.resize(static_cast<size_t>(std::min(mFileSize, kReadBufferSize)));
        mWindowBegin = mWindowEnd = 0;
        first = true;
    }
    if (mBytesRead >= mFileSize)
        return true;
    fetched = true;
    const size_t left = mWindowEnd - mWindowBegin;
    if (left >= 4)
        return true;
    // A UTF-8 sequence has at most 4 bytes: refilling below 4 means the decoder
    // only ever meets a sequence cut by the end of the file.
    std::memmove(mReadBuffer.data(), mReadBuffer.data() + mWindowBegin, left);
    const uint64_t wanted = std::min<uint64_t>(mReadBuffer.size() - left, mFileSize - mBytesRead);
    mFile->read(mReadBuffer.data() + left, static_cast<std::streamsize>(wanted));
    const uint64_t got = static_cast<uint64_t>(mFile->gcount());
    mBytesRead += got;
    if (got < wanted)
        mFileSize = mBytesRead; // the file shrank meanwhile: take what is there
    mWindowBegin = 0;
    mWindowEnd = left + static_cast<size_t>(got);
    if (first && mWindowEnd >= 3 && std::memcmp(mReadBuffer.data(), "\xEF\xBB\xBF", 3) == 0)
        mWindowBegin = 3; // the mark our own writer puts first is not part of the first cell
    return true;
}

void oxCsvFileReader::finishCell()
{
    mRowCellLengths.push_back(mCell.size());
    mRowText.insert(mRowText.end(), mCell.begin(), mCell.end());
    mCell.clear();
}

void oxCsvFileReader::finishRow()
{
    std::vector<oxVariant> row;
    row.reserve(mRowCellLengths.size());
    const char* text = mRowText.data();
    for (uint64_t length : mRowCellLengths) {
        const auto size = static_cast<size_t>(length);
        if (mTypeGuess)
            row.push_back(oxVariant::BuildFromString(std::string(text, size)));
        else
            row.emplace_back(oxVariant::STRING).editString().assign(text, size); // no temporary copy
        text += size;
    }
    mMaxColumnCount = std::max<uint32_t>(mMaxColumnCount, static_cast<uint32_t>(row.size()));
    mTable.push_back(std::move(row));
    mRowText.clear();
    mRowCellLengths.clear();
}

bool oxCsvFileReader::parseNext(bool& done, bool clearTable, uint64_t maxRows)
{
    if (clearTable)
        mTable.clear();
    mCell.clear();
    mRowText.clear();
    mRowCellLengths.clear();
    done = false;
    uint64_t rowsRead = 0;
    bool inQuotes = false;
    bool cellQuoted = false; // the current cell opened quotes, even if it holds nothing
    uint32_t previous = 0;
    bool rowPending = false;
    bool fetched = false;
    if (!getData(fetched))
        return false;
    if (mWindowBegin == mWindowEnd) {
        done = true;
        return true;
    }
    auto appendBytes = [this](const char* from, const char* to) {
        if (to - from == 1)
            mCell.push_back(*from);
        else
            mCell.insert(mCell.end(), from, to);
    };
    const uint32_t delimiter = static_cast<uint32_t>(mStringDelimiter);
    const uint32_t separator = static_cast<uint32_t>(mColumnDelimiter);
    // A cell only grows: checking after a run fails where checking every byte would.
    // The test runs for nearly every byte that is not plain: a cell within
    // both limits answers with one comparison, and only a refusal builds text.
    const size_t quietCellBytes =
        mMaxCellBytes != 0 ? static_cast<size_t>(std::min<uint64_t>(mMaxCellBytes, kMaxHeaderCell)) : kMaxHeaderCell;
    auto cellTooLarge = [this, quietCellBytes] {
        if (mCell.size() <= quietCellBytes) [[likely]]
            return false;
        if (mCell.size() > kMaxHeaderCell && mTable.empty()) {
            mLastError = "Header cell size during parsing exceed max size of 65535 characters";
            return true;
        }
        if (mMaxCellBytes != 0 && mCell.size() > mMaxCellBytes) {
            mLastError = "A cell exceeds the limit of " + std::to_string(mMaxCellBytes) + " bytes";
            return true;
        }
        return false;
    };
    // ASCII bytes that are plain cell content where they stand.
    auto isPlain = [delimiter, separator](unsigned char byte, bool quoted) {
        return byte < 0x80 && byte != delimiter && (quoted || (byte != separator && byte != '\n' && byte != '\r'));
    };
    try {
        while (mWindowBegin < mWindowEnd) {
            const char* begin = mReadBuffer.data() + mWindowBegin;
            // Runs of plain bytes go to the cell at once: taken one by one, the
            // decoding and tests below cost far more than the bytes themselves.
            if (!inQuotes || previous != delimiter) {
                const char* const windowEnd = mReadBuffer.data() + mWindowEnd;
                const char* stop = begin;
                while (stop != windowEnd && isPlain(static_cast<unsigned char>(*stop), inQuotes))
                    ++stop;
                if (stop != begin) {
                    mCell.insert(mCell.end(), begin, stop);
                    previous = static_cast<unsigned char>(stop[-1]);
                    rowPending = true;
                    mWindowBegin += static_cast<size_t>(stop - begin);
                    if (cellTooLarge())
                        return false;
                    if (mWindowEnd - mWindowBegin < 4)
                        getData(fetched);
                    continue;
                }
                // An escaped delimiter inside quotes, both bytes at once: the
                // same as the two steps below, which quoted exports with
                // quotes in their cells would otherwise take for every pair.
                if (inQuotes && stop + 1 < windowEnd && static_cast<unsigned char>(stop[0]) == delimiter &&
                    static_cast<unsigned char>(stop[1]) == delimiter) {
                    mCell.push_back(static_cast<char>(delimiter));
                    previous = 0;
                    rowPending = true;
                    mWindowBegin += 2;
                    if (cellTooLarge())
                        return false;
                    if (mWindowEnd - mWindowBegin < 4)
                        getData(fetched);
                    continue;
                }
            }
            const char* it = begin;
            uint32_t c;
            if (static_cast<unsigned char>(*it) < 0x80)
                c = static_cast<unsigned char>(*it++);
            else
                c = utf8::next(it, static_cast<const char*>(mReadBuffer.data() + mWindowEnd));
            const size_t length = static_cast<size_t>(it - begin);
            rowPending = true;
            bool handled = false;
            if (inQuotes) {
                if (previous != delimiter) {
                    if (c != delimiter)
                        appendBytes(begin, it);
                    handled = true;
                } else if (c == delimiter) {
                    mCell.push_back(static_cast<char>(delimiter));
                    c = 0;
                    handled = true;
                } else {
                    inQuotes = false;
                }
            }
            bool rowLimitReached = false;
            if (!handled) {
                if (c == delimiter) {
                    inQuotes = true;
                    cellQuoted = true;
                    c = 0;
                    mQuoteOpenedAt = mBytesRead - mWindowEnd + mWindowBegin;
                } else if (c == separator) {
                    finishCell();
                    cellQuoted = false;
                } else if (c == '\n') {
                    finishCell();
                    cellQuoted = false;
                    if (mMaxRowCells != 0 && mRowCellLengths.size() > mMaxRowCells) {
                        mLastError = "A row exceeds the limit of " + std::to_string(mMaxRowCells) + " cells";
                        return false;
                    }
                    finishRow();
                    rowPending = false;
                    ++rowsRead;
                    rowLimitReached = rowsRead >= maxRows;
                } else if (c != '\r') {
                    appendBytes(begin, it);
                }
            }
            if (cellTooLarge())
                return false;
            if (mMaxRowCells != 0 && mRowCellLengths.size() > mMaxRowCells) {
                mLastError = "A row exceeds the limit of " + std::to_string(mMaxRowCells) + " cells";
                return false;
            }
            previous = c;
            mWindowBegin += length;
            if (mWindowEnd - mWindowBegin < 4)
                getData(fetched);
            if (rowLimitReached) {
                if (mWindowBegin == mWindowEnd)
                    done = true;
                return true;
            }
        }
    } catch (const utf8::exception& e) {
        mLastError = e.what();
        return false;
    } catch (const std::exception& e) {
        mLastError = e.what();
        return false;
    } catch (...) {
        mLastError = "Unknown error";
        return false;
    }
    // A closing quote is known as such only by the byte after it.
    if (inQuotes && previous != delimiter)
        mUnclosedQuoteAt = mQuoteOpenedAt;
    if (rowPending) {
        // A separator before the end of the file announced one more cell, even an
        // empty one: dropping it would give the last row one column less than
        // the same row followed by a line end. A quoted empty cell is a cell too.
        if (!mCell.empty() || !mRowCellLengths.empty() || previous == separator || cellQuoted)
            finishCell();
        if (mMaxRowCells != 0 && mRowCellLengths.size() > mMaxRowCells) {
            mLastError = "A row exceeds the limit of " + std::to_string(mMaxRowCells) + " cells";
            return false;
        }
        if (!mRowCellLengths.empty())
            finishRow();
    }
    done = true;
    return true;
}

bool oxCsvFileReader::parseFirst(bool& done, uint64_t maxRows)
{
    done = false;
    return startParsing() && parseNext(done, false, maxRows);
}

bool oxCsvFileReader::parseCsvFile()
{
    if (!startParsing())
        return false;
    bool done = false;
    while (!done) {
        if (!parseNext(done, false, 1024))
            return false;
    }
    return true;
}

} // namespace ox
