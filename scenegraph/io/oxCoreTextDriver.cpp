#include "scenegraph/io/oxCoreTextDriver.h"

#include "system/oxLog.h"

#include <algorithm>
#include <fstream>

namespace ox {

oxCoreTextDriver::HandleRequestResult oxCoreTextDriver::canLoad(const std::string& format,
                                                                const oxVariantMapImpl&) const
{
    return format.empty() ? PREFERRED : CANNOT_HANDLE;
}

oxCoreTextDriver::HandleRequestResult oxCoreTextDriver::canSave(const std::string&, const oxVariantMapImpl&) const
{
    return CANNOT_HANDLE;
}

bool oxCoreTextDriver::readTextFile(std::string& text, const std::string& fileName) const
{
    text.clear();
    std::string path = fileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;

    // Rows end at "\n" or "\r\n"; a row must leave room for its line end in a
    // buffer of kMaxRowLength + 1 characters.
    const size_t maxRow = static_cast<size_t>(kMaxRowLength);
    std::string row;
    while (true) {
        row.clear();
        bool lineEnd = false;
        char c;
        // One character past the limit already fails the row, whatever
        // follows: stop there, or a file without line ends (a device that
        // never ends) is read until memory runs out.
        while (row.size() <= maxRow && file.get(c)) {
            if (c == '\n') {
                lineEnd = true;
                break;
            }
            row.push_back(c);
        }
        if (lineEnd && !row.empty() && row.back() == '\r')
            row.pop_back();
        if (row.size() > maxRow || (row.size() == maxRow && lineEnd)) {
            oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
                << "Error reading " << fileName << "Too many characters in row\n";
            return false;
        }
        if (!row.empty()) {
            text += row;
            text += '\n';
        }
        if (!lineEnd)
            break;
    }
    return true;
}

bool oxCoreTextDriver::saveTextFile(const std::string&, const std::string&) const
{
    return false;
}

} // namespace ox
