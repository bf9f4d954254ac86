/*
 * Reads one block of a file into a fresh buffer, checking path, opening, seeking, size and
 * allocation in turn and returning a status at the first failure. The buffer moves to out as the
 * last step, so a failed read leaves out empty.
 */
#include "scenegraph/resources/oxResourceFileReader.h"

#include "scenegraph/resources/oxRequestInterfaceForDynamicResource.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include <sys/types.h>

namespace ox {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

int32_t oxReadResourceBlock(const std::string& path, uint64_t offset, uint64_t size, uint64_t extraBytes,
                            std::unique_ptr<char[]>& out)
{
    out.reset();
    if (path.empty())
        return oxRequestInterfaceForDynamicResource::LS_NO_SOURCE;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return oxRequestInterfaceForDynamicResource::LS_FILE_FAILED;
    // off_t is signed, so an offset above its maximum is refused before the cast. Seeking past the
    // end can succeed; the short read below then reports the failure.
    if (offset > uint64_t(std::numeric_limits<off_t>::max()) || fseeko(file.get(), off_t(offset), SEEK_SET) != 0)
        return oxRequestInterfaceForDynamicResource::LS_FILE_FAILED;
    // Compares by subtraction, since size + extraBytes could wrap round to a small allocation.
    if (size > std::numeric_limits<size_t>::max() - extraBytes)
        return oxRequestInterfaceForDynamicResource::LS_ALLOC_FAILED;
    std::unique_ptr<char[]> data(new (std::nothrow) char[size + extraBytes]);
    if (!data)
        return oxRequestInterfaceForDynamicResource::LS_ALLOC_FAILED;
    if (size != 0 && std::fread(data.get(), 1, size, file.get()) != size)
        return oxRequestInterfaceForDynamicResource::LS_FILE_FAILED;
    std::memset(data.get() + size, 0, extraBytes);
    out = std::move(data);
    return oxRequestInterfaceForDynamicResource::LS_DONE;
}

} // namespace ox
