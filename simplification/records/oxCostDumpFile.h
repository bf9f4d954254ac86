#pragma once

#include "simplification/records/oxSimplificationRecords.h"

#include <functional>

namespace ox::MultiPassSimplification {

// The cost dump file: per mesh an 8-byte record count, then the records, each
// the 4 bytes of the float and the triangle count as one byte below 255, or
// 0xFF and 4 bytes. Little-endian, no header.

// Bytes one record takes in the file.
inline uint64_t costRecordBytes(const CostRecord& record)
{
    return record.triangles < 255 ? 5 : 9;
}

// Appends one mesh's section at the stream's write position and empties the
// list. canceled is asked every 100000 records. When a cursor is given and
// the write was not canceled, it is left on the records that reached the file:
// after a failed write it covers only those, never the promised count.
// Answers eDumpFileError when something could not be written, else 0.
uint32_t writeCostSection(std::fstream& stream, CostList* list, const std::function<bool()>& canceled,
                          DumpCursor* cursor);

// Shares readBufferSize bytes (at least 5 per mesh) among the cursors, small
// sections read whole and large ones in equal chunks, and reads the first
// record of every cursor.
void prepareDumpCursors(DumpableEdgeCostMap& map, uint64_t readBufferSize);

// Reads the cursor's next record into its current record; false when its
// bytes are used up or the file cannot be read.
bool readNextCostRecord(DumpCursor& cursor);

} // namespace ox::MultiPassSimplification
