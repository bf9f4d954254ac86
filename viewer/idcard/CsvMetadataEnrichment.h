#pragma once

#include "viewer/KydViewerApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "system/oxCsvFileReader.h"
#include "system/oxVariant.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kyd {

class oxDMDatabase;

// The work behind the enrichment dialog, apart from any widget: reads a CSV
// file from outside, finds the components and instances whose value under a
// metadata key equals a row's pivot cell, and writes the rows into their
// metadata. Cells are read as the file's own text and written typed: a
// decimal number becomes an integer or a real, so that comparisons of
// numbers find it, while part numbers with leading zeros such as "0123"
// stay text as shown. A failed parse leaves no table and no targets: nothing
// is ever half imported.
class KYD_VIEWER_API CsvMetadataEnrichment {
public:
    using Row = std::vector<ox::oxVariant>;
    using Table = ox::oxCsvFileReader::Table;

    static constexpr uint64_t kMaxFileBytes = uint64_t(512) << 20;
    static constexpr uint64_t kMaxCellBytes = uint64_t(1) << 20;
    static constexpr uint64_t kMaxRowCells = 16384;

    CsvMetadataEnrichment();
    ~CsvMetadataEnrichment();
    CsvMetadataEnrichment(const CsvMetadataEnrichment&) = delete;
    CsvMetadataEnrichment& operator=(const CsvMetadataEnrichment&) = delete;

    // Both take effect at the next parse.
    void setColumnSeparator(char separator);
    void setStringDelimiter(char delimiter);
    // Drops the table and the targets of the previous file.
    void setFileName(const std::string& path);

    // Drops the targets; false with lastError() and an empty table when the
    // file is too large, not UTF-8, holds NUL bytes, an oversized cell or
    // row, a quote that is never closed, or cannot be read.
    [[nodiscard]] bool parse();
    const Table& table() const;
    uint32_t maxColumnCount() const { return mParsed ? mReader.getMaxColumnCount() : 0; }
    const std::string& lastError() const { return mLastError; }

    // Rows are keyed by the text of their cell pivot, and a number-typed
    // metadata value also by the number the cell writes ("1.50" for 1.5,
    // "007" for 7); the first of equal keys wins and rows without that cell
    // take no part. A header row, when there is one, is no data.
    void updateTargets(const oxDMDatabase& database, int pivot, const std::string& key, bool hasHeader);
    void clearTargets();
    size_t componentTargetCount() const { return mComponentTargets.size(); }
    size_t instanceTargetCount() const { return mInstanceTargets.size(); }

    // Writes every cell of each target's row under the header cell's text, or
    // "Column <i>" where the header has no cell i; existing entries are
    // replaced, never duplicated.
    void importTargets(bool hasHeader) const;

    // The value a cell is written as: an integer or a real for a decimal
    // number without leading zeros, else the cell's text.
    static ox::oxVariant TypedCell(const std::string& text);
    // The entry name of cell i under the header row (null for none).
    static std::string ColumnName(const Row* header, size_t index);

private:
    // A slot of the pivot index: high bits of the key's hash, and the row's
    // index + 1 (0 for a free slot).
    struct PivotSlot {
        uint32_t tag = 0;
        uint32_t row = 0;
    };

    void forgetTable();
    bool refuse(std::string message);
    bool checkEncoding();
    // The index outlives the targets: choosing another key reuses it.
    void indexPivots(int pivot, bool hasHeader);
    const Row* findPivot(std::string_view key) const;
    const Row* findNumberPivot(const ox::oxVariant& value);
    bool refuseUnclosedQuote();

    ox::oxCsvFileReader mReader;
    std::string mPath;
    std::string mLastError;
    std::vector<std::pair<ox::oxPointer<ox::oxSemanticMetaData>, const Row*>> mComponentTargets;
    std::vector<std::pair<ox::oxVariantMapImpl*, const Row*>> mInstanceTargets;
    std::vector<PivotSlot> mPivotSlots;
    // Row index by number key, built when a number is first looked for.
    std::unordered_map<std::string, size_t> mNumberPivots;
    bool mNumbersIndexed = false;
    size_t mIndexedRows = 0;
    int mIndexedPivot = -1;
    bool mIndexedHeader = false;
    bool mParsed = false;
};

} // namespace kyd
