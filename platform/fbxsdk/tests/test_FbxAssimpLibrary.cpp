/*
 * Runs one import and one export with the library name pointed at a file that cannot be opened,
 * inside a gtest death test. The child process makes both calls in order and reports by exit code
 * which check failed, 0 meaning none. The parent judges only that code, then removes its folder.
 */
#include "platform/fbxsdk/FbxImporter.h"
#include "platform/fbxsdk/FbxManager.h"
#include "platform/fbxsdk/FbxScene.h"
#include "platform/fbxsdk/detail/FbxAssimp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace ox::fbx;

namespace {

// In a process of its own: the library is opened, or found missing, once a
// process. Without it an import and an export fail with the reason, and
// the export writes nothing.
TEST(FbxAssimpLibrary, AMissingLibraryFailsImportAndExportWithItsReason)
{
    // The threadsafe style starts the test binary afresh for the child instead of going on from a
    // fork, so no library already opened in this process carries over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fbxassimp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string input = (folder / "in.fbx").string();
    const std::string output = (folder / "out.fbx").string();
    std::ofstream(input) << "; FBX 7.4.0 project file\n";
    // Exit codes tell the checks apart: 2 and 4 mean Initialize failed or the call succeeded, 3
    // and 5 a wrong reason, 5 also a file present at the output path.
    EXPECT_EXIT(
        {
            detail::setAssimpLibraryFile("liboxFbxSdkAssimpAbsent.so");
            const std::string reason = "cannot open liboxFbxSdkAssimpAbsent.so: ";
            FbxManager* manager = FbxManager::Create();
            FbxScene* scene = FbxScene::Create(manager, "");
            FbxImporter* importer = FbxImporter::Create(manager, "");
            if (!importer->Initialize(input.c_str(), -1, nullptr) || importer->Import(scene))
                std::_Exit(2);
            if (std::string(importer->GetStatus().GetErrorString()).rfind(reason, 0) != 0)
                std::_Exit(3);
            FbxExporter* exporter = FbxExporter::Create(manager, "");
            if (!exporter->Initialize(output.c_str(), -1, nullptr) || exporter->Export(scene))
                std::_Exit(4);
            if (std::string(exporter->GetStatus().GetErrorString()).rfind(reason, 0) != 0 ||
                std::filesystem::exists(output))
                std::_Exit(5);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    std::filesystem::remove_all(folder);
}

} // namespace
