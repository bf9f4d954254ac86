/*
 * Supplies the visiting order and the output file paths used when jobs are built. The functions
 * keep no state; a group's name is first reduced to one component, then joined to its folder and
 * checked.
 */
#include "simplification/scheduling/oxSimplificationJobs.h"

#include <algorithm>
#include <filesystem>

namespace ox {

std::vector<size_t> spreadingOrder(size_t n)
{
    std::vector<size_t> order;
    if (n == 0)
        return order;
    size_t P = 1;
    int k = 0;
    while (P < n) {
        P <<= 1;
        ++k;
    }
    order.reserve(n);
    // Bit reversal maps 0 to P - 1 onto itself, so each index below n comes out exactly once. For
    // n = 3, P is 4: the values 3, 2, 1, 0 reverse to 3, 1, 2, 0, and dropping 3 leaves 1, 2, 0.
    for (size_t i = 0; i < P; ++i) {
        const size_t value = P - 1 - i;
        size_t reversed = 0;
        for (int bit = 0; bit < k; ++bit)
            if (value & (size_t(1) << bit))
                reversed |= size_t(1) << (k - 1 - bit);
        if (reversed < n)
            order.push_back(reversed);
    }
    return order;
}

std::string groupFileName(size_t index, const std::string& childName)
{
    std::string safe;
    safe.reserve(childName.size());
    for (char c : childName) {
        // Plain char may be signed: without the cast, UTF-8 bytes from 0x80 on could compare below
        // 0x20 and be replaced.
        const auto u = static_cast<unsigned char>(c);
        safe.push_back(u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':' ? '_' : c);
    }
    // No component may climb out of the folder.
    for (size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..", at))
        safe[at] = safe[at + 1] = '_';
    return std::to_string(index) + "_" + safe + ".veb";
}

std::string pathInsideFolder(const std::string& folder, const std::string& name)
{
    std::string base = folder;
    std::replace(base.begin(), base.end(), '\\', '/');
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string path = base + "/" + name;
    std::error_code error;
    const std::filesystem::path root = std::filesystem::weakly_canonical(std::filesystem::u8path(base), error);
    if (error)
        return {};
    const std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::u8path(path), error);
    // Both sides are resolved before they are compared, and only a direct child of the folder
    // passes: a name that leads into a subfolder gives an empty path too.
    if (error || full.parent_path() != root)
        return {};
    return path;
}

} // namespace ox
