/*
 * Encodes cost lists into the dump file and streams them back one record at a time.
 * writeCostSection builds blocks in memory, flushes each, and leaves a cursor describing the bytes
 * that arrived. Once the sections are written, prepareDumpCursors gives each cursor its buffer and
 * first record, and readNextCostRecord then moves it forward. Cursors may share one stream, so
 * each refill seeks to the cursor's own position first.
 */
#include "simplification/records/oxCostDumpFile.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace ox::MultiPassSimplification {

namespace {

// A block holds 500000 to 900000 bytes, and its end is also where cancellation is checked.
constexpr size_t kRecordsPerBlock = 100000;

// Shifting makes the byte order independent of the host: 300 in 4 bytes gives 2C 01 00 00.
void appendLittleEndian(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

void appendRecord(std::string& out, const CostRecord& record)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &record.cost, 4);
    appendLittleEndian(out, bits, 4);
    // A count of exactly 255 takes the long form too, because the single byte 0xFF is the marker
    // the reader branches on: 254 makes a 5-byte record, 255 a 9-byte one.
    if (record.triangles < 255) {
        out.push_back(char(record.triangles));
    } else {
        out.push_back(char(0xFF));
        appendLittleEndian(out, record.triangles, 4);
    }
}

// Writes and flushes, so that a failure is known before the bytes are
// counted as written: a buffered stream would report it much later.
bool writeBlock(std::fstream& stream, const std::string& bytes)
{
    stream.write(bytes.data(), std::streamsize(bytes.size()));
    stream.flush();
    return !stream.bad() && !stream.fail();
}

// Takes n bytes from the cursor's buffer, refilling it from the file.
bool takeBytes(DumpCursor& cursor, unsigned char* out, uint64_t n)
{
    // A record may straddle two chunks. With 2 bytes left in the buffer and 5 wanted, the first
    // round copies 2, the second refills and copies 3.
    while (n > 0) {
        if (cursor.readOffset < 0 || uint64_t(cursor.readOffset) >= cursor.bufferFill) {
            if (cursor.bytesLeft == 0 || !cursor.stream || !cursor.buffer)
                return false;
            const uint64_t amount = std::min(cursor.bufferSize, cursor.bytesLeft);
            // A failure left on the shared stream by another cursor's read would make this seek
            // fail.
            cursor.stream->clear();
            cursor.stream->seekg(cursor.filePosition);
            cursor.stream->read(cursor.buffer.get(), std::streamsize(amount));
            // A short read returns before the position and the remaining bytes change, so a partly
            // filled buffer is never consumed.
            if (uint64_t(cursor.stream->gcount()) != amount)
                return false;
            cursor.filePosition += std::streamoff(amount);
            cursor.bytesLeft -= amount;
            cursor.bufferFill = amount;
            cursor.readOffset = 0;
        }
        const uint64_t available = cursor.bufferFill - uint64_t(cursor.readOffset);
        const uint64_t part = std::min(available, n);
        std::memcpy(out, cursor.buffer.get() + cursor.readOffset, part);
        cursor.readOffset += int64_t(part);
        out += part;
        n -= part;
    }
    return true;
}

} // namespace

