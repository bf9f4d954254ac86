#pragma once

#include <map>
#include <memory>
#include <string>

namespace ox::test {

// Shader sources served from memory through the I/O manager's text files, by
// exact path, as the renderer reads them ("base path" + name). Makes the I/O
// manager for its lifetime when there is none.
class oxTestShaderFiles {
public:
    oxTestShaderFiles();
    ~oxTestShaderFiles();
    oxTestShaderFiles(const oxTestShaderFiles&) = delete;
    oxTestShaderFiles& operator=(const oxTestShaderFiles&) = delete;

    void set(const std::string& path, const std::string& text) { mFiles[path] = text; }
    void remove(const std::string& path) { mFiles.erase(path); }
    // How often a path was read.
    int reads(const std::string& path) const;

private:
    class Driver;
    std::map<std::string, std::string> mFiles;
    std::unique_ptr<Driver> mDriver;
    bool mOwnsIoManager = false;
};

} // namespace ox::test
