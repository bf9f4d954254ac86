/*
 * Starts the scene graph before each case and shuts it down afterwards, and supplies helpers that
 * read or write a whole file, run a shell command and wrap one object in a list.
 */
#pragma once

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/core/oxObject.h"
#include "system/oxVariant.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ox::test {

// The scene graph started for each case: factories, I/O manager.
class MeshDriversTest : public ::testing::Test {
protected:
    void SetUp() override { initializeOxSceneGraph(); }
    void TearDown() override { terminateOxSceneGraph(); }
};

inline std::string readBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A file that can't be opened gives an empty string, because both iterators then stand at the
    // end.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
}

// Runs a shell command; its exit status (0 on success).
inline int runCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    // The exit code is taken out of the wait status: on Linux a command that exits with 1 makes
    // system return 256, and the caller gets 1.
    return status == -1 ? -1 : WEXITSTATUS(status);
}

inline std::vector<oxPointer<oxObject>> objectList(oxObject* object)
{
    return {oxPointer<oxObject>(object)};
}

} // namespace ox::test
