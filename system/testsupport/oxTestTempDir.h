#pragma once

#include <string>

namespace ox::test {

// A fresh folder under the system's temporary folder, removed with its
// content when the object dies, even where a test left read-only folders or
// files behind. The name starts with the prefix, so a folder left by a killed
// test tells which test it came from.
class oxTestTempDir {
public:
    explicit oxTestTempDir(const std::string& prefix = "oxtest");
    ~oxTestTempDir();
    oxTestTempDir(const oxTestTempDir&) = delete;
    oxTestTempDir& operator=(const oxTestTempDir&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return mPath; }
    // Path of a file in the folder.
    std::string file(const std::string& name) const { return mPath + "/" + name; }
    // Writes the bytes to a file in the folder and answers its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    // The content of a file, empty when it cannot be read.
    static std::string read(const std::string& path);

private:
    std::string mPath;
};

} // namespace ox::test
