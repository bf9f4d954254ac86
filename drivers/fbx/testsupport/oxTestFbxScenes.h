#pragma once

#include "drivers/fbx/oxFBXMeshDriver.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/io/oxErrorMessage.h"
#include "scenegraph/testsupport/oxTestPngImageDriver.h"
#include "system/oxVariant.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct aiScene;

namespace ox {
class oxGeometry;
class oxImage;
class oxSpatial;
} // namespace ox

namespace ox::test {

// The scene-graph library started, PNG images through the test driver, one
// FBX driver with its media and out-of-core folders in a fresh temporary
// folder.
class oxFbxTestBase : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads path; null and the messages on failure.
    oxPointer<oxSpatial> load(const std::string& path, const oxVariantMapImpl& options = {});
    bool save(oxSpatial* root, const std::string& path);
    std::vector<int64_t> messageKinds() const;
    // Writes a 2 x 2 RGB image named name.
    oxPointer<oxImage> makeImage(const std::string& name, unsigned char shade);

    oxTestTempDir dir{"oxfbx"};
    oxTestPngImageDriver png;
    oxFBXMeshDriver driver;
    std::vector<oxErrorMessage> messages;
};

// The spatial named name below root (root included), null when none.
oxSpatial* findSpatial(oxSpatial* root, const std::string& name);
// Every geometry below root, in tree order.
std::vector<oxGeometry*> geometriesBelow(oxSpatial* root);
// The text of a file with every occurrence of each from replaced by its to.
std::string rewritten(const std::string& path, const std::vector<std::pair<std::string, std::string>>& edits);
// The testdata folder of the FBX files.
std::string fbxTestData(const std::string& name);
// Whether `assimp info` reads the file without an error.
bool assimpReads(const std::string& path);

// A scene for assimp's exporter: nodes "left" and "right" holding one quad
// mesh each, with normals and two UV channels, one material "paint".
aiScene* makeAssimpQuadScene();

} // namespace ox::test
