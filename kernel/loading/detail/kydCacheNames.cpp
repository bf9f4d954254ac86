/*
 * Recognises and creates the two name forms the cache uses. The two checks are pure functions on a
 * bare name: both compare the exact length first, so the indexing that follows stays inside the
 * text. The two makers let the system choose the six variable characters and create the entry in
 * the same step, so a name they return is already taken on disk.
 */
#include "kernel/loading/detail/kydCacheNames.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace kyd::detail {

namespace {

constexpr std::string_view kWorkPrefix = "work_";

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

bool isDigestName(std::string_view name, std::string_view suffix)
{
    // 65 is the underscore plus 64 digits, so with ".veb" only a name of 69 characters passes. An
    // empty suffix matches any ending.
    if (name.size() != 65 + suffix.size() || name[0] != '_' || !endsWith(name, suffix))
        return false;
    for (size_t i = 1; i < 65; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool isWorkName(std::string_view name, std::string_view suffix)
{
    // With ".veb", work_aB3xY9.veb fits: 5 + 6 + 4 = 15 characters.
    if (name.size() != kWorkPrefix.size() + 6 + suffix.size() || name.substr(0, kWorkPrefix.size()) != kWorkPrefix ||
        !endsWith(name, suffix))
        return false;
    for (size_t i = kWorkPrefix.size(); i < kWorkPrefix.size() + 6; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

std::string makeWorkFile(const std::string& folder, const std::string& suffix)
{
    std::string pattern = folder + "/" + std::string(kWorkPrefix) + "XXXXXX" + suffix;
    // mkstemps overwrites the X characters in place, so it needs a writable buffer ending in a
    // null character.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemps(buffer.data(), int(suffix.size()));
    if (fd < 0)
        return {};
    // The file stays: it holds the name until its user writes it.
    close(fd);
    return std::string(buffer.data());
}

std::string makeWorkFolder(const std::string& folder)
{
    std::string pattern = folder + "/" + std::string(kWorkPrefix) + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

} // namespace kyd::detail
