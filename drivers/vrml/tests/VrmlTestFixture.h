#pragma once

#include "drivers/vrml/oxVrmlMeshDriver.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/io/oxErrorMessage.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/testsupport/oxTestPngImageDriver.h"
#include "system/oxVariant.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ox::test {

// What one load gave: its answer, the objects and the driver's messages.
struct oxVrmlLoad {
    bool ok = false;
    std::vector<oxPointer<oxObject>> objects;
    std::vector<oxErrorMessage> messages;

    template <class T>
    T* root() const
    {
        return objects.size() == 1 ? oxStaticCast<T>(objects[0].get()) : nullptr;
    }
    bool has(int64_t kind, int64_t line, const std::string& text) const
    {
        for (const oxErrorMessage& m : messages)
            if (m.code == kind && m.line == line && m.text == text)
                return true;
        return false;
    }
};

// The scene graph started, the test PNG driver registered for textures,
// one VRML driver and a temporary folder for the files.
class oxVrmlDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initializeOxSceneGraph();
        oxIoManager::edit().editImageIOManager().registerDriver(&png, true);
    }
    void TearDown() override
    {
        oxIoManager::edit().editImageIOManager().unregisterDriver(&png);
        terminateOxSceneGraph();
    }

    oxVrmlLoad loadFile(const std::string& path)
    {
        oxVrmlLoad result;
        oxCatalog<oxImage> images("images");
        result.ok = driver.loadMeshes(result.objects, path, nullptr, oxVariantMapImpl(), images);
        driver.getLastErrorsAndWarnings(result.messages);
        return result;
    }
    // The text after a VRML97 header, as the file "scene.wrl".
    oxVrmlLoad load(const std::string& body, const std::string& name = "scene.wrl")
    {
        return loadFile(dir.write(name, "#VRML V2.0 utf8\n" + body));
    }

    oxTestTempDir dir{"vrml"};
    oxTestPngImageDriver png;
    oxVrmlMeshDriver driver;
};

} // namespace ox::test
