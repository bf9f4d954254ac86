/*
 * Makes a uniquely named folder, reads and writes whole files for tests, and deletes the folder
 * with its content on destruction. An empty path marks a folder that was not made, and the
 * destructor then does nothing.
 */
#include "system/testsupport/oxTestTempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <vector>

namespace ox::test {

oxTestTempDir::oxTestTempDir(const std::string& prefix)
{
    // mkdtemp: unique across the test processes ctest runs side by side.
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / (prefix + ".XXXXXX")).string();
    if (error)
        pattern = "/tmp/" + prefix + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()))
        mPath = buffer.data();
}

oxTestTempDir::~oxTestTempDir()
{
    if (mPath.empty())
        return;
    // Folders without write or search permission would keep their content.
    std::error_code error;
    ::chmod(mPath.c_str(), 0700);
    for (auto it = std::filesystem::recursive_directory_iterator(mPath, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // is_directory follows links, so without the link test chmod could reach folders outside
        // this one.
        if (!it->is_symlink(error) && it->is_directory(error))
            ::chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(mPath, error);
}

std::string oxTestTempDir::write(const std::string& name, const std::string& bytes) const
{
    const std::string path = file(name);
    // The temporary stream closes at the end of this statement, before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string oxTestTempDir::read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace ox::test
