/*
 * Walks the loaded objects with dl_iterate_phdr, picks those whose file name matches the prefix,
 * and asks the kernel through madvise to drop the whole pages of their non-writable load segments.
 * The Release struct carries the prefix into the callback and the byte total back out.
 */
#include "system/oxLibraryCode.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace ox {

namespace {

bool hasTextRelocations(const dl_phdr_info& info)
{
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        if (info.dlpi_phdr[i].p_type != PT_DYNAMIC)
            continue;
        const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + info.dlpi_phdr[i].p_vaddr);
        for (; entry->d_tag != DT_NULL; ++entry)
            if (entry->d_tag == DT_TEXTREL || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL) != 0))
                return true;
    }
    return false;
}

struct Release {
    std::string_view prefix;
    std::size_t bytes = 0;
};

} // namespace

std::size_t releaseLibraryCode(std::string_view fileNamePrefix)
{
    // An empty prefix would match every loaded object, those without a path included.
    if (fileNamePrefix.empty())
        return 0;
    Release release{fileNamePrefix};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto& wanted = *static_cast<Release*>(data);
            const char* slash = info->dlpi_name ? std::strrchr(info->dlpi_name, '/') : nullptr;
            const std::string_view name = slash ? std::string_view(slash + 1) : std::string_view();
            if (name.substr(0, wanted.prefix.size()) != wanted.prefix || hasTextRelocations(*info))
                return 0;
            const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0)
                    continue;
                // Only pages wholly inside the segment: a page it shares with a
                // writable neighbour holds relocated data that the file lacks.
                const std::uintptr_t begin = (info->dlpi_addr + segment.p_vaddr + page - 1) & ~(page - 1);
                // With 4096-byte pages, a segment from 0x11200 to 0x14200 gives begin 0x12000 and
                // end 0x14000, so 0x2000 bytes are dropped. A segment inside one page gives an end
                // at or below begin and is skipped.
                const std::uintptr_t end = (info->dlpi_addr + segment.p_vaddr + segment.p_filesz) & ~(page - 1);
                if (end > begin && madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) == 0)
                    wanted.bytes += end - begin;
            }
            // Zero keeps the walk going, so several libraries with the prefix are all handled.
            return 0;
        },
        &release);
    return release.bytes;
}

} // namespace ox
