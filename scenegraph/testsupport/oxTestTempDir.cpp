/*
 * Gives each object its own directory under the system's temporary path, removes it with its
 * contents on destruction, and writes and reads whole files as raw bytes.
 */
#include "scenegraph/testsupport/oxTestTempDir.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace ox::test {

oxTestTempDir::oxTestTempDir()
{
    static std::atomic<int> serial{0};
    // The process id separates test processes running at once, the atomic serial the objects
    // within one: process 412 gets oxsg_412_0, then oxsg_412_1.
    const auto path = std::filesystem::temp_directory_path() /
                      ("oxsg_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(path);
    mPath = path.string();
}

oxTestTempDir::~oxTestTempDir()
{
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

std::string oxTestTempDir::write(const std::string& name, const std::string& bytes) const
{
    const std::string path = file(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string oxTestTempDir::read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace ox::test
