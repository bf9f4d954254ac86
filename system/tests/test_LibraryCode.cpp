#include "system/oxLibraryCode.h"
#include "system/testsupport/oxTestLibraryPages.h"

#include <gtest/gtest.h>

#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Reads every byte of the read-only segments of the libraries whose file
// name starts with prefix, so that all of their pages are resident; their
// sum.
std::uint64_t touchReadOnlyPages(const char* prefix)
{
    struct Walk {
        const char* prefix;
        std::uint64_t sum = 0;
    } walk{prefix};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto& wanted = *static_cast<Walk*>(data);
            const char* slash = info->dlpi_name ? std::strrchr(info->dlpi_name, '/') : nullptr;
            if (!slash || std::strncmp(slash + 1, wanted.prefix, std::strlen(wanted.prefix)) != 0)
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0)
                    continue;
                const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                for (std::uintptr_t at = begin; at < begin + segment.p_filesz; ++at)
                    wanted.sum = wanted.sum * 31 + *reinterpret_cast<const unsigned char*>(at);
            }
            return 0;
        },
        &walk);
    return walk.sum;
}

} // namespace

TEST(LibraryCode, ReleasedPagesLeaveOnlyTheNamedLibrariesAndTheirCodeStillRuns)
{
    // A library the system library uses (ICU, for the natural order of
    // names), and one the prefix does not name.
    const std::uint64_t contents = touchReadOnlyPages("libicuuc");
    touchReadOnlyPages("libstdc++");
    const ox::test::LibraryPages named = ox::test::libraryReadOnlyPages("libicuuc");
    const ox::test::LibraryPages other = ox::test::libraryReadOnlyPages("libstdc++");
    ASSERT_GT(named.mappedKb, 100) << "ICU's library is not mapped";
    ASSERT_GT(named.residentKb, named.mappedKb / 2);
    ASSERT_GT(other.residentKb, 100);

    const std::size_t released = ox::releaseLibraryCode("libicuuc");
    EXPECT_GT(released, std::size_t(named.mappedKb) * 1024 / 2);
    EXPECT_LT(ox::test::libraryReadOnlyPages("libicuuc").residentKb, named.residentKb / 4);
    EXPECT_GE(ox::test::libraryReadOnlyPages("libstdc++").residentKb, other.residentKb * 9 / 10)
        << "a library the prefix does not name keeps its pages";

    // The code and constants fault back from the file as they were.
    EXPECT_EQ(touchReadOnlyPages("libicuuc"), contents);
    EXPECT_EQ(ox::releaseLibraryCode("libicuuc"), released);
    EXPECT_EQ(ox::releaseLibraryCode(""), 0u) << "no prefix names every library";
    EXPECT_EQ(ox::releaseLibraryCode("no-such-library"), 0u);
}
