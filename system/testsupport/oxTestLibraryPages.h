#pragma once

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace ox::test {

// Resident and mapped kilobytes of the read-only mappings (code and
// constants) of the mapped libraries whose file name starts with prefix, as
// the kernel counts them. Resident counts the file's pages only: those made
// private at load time (relocated constants) are the process's own.
struct LibraryPages {
    long residentKb = 0;
    long mappedKb = 0;
};

inline LibraryPages libraryReadOnlyPages(std::string_view prefix)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool counted = false;
    LibraryPages pages;
    while (std::getline(smaps, line)) {
        // A mapping's line starts with its address range; its fields' lines with a name.
        const std::size_t dash = line.find('-');
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && dash < line.find(' ')) {
            std::istringstream fields(line);
            std::string range, permissions, offset, device, inode, path;
            fields >> range >> permissions >> offset >> device >> inode >> path;
            const std::size_t slash = path.find_last_of('/');
            const std::string name = slash == std::string::npos ? std::string() : path.substr(slash + 1);
            counted = permissions.find('w') == std::string::npos && name.compare(0, prefix.size(), prefix) == 0;
        } else if (counted && line.rfind("Rss:", 0) == 0) {
            pages.residentKb += std::stol(line.substr(4));
        } else if (counted && line.rfind("Anonymous:", 0) == 0) {
            pages.residentKb -= std::stol(line.substr(10));
        } else if (counted && line.rfind("Size:", 0) == 0) {
            pages.mappedKb += std::stol(line.substr(5));
        }
    }
    return pages;
}

} // namespace ox::test