uint32_t writeCostSection(std::fstream& stream, CostList* list, const std::function<bool()>& canceled,
                          DumpCursor* cursor)
{
    uint32_t error = 0;
    // -1 marks an unusable stream; the later tests on start then keep the cursor empty.
    const std::streamoff start = stream.good() ? std::streamoff(stream.tellp()) : std::streamoff(-1);
    uint64_t recordsWritten = 0;
    uint64_t bytesWritten = 0;
    if (list && !canceled()) {
        std::string block;
        appendLittleEndian(block, list->size(), 8);
        if (start < 0 || !writeBlock(stream, block)) {
            std::cerr << "error writing at: " << start << " (size_t " << uint64_t(start) << ")" << std::endl;
            error = eDumpFileError;
        } else {
            size_t inBlock = 0;
            block.clear();
            auto flushBlock = [&]() {
                if (!writeBlock(stream, block)) {
                    const uint64_t at = uint64_t(start) + 8 + bytesWritten;
                    std::cerr << "..error writing at: " << at << " (size_t " << at << ")" << std::endl;
                    error = eDumpFileError;
                    return false;
                }
                // Counted only after a successful flush, so the cursor never covers bytes that may
                // be missing from the file.
                recordsWritten += inBlock;
                bytesWritten += block.size();
                block.clear();
                inBlock = 0;
                return true;
            };
            for (const CostRecord& record : *list) {
                appendRecord(block, record);
                // After a cancel at a block end inBlock is 0, and after a failed flush error is
                // set; either way the last flush below is skipped.
                if (++inBlock == kRecordsPerBlock && (!flushBlock() || canceled()))
                    break;
            }
            if (!error && inBlock > 0)
                flushBlock();
        }
    }
    // Swapping with an empty list gives the memory back, also after a cancel or a failure.
    if (list)
        CostList().swap(*list);
    if (cursor && !canceled()) {
        cursor->stream = &stream;
        cursor->filePosition = start + 8;
        cursor->bytesLeft = start < 0 ? 0 : bytesWritten;
        cursor->recordsConsumed = 0;
        cursor->recordCount = start < 0 ? 0 : recordsWritten;
    }
    return error;
}

void prepareDumpCursors(DumpableEdgeCostMap& map, uint64_t readBufferSize)
{
    std::vector<DumpCursor*> cursors;
    cursors.reserve(map.size());
    for (auto& [mesh, cursor] : map)
        cursors.push_back(&cursor);
    // Smallest sections first: what they leave of their share goes to the larger ones that follow.
    std::stable_sort(cursors.begin(), cursors.end(),
                     [](const DumpCursor* a, const DumpCursor* b) { return a->bytesLeft < b->bytesLeft; });
    uint64_t budget = std::max<uint64_t>(5 * cursors.size(), readBufferSize);
    const size_t n = cursors.size();
    for (size_t i = 0; i < n; ++i) {
        DumpCursor& cursor = *cursors[i];
        cursor.buffer.reset();
        cursor.bufferSize = 0;
        cursor.bufferFill = 0;
        cursor.readOffset = 0;
        if (cursor.bytesLeft == 0)
            continue;
        // With a budget of 100 and sections of 10 and 250 bytes, the first has a share of 50 and
        // takes 10. The second then has a share of 90, needs 3 chunks and gets a buffer of 84,
        // read as 84, 84 and 82.
        const uint64_t share = std::max<uint64_t>(1, budget / (n - i));
        const uint64_t chunks = (cursor.bytesLeft + share - 1) / share;
        const uint64_t size = (cursor.bytesLeft + chunks - 1) / chunks;
        budget -= std::min(budget, size);
        cursor.buffer = std::make_unique<char[]>(size);
        cursor.bufferSize = size;
        cursor.bufferFill = size;
        cursor.readOffset = int64_t(size); // reads as used up: the first read fills it
    }
    // A cursor whose first record cannot be read counts as empty, so its current record is not
    // taken for a real cost.
    for (DumpCursor* cursor : cursors)
        if (cursor->recordCount > 0 && !readNextCostRecord(*cursor))
            cursor->recordCount = 0;
}

// The current record is replaced only once all its bytes are in, so a false result leaves the
// previous one standing. recordsConsumed is not advanced here.
bool readNextCostRecord(DumpCursor& cursor)
{
    unsigned char bytes[5];
    if (!takeBytes(cursor, bytes, 5))
        return false;
    uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    CostRecord record;
    std::memcpy(&record.cost, &bits, 4);
    if (bytes[4] == 0xFF) {
        unsigned char more[4];
        if (!takeBytes(cursor, more, 4))
            return false;
        record.triangles =
            uint32_t(more[0]) | uint32_t(more[1]) << 8 | uint32_t(more[2]) << 16 | uint32_t(more[3]) << 24;
    } else {
        record.triangles = bytes[4];
    }
    cursor.current = record;
    return true;
}

} // namespace ox::MultiPassSimplification
