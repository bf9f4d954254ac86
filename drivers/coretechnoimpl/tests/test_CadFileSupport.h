/*
 * Fixture for tests that load files from disk through the whole chain of driver, bridge and
 * adapter library. SetUp loads the library and TearDown unloads it, so each test begins with a
 * fresh interface; load() runs the driver and leaves its outcome in the members that the tests
 * then inspect.
 */
#pragma once

#include "drivers/coretechno/oxCaoMeshDriver.h"
#include "drivers/coretechno/oxCoreTechno.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxErrorMessage.h"
#include "scenegraph/nodes/oxNode.h"

#include "drivers/coretechno/testsupport/oxCaoLoadCall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ox::test {

// Counts the instancing copies the walk asks for.
class oxCountingCaoDriver : public oxCaoMeshDriver {
public:
    // Adds up over the loads of one test; load() does not reset it.
    int instanciations = 0;

protected:
    oxSpatial* instanciateComponent(Id parentId, oxNode* parent, const Transformation& transformation,
                                    const std::string& name, Id id, oxSpatial* existing,
                                    oxVariantMapImpl& instanceMetadata) override
    {
        ++instanciations;
        return oxCaoMeshDriver::instanciateComponent(parentId, parent, transformation, name, id, existing,
                                                     instanceMetadata);
    }
};

// The real adapter, loaded as the application loads it, over the files the
// fixture writer made.
class CadFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The scene graph is set up before the adapter is loaded.
        initializeOxSceneGraph();
        ASSERT_TRUE(reloadCoreTechnoInterface(OX_CT_IMPLEMENTATION));
    }
    void TearDown() override { unloadCoreTechnoInterface(); }

    static std::string file(const std::string& name) { return std::string(OX_CT_FILES_DIR) + "/" + name; }

    bool load(const std::string& path, const oxVariantMapImpl& options = oxVariantMapImpl())
    {
        const bool ok = call.run(driver, path, options);
        // Each load replaces these, failed ones included, so a raw pointer taken from objects must
        // not be kept past the next call.
        objects = call.objects, messages = call.messages, printed = call.printed;
        return ok;
    }

    oxCaoLoadCall call;

    oxCountingCaoDriver driver;
    std::vector<oxPointer<oxObject>> objects;
    std::vector<oxErrorMessage> messages;
    std::string printed;
};

// Every geometry below a spatial, depth first.
void CollectGeometries(oxSpatial* spatial, std::vector<oxGeometry*>& out);
// A geometry reached through several parents counts once for each.
int CountTriangles(oxSpatial* spatial);

} // namespace ox::test
