/*
 * Buffers cells in rows and lays them out only in toString, since a column is as wide as its
 * longest cell in any row. Widths count characters rather than bytes, and the same widths drive
 * both the borders and the padding.
 */
#include "system/AsciiTableBuilder.h"

#include "system/oxStringUtils.h"

#include <algorithm>

namespace ox {

namespace {

// Widths {3, 4} give left, three dashes, joint, four dashes, right.
std::string border(const std::vector<size_t>& widths, const char* left, const char* joint, const char* right)
{
    std::string line = left;
    for (size_t j = 0; j < widths.size(); ++j) {
        for (size_t k = 0; k < widths[j]; ++k)
            line += "\xE2\x94\x80";
        line += j + 1 < widths.size() ? joint : right;
    }
    if (widths.empty())
        line += right;
    return line;
}

size_t displayWidth(const std::string& cell)
{
    return oxStringUtils::IsUtf8String(cell) ? oxStringUtils::CountUtf8Char(cell) : 0;
}

} // namespace

AsciiTableBuilder& AsciiTableBuilder::operator<<(const std::string& cell)
{
    // A moved-from builder has no rows, so the first cell must open one.
    if (mRows.empty())
        mRows.emplace_back();
    mRows.back().push_back(cell);
    return *this;
}

AsciiTableBuilder& AsciiTableBuilder::operator<<(EndOfRow)
{
    mRows.emplace_back();
    return *this;
}

std::string AsciiTableBuilder::toString()
{
    // A closing EndOfRow leaves this empty row behind. Once it is dropped, a cell added after
    // toString continues the last row shown.
    if (!mRows.empty() && mRows.back().empty())
        mRows.pop_back();
    size_t columns = 0;
    for (const auto& row : mRows)
        columns = std::max(columns, row.size());
    if (columns == 0)
        return "##Empty Table##";
    std::vector<size_t> widths(columns, 0);
    for (const auto& row : mRows)
        for (size_t j = 0; j < row.size(); ++j)
            widths[j] = std::max(widths[j], displayWidth(row[j]));
    for (size_t& width : widths)
        width += 2;

    const std::string top = border(widths, "\xE2\x94\x8C", "\xE2\x94\xAC", "\xE2\x94\x90");
    const std::string middle = border(widths, "\xE2\x94\x9C", "\xE2\x94\xBC", "\xE2\x94\xA4");
    const std::string bottom = border(widths, "\xE2\x94\x94", "\xE2\x94\xB4", "\xE2\x94\x98");
    const char* bar = "\xE2\x94\x82";
    std::string out;
    out.reserve(middle.size() * mRows.size() * 6);
    out += top;
    for (size_t i = 0; i < mRows.size(); ++i) {
        out += "\n";
        out += bar;
        for (size_t j = 0; j < columns; ++j) {
            if (j < mRows[i].size()) {
                const std::string& cell = mRows[i][j];
                out += ' ';
                out += cell;
                const size_t used = displayWidth(cell) + 1;
                // The width includes a space on either side: a longest cell of 5 gives 7, so a
                // cell of 3 has used 4 and gets 3 more spaces. The comparison keeps the unsigned
                // subtraction from wrapping.
                out.append(widths[j] > used ? widths[j] - used : 0, ' ');
            } else {
                // A row with fewer cells than the widest is filled with blanks.
                out.append(widths[j], ' ');
            }
            out += bar;
        }
        out += "\n";
        out += i + 1 < mRows.size() ? middle : bottom;
    }
    return out;
}

} // namespace ox
