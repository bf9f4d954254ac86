#pragma once

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cadkernel {

namespace detail {

// Code patched at load time is no longer the file's: its pages must stay.
inline bool hasTextRelocations(const dl_phdr_info& info)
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

} // namespace detail

// OpenCASCADE's libraries come in almost whole when they are mapped (every
// translation unit's static set-up runs, and each page touched brings its
// neighbours), some 30 MB of resident code that a read uses less than half
// of, each of its steps a different part, and that nothing uses between two
// reads. Their read-only segments are the file's pages, never written: they
// can leave the process at any time, and what the next step runs faults back
// from the page cache.
inline void releaseReaderCode()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) -> int {
            const char* name = info->dlpi_name ? std::strrchr(info->dlpi_name, '/') : nullptr;
            if (!name || std::strncmp(name, "/libTK", 6) != 0 || detail::hasTextRelocations(*info))
                return 0;
            const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0)
                    continue;
                // Only pages wholly inside the segment: a page it shares with a
                // writable neighbour holds relocated data that the file lacks.
                const std::uintptr_t begin = (info->dlpi_addr + segment.p_vaddr + page - 1) & ~(page - 1);
                const std::uintptr_t end = (info->dlpi_addr + segment.p_vaddr + segment.p_filesz) & ~(page - 1);
                if (end > begin)
                    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
            }
            return 0;
        },
        nullptr);
}

} // namespace cadkernel
