#pragma once

#include "system/oxSystemApi.h"

#include <string>
#include <vector>

namespace ox {

// Collects text cells row by row and renders them as a table framed with
// Unicode box-drawing characters, for logs and console reports.
class OX_SYSTEM_API AsciiTableBuilder {
public:
    struct EndOfRow {};

    AsciiTableBuilder() : mRows(1) {}
    AsciiTableBuilder(const AsciiTableBuilder&) = default;
    AsciiTableBuilder& operator=(const AsciiTableBuilder&) = default;
    AsciiTableBuilder(AsciiTableBuilder&& other) noexcept : mRows(std::move(other.mRows)) { other.mRows.clear(); }
    AsciiTableBuilder& operator=(AsciiTableBuilder&& other) noexcept
    {
        mRows = std::move(other.mRows);
        other.mRows.clear();
        return *this;
    }

    AsciiTableBuilder& operator<<(const std::string& cell);
    AsciiTableBuilder& operator<<(const char* cell) { return *this << std::string(cell ? cell : ""); }
    // Numbers in the classic locale.
    AsciiTableBuilder& operator<<(long long value) { return *this << std::to_string(value); }
    AsciiTableBuilder& operator<<(int value) { return *this << std::to_string(value); }
    AsciiTableBuilder& operator<<(unsigned long long value) { return *this << std::to_string(value); }
    AsciiTableBuilder& operator<<(EndOfRow);

    // Drops an empty last row for good, then renders; "##Empty Table##" when no
    // row has a cell.
    std::string toString();

private:
    std::vector<std::vector<std::string>> mRows;
};

} // namespace ox
