/*
 * Reads one value by scanning the file from the top on every call, with nothing kept between
 * calls. A header line switches inSection on or off, and the first matching key in a matching
 * section ends the scan. Names pass through trimmed before sameName compares them.
 */
#include "updater/UpdaterIni.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace ox {

namespace {

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string readIniValue(const std::string& path, const std::string& section, const std::string& key,
                         const std::string& fallback, size_t maxLength)
{
    std::ifstream file(path);
    if (!file)
        return fallback;
    std::string line;
    bool inSection = false;
    while (std::getline(file, line)) {
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == ';')
            continue;
        if (text.front() == '[') {
            const size_t close = text.find(']');
            // For "[ General ] x" the bracket closes at 10, so the nine characters from 1 on are
            // taken and trimmed to "General"; the rest of the line is ignored. A header without
            // "]" turns inSection off.
            inSection = close != std::string::npos && sameName(trimmed(text.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection)
            continue;
        const size_t equals = text.find('=');
        if (equals == std::string::npos || !sameName(trimmed(text.substr(0, equals)), key))
            continue;
        std::string value = trimmed(text.substr(equals + 1));
        // The size check keeps a lone quote from counting as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // An empty value is returned as it is, not replaced by the fallback.
        return value.substr(0, maxLength);
    }
    return fallback;
}

} // namespace ox
