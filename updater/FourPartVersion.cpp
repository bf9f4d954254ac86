#include "updater/FourPartVersion.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace ox {

namespace {

// The leading-digits rule of atoi, without its undefined overflow: a number
// too large for an int stops at the int's limit.
int leadingNumber(const std::string& text, size_t begin, size_t end)
{
    size_t i = begin;
    while (i < end && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\v' ||
                       text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        return static_cast<int>(-value < INT_MIN ? INT_MIN : -value);
    return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

FourPartVersion fromParts(const std::string& text, const std::string& separator, bool revisionEndsAtBlank)
{
    int parts[4] = {0, 0, 0, 0};
    size_t begin = 0;
    for (int index = 0; index < 4 && begin <= text.size(); ++index) {
        size_t end = index < 3 ? text.find(separator, begin) : text.size();
        if (index == 3 && revisionEndsAtBlank) {
            const size_t blank = text.find(' ', begin);
            end = blank == std::string::npos ? text.size() : blank;
        }
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        parts[index] = leadingNumber(text, begin, end);
        if (last)
            break;
        begin = end + separator.size();
    }
    return FourPartVersion{parts[0], parts[1], parts[2], parts[3]};
}

} // namespace

FourPartVersion FourPartVersion::parse(const std::string& text)
{
    if (text.find(',') != std::string::npos) {
        const FourPartVersion comma = fromParts(text, ", ", false);
        if (comma != FourPartVersion{})
            return comma;
    }
    return fromParts(text, ".", true);
}

std::string FourPartVersion::normalForm() const
{
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", major, minor, release, revision);
    return text;
}

std::string readFileVersion(const std::string& path)
{
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::string();
    std::string result = readFileVersion(file);
    close(file);
    return result;
}

std::string readFileVersion(int file)
{
    struct stat status {};
    std::string result;
    if (fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        const size_t size = static_cast<size_t>(status.st_size);
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
        if (mapped != MAP_FAILED) {
            static const char kMarker[] = "FileVersion=";
            const char* bytes = static_cast<const char*>(mapped);
            const void* found = memmem(bytes, size, kMarker, sizeof kMarker - 1);
            if (found) {
                const char* c = static_cast<const char*>(found) + sizeof kMarker - 1;
                const char* end = bytes + size;
                // Four numbers and their dots are far shorter: the rest of
                // the file is not a version.
                while (c < end && result.size() < 64 && ((*c >= '0' && *c <= '9') || *c == '.'))
                    result += *c++;
            }
            munmap(mapped, size);
        }
    }
    return result;
}

} // namespace ox
