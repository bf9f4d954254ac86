/*
 * Reads a CSV file into a table, matches its rows to the metadata of a model's components and
 * instances, and writes the matched rows' cells into that metadata. The steps run in order:
 * setFileName, parse, updateTargets, importTargets. The reader owns the rows and the targets point
 * into them, so naming or parsing a file drops the targets first. Matching goes through a hash
 * index over the texts of the chosen column, with a second index by numeric value that is filled
 * on demand. mParsed gates it all: while it is false the table reads as empty and no targets are
 * made.
 */
#include "viewer/idcard/CsvMetadataEnrichment.h"

#include "kernel/database/oxDMDatabase.h"

#include "system/oxVariantNumberText.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <system_error>

namespace kyd {

namespace {

const CsvMetadataEnrichment::Table& emptyTable()
{
    // Static because table() hands out a reference, which must outlive the call.
    static const CsvMetadataEnrichment::Table table;
    return table;
}

enum class NumberForm { None, Integer, Real };

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The decimal forms spreadsheets write, whatever the user's locale: an
// optional minus, digits, an optional fraction and an optional exponent.
// Signs alone, hexadecimal, "inf", "nan", ".5" and "5." are text.
NumberForm decimalForm(std::string_view text, bool& leadingZero)
{
    // One pass from left to right, and each part must end where the next begins: "-12.5e3" passes
    // as Real, while "12 kg" stops at the space and fails the final length test.
    size_t at = 0;
    if (at < text.size() && text[at] == '-')
        ++at;
    const size_t digits = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    if (at == digits)
        return NumberForm::None;
    // A single zero does not count, so "0" and "0.5" are plain numbers while "007", "-012" and
    // "00.5" are marked. The flag is written only once digits were found; callers set it to false
    // beforehand.
    leadingZero = at - digits > 1 && text[digits] == '0';
    NumberForm form = NumberForm::Integer;
    if (at < text.size() && text[at] == '.') {
        const size_t fraction = ++at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        if (at == fraction)
            return NumberForm::None;
        form = NumberForm::Real;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            ++at;
        const size_t exponent = at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        if (at == exponent)
            return NumberForm::None;
        form = NumberForm::Real;
    }
    return at == text.size() ? form : NumberForm::None;
}

bool readInteger(std::string_view text, int64_t& value)
{
    // from_chars reports an error for a value outside 64 bits, so a well-formed but too long
    // integer gives false here and each caller picks its own fallback.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    return error == std::errc() && end == text.data() + text.size();
}

bool readReal(std::string_view text, double& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Equal numbers share one key whatever their type or their text: "007",
// "7.0" and the integer 7; "1.50" and the real 1.5.
std::string numberKey(double value)
{
    // The bound lies below 2^63 (about 9.22e18), so the cast cannot overflow. 7.0 gives "i7", the
    // key of the integer 7, and 1.5 gives an "r" key; the prefixes keep the two kinds apart.
    if (value == std::trunc(value) && std::fabs(value) < 9.0e18)
        return "i" + ox::variantText::formatInteger(int64_t(value));
    return "r" + ox::variantText::formatRealRoundTrip(value);
}

bool cellNumberKey(std::string_view text, std::string& key)
{
    bool leadingZero = false;
    const NumberForm form = decimalForm(text, leadingZero);
    if (form == NumberForm::None)
        return false;
    // Integers are keyed from their exact digits, not through a double, which would merge
    // neighbours above 2^53. One that does not fit 64 bits falls through and is keyed as a real.
    int64_t integer = 0;
    if (form == NumberForm::Integer && readInteger(text, integer)) {
        key = "i" + ox::variantText::formatInteger(integer);
        return true;
    }
    double real = 0.0;
    if (!readReal(text, real))
        return false;
    key = numberKey(real);
    return true;
}

bool valueNumberKey(const ox::oxVariant& value, std::string& key)
{
    if (value.getType() == ox::oxVariant::INTEGER) {
        key = "i" + ox::variantText::formatInteger(value.toInteger());
        return true;
    }
    if (value.getType() == ox::oxVariant::REAL && std::isfinite(value.toReal())) {
        key = numberKey(value.toReal());
        return true;
    }
    // Text values get no number key, so the text "7" never matches a cell "007".
    return false;
}

uint64_t pivotHash(std::string_view text)
{
    return std::hash<std::string_view>()(text);
}

} // namespace

CsvMetadataEnrichment::CsvMetadataEnrichment() : mReader(false)
{
    // The limits are set before any file is named, so they hold for each parse of this object.
    mReader.setCellLimits(kMaxCellBytes, kMaxRowCells);
}

CsvMetadataEnrichment::~CsvMetadataEnrichment() = default;

void CsvMetadataEnrichment::setColumnSeparator(char separator)
{
    mReader.setColumnDelimiter(separator);
}

void CsvMetadataEnrichment::setStringDelimiter(char delimiter)
{
    mReader.setStringDelimiter(delimiter);
}

void CsvMetadataEnrichment::setFileName(const std::string& path)
{
    // Targets hold pointers to the reader's rows, so they go before the reader is given another
    // file.
    clearTargets();
    forgetTable();
    mPath = path;
    mReader.setFileName(path);
}

const CsvMetadataEnrichment::Table& CsvMetadataEnrichment::table() const
{
    // The reader may still hold rows after a refused parse; mParsed keeps them from callers.
    return mParsed ? mReader.getTable() : emptyTable();
}

void CsvMetadataEnrichment::forgetTable()
{
    mParsed = false;
    // No real column is -1, so the next indexPivots cannot take the old index for a current one.
    mIndexedPivot = -1;
    mPivotSlots.clear();
    mIndexedRows = 0;
    mNumberPivots.clear();
    mNumbersIndexed = false;
}

bool CsvMetadataEnrichment::refuse(std::string message)
{
    // Returns false so that a failing check can drop the state, set the message and leave in one
    // statement.
    forgetTable();
    mLastError = std::move(message);
    return false;
}

bool CsvMetadataEnrichment::checkEncoding()
{
    std::ifstream file(mPath, std::ios::binary);
    unsigned char mark[4] = {1, 1, 1, 1};
    file.read(reinterpret_cast<char*>(mark), 4);
    // A file shorter than a mark is compared only as far as it was read. One that cannot be opened
    // gives 0 bytes and passes, which leaves the failure for the reader to report.
    const std::streamsize got = file.gcount();
    // UTF-32 first: its little-endian mark starts with UTF-16's.
    if (got >= 4 && mark[0] == 0xFF && mark[1] == 0xFE && mark[2] == 0 && mark[3] == 0)
        return refuse("The file is encoded in UTF-32 LE; only UTF-8 files can be read");
    if (got >= 4 && mark[0] == 0 && mark[1] == 0 && mark[2] == 0xFE && mark[3] == 0xFF)
        return refuse("The file is encoded in UTF-32 BE; only UTF-8 files can be read");
    if (got >= 2 && mark[0] == 0xFF && mark[1] == 0xFE)
        return refuse("The file is encoded in UTF-16 LE; only UTF-8 files can be read");
    if (got >= 2 && mark[0] == 0xFE && mark[1] == 0xFF)
        return refuse("The file is encoded in UTF-16 BE; only UTF-8 files can be read");
    return true;
}

bool CsvMetadataEnrichment::parse()
{
    clearTargets();
    forgetTable();
    mLastError.clear();
    std::error_code error;
    // The error_code overload does not throw for a missing file. When the size is unknown, the
    // size and encoding checks are skipped and parseCsvFile decides.
    const uintmax_t size = std::filesystem::file_size(mPath, error);
    std::error_code ignored;
    if (std::filesystem::is_directory(mPath, ignored))
        return refuse("Failed to open the file");
    if (!error && size > kMaxFileBytes)
        return refuse("The file is larger than 512 MiB");
    if (!error && !checkEncoding())
        return false;
    if (!mReader.parseCsvFile()) {
        const std::string& reason = mReader.getLastError();
        // The reader forgets why it has no file once it starts again.
        if (reason.empty())
            return refuse("Failed to open the file");
        // The decoder's own words name no encoding and no way out.
        if (reason.rfind("Invalid UTF-8", 0) == 0 || reason.rfind("Invalid code point", 0) == 0 ||
            reason.rfind("Not enough space", 0) == 0)
            return refuse("The file is not valid UTF-8 text; save it as UTF-8");
        return refuse(reason);
    }
    if (mReader.hasUnclosedQuote())
        return refuseUnclosedQuote();
    // UTF-16 text without a byte order mark passes checkEncoding, but its ASCII characters carry
    // zero bytes, which show up here in the cells.
    for (const Row& row : mReader.getTable()) {
        for (const ox::oxVariant& cell : row) {
            const std::string& text = cell.getString();
            if (std::memchr(text.data(), 0, text.size()))
                return refuse("The file holds NUL bytes, as UTF-16 or UTF-32 text does; only UTF-8 files can be read");
        }
    }
    // Set only after the last check, so each earlier return leaves the object without a table.
    mParsed = true;
    return true;
}

// The rest of the file would be one cell: a row or two of garbage that
// matches nothing, which looks to the user like a file that enriches
// nothing for no reason.
bool CsvMetadataEnrichment::refuseUnclosedQuote()
{
    const uint64_t offset = mReader.getUnclosedQuoteOffset();
    uint64_t line = 1;
    std::ifstream file(mPath, std::ios::binary);
    std::vector<char> buffer(1 << 16);
    for (uint64_t read = 0; read < offset && file;) {
        file.read(buffer.data(), std::streamsize(std::min<uint64_t>(buffer.size(), offset - read)));
        const auto got = size_t(file.gcount());
        line += uint64_t(std::count(buffer.data(), buffer.data() + got, '\n'));
        read += got;
        if (got == 0)
            break;
    }
    return refuse("The quote opened on line " + std::to_string(line) + " is never closed");
}

void CsvMetadataEnrichment::clearTargets()
{
    mComponentTargets.clear();
    mInstanceTargets.clear();
}

void CsvMetadataEnrichment::indexPivots(int pivot, bool hasHeader)
{
    // The cached index depends on the column and on whether row 0 is data, so both must agree
    // before it is reused.
    if (mIndexedPivot == pivot && mIndexedHeader == hasHeader)
        return;
    const Table& rows = mReader.getTable();
    // The capacity is a power of two, so the mask can replace a modulo, and at least twice the row
    // count: 100 rows get 256 slots. At least half the slots stay free, which is what ends the
    // probe loops here and in findPivot.
    size_t capacity = 16;
    while (capacity < rows.size() * 2)
        capacity *= 2;
    mPivotSlots.assign(capacity, PivotSlot{});
    mIndexedRows = 0;
    const size_t mask = capacity - 1;
    const size_t column = size_t(pivot);
    for (size_t r = hasHeader ? 1 : 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        if (row.size() <= column)
            continue;
        const std::string& key = row[column].getString();
        const uint64_t hash = pivotHash(key);
        // The low bits of the hash choose the slot and the high 32 bits are kept as the tag, so
        // most differing keys are told apart without comparing strings.
        const auto tag = uint32_t(hash >> 32);
        for (size_t at = size_t(hash) & mask;; at = (at + 1) & mask) {
            PivotSlot& slot = mPivotSlots[at];
            if (slot.row == 0) {
                slot = PivotSlot{tag, uint32_t(r + 1)};
                ++mIndexedRows;
                break;
            }
            // A repeated key stops here without being stored, which leaves the earlier row in
            // place.
            if (slot.tag == tag && rows[slot.row - 1][column].getString() == key)
                break;
        }
    }
    mIndexedPivot = pivot;
    mIndexedHeader = hasHeader;
    // The number index belongs to the previous column or header choice; it is emptied now and
    // filled again by findNumberPivot.
    mNumberPivots.clear();
    mNumbersIndexed = false;
}

const CsvMetadataEnrichment::Row* CsvMetadataEnrichment::findNumberPivot(const ox::oxVariant& value)
{
    std::string key;
    if (!valueNumberKey(value, key))
        return nullptr;
    const Table& rows = mReader.getTable();
    const size_t column = size_t(mIndexedPivot);
    // Most models key by text: the numbers of the column are read only once
    // a number is looked for.
    if (!mNumbersIndexed) {
        mNumbersIndexed = true;
        std::string cellKey;
        // emplace leaves an existing key alone, so with "1.50" in row 3 and "1.5" in row 8 the
        // real 1.5 finds row 3.
        for (size_t r = mIndexedHeader ? 1 : 0; r < rows.size(); ++r)
            if (rows[r].size() > column && cellNumberKey(rows[r][column].getString(), cellKey))
                (void)mNumberPivots.emplace(cellKey, r);
    }
    const auto found = mNumberPivots.find(key);
    return found == mNumberPivots.end() ? nullptr : &rows[found->second];
}

const CsvMetadataEnrichment::Row* CsvMetadataEnrichment::findPivot(std::string_view key) const
{
    // Needs an index built by indexPivots: with no slots the mask would be meaningless. The probe
    // follows the same path as the insertion, and since slots are never freed one by one, the
    // first free slot proves that the key is absent.
    const Table& rows = mReader.getTable();
    const size_t column = size_t(mIndexedPivot);
    const size_t mask = mPivotSlots.size() - 1;
    const uint64_t hash = pivotHash(key);
    const auto tag = uint32_t(hash >> 32);
    for (size_t at = size_t(hash) & mask;; at = (at + 1) & mask) {
        const PivotSlot& slot = mPivotSlots[at];
        if (slot.row == 0)
            return nullptr;
        if (slot.tag == tag && rows[slot.row - 1][column].getString() == key)
            return &rows[slot.row - 1];
    }
}

void CsvMetadataEnrichment::updateTargets(const oxDMDatabase& database, int pivot, const std::string& key,
                                          bool hasHeader)
{
    clearTargets();
    if (pivot < 0 || !mParsed)
        return;
    indexPivots(pivot, hasHeader);
    // No row has a cell in that column, or the header is the only row, so nothing can match.
    if (mIndexedRows == 0)
        return;

    // Metadata values are texts nearly always: those are matched in place.
    std::string converted;
    // Converted values share one buffer, so the returned reference holds only until the next
    // conversion; findRow is done with it before then.
    auto textOf = [&converted](const ox::oxVariant& value) -> const std::string& {
        if (value.getType() == ox::oxVariant::STRING)
            return value.getString();
        converted = value.toString();
        return converted;
    };
    // A number matches the cells of the same number, however written; a
    // text only the same text.
    auto findRow = [&](const ox::oxVariant& value) -> const Row* {
        // Exact text goes first: with the cells "007" and then "7", the integer 7 takes the row of
        // "7" although "007" comes earlier. Only without such a cell does the numeric value
        // decide.
        if (const Row* row = findPivot(textOf(value)))
            return row;
        return findNumberPivot(value);
    };
    const oxDMDatabase::ComponentTable& components = database.getComponentDataMap();
    for (uint64_t id = 1; id < components.size(); ++id) {
        const ComponentData& record = components[id];
        if (!record.used || !record.details || !record.details->metadata ||
            !database.isComponentVisible(oxDMComponentId(uint32_t(id))))
            continue;
        const ox::oxVariantMapImpl& map = record.details->metadata->get();
        const auto entry = map.find(key);
        if (entry == map.end())
            continue;
        if (const Row* row = findRow(entry->second))
            mComponentTargets.emplace_back(record.details->metadata, row);
    }
    const oxDMDatabase::InstanceTable& instances = database.getInstanceDataMap();
    for (uint64_t id = 1; id < instances.size(); ++id) {
        const InstanceData& record = instances[id];
        if (!record.used || !record.details || !database.isReachableInstance(oxDMInstanceId(uint32_t(id))))
            continue;
        ox::oxVariantMapImpl& map = record.details->metadata;
        const auto entry = map.find(key);
        if (entry == map.end())
            continue;
        // Unlike the component targets, which hold an oxPointer, this keeps the bare address of
        // the instance's map. The record's details must therefore stay alive until the import, or
        // the targets be cleared first.
        if (const Row* row = findRow(entry->second))
            mInstanceTargets.emplace_back(&map, row);
    }
}

ox::oxVariant CsvMetadataEnrichment::TypedCell(const std::string& text)
{
    bool leadingZero = false;
    const NumberForm form = decimalForm(text, leadingZero);
    // Keys such as "0123" are shown with their zeros.
    if (form == NumberForm::None || leadingZero)
        return ox::oxVariant(text);
    int64_t integer = 0;
    // An integer beyond 64 bits stays text, since a double would lose digits:
    // "99999999999999999999" is written as it stands. Matching differs here, as cellNumberKey
    // compares such a cell as a real.
    if (form == NumberForm::Integer)
        return readInteger(text, integer) ? ox::oxVariant(integer) : ox::oxVariant(text);
    double real = 0.0;
    // "1.50" becomes the real 1.5, while "1e999" has no finite value and stays text.
    return readReal(text, real) ? ox::oxVariant(real) : ox::oxVariant(text);
}

std::string CsvMetadataEnrichment::ColumnName(const Row* header, size_t index)
{
    // The index counts from 0, so the third cell without a header cell is named "Column 2".
    if (header && index < header->size())
        return (*header)[index].getString();
    return "Column " + std::to_string(index);
}

void CsvMetadataEnrichment::importTargets(bool hasHeader) const
{
    const Table& rows = table();
    // hasHeader should be the value given to updateTargets, since it decides here whether row 0
    // supplies the names and there whether it is matched as data.
    const Row* header = hasHeader && !rows.empty() ? &rows.front() : nullptr;
    // Millions of cells go under a few names: each name is made once.
    std::vector<std::string> names;
    // Sized by the longest row, so names[i] exists for each cell of any target row.
    names.reserve(maxColumnCount());
    for (size_t i = 0; i < maxColumnCount(); ++i)
        names.push_back(ColumnName(header, i));
    auto write = [&names](ox::oxVariantMapImpl& map, const Row& row) {
        // A row shorter than the others writes only the cells it has. When two columns share a
        // name, the later cell overwrites the earlier one.
        for (size_t i = 0; i < row.size(); ++i)
            map[names[i]] = TypedCell(row[i].getString());
    };
    for (const auto& [metadata, row] : mComponentTargets)
        write(metadata->edit(), *row);
    for (const auto& [map, row] : mInstanceTargets)
        write(*map, *row);
}

} // namespace kyd
