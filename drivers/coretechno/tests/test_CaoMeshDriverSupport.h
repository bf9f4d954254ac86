#pragma once

#include "drivers/coretechno/detail/oxCoreTechnoState.h"
#include "drivers/coretechno/oxCaoMeshDriver.h"
#include "drivers/coretechno/testsupport/oxScriptedCtKernel.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxErrorMessage.h"
#include "scenegraph/nodes/oxNode.h"

#include "drivers/coretechno/testsupport/oxCaoLoadCall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ox::test {

// A driver that counts its instancing calls and keeps the names that
// buildGeometries gave each body's geometries.
class oxRecordingCaoDriver : public oxCaoMeshDriver {
public:
    int instanciations = 0;
    std::vector<std::vector<std::string>> bodyGeometryNames;

protected:
    oxSpatial* instanciateComponent(Id parentId, oxNode* parent, const Transformation& transformation,
                                    const std::string& name, Id id, oxSpatial* existing,
                                    oxVariantMapImpl& instanceMetadata) override
    {
        ++instanciations;
        return oxCaoMeshDriver::instanciateComponent(parentId, parent, transformation, name, id, existing,
                                                     instanceMetadata);
    }
    oxSpatial* addBody(Id bodyId, Id parentId, const std::string& name, const Transformation& transformation,
                       const Metadatas& metadatas, const std::vector<oxPointer<oxGeometry>>& geometries,
                       oxNode* parent, bool several, int bodyIndex) override
    {
        bodyGeometryNames.emplace_back();
        for (const auto& geometry : geometries)
            bodyGeometryNames.back().push_back(geometry->GetName());
        return oxCaoMeshDriver::addBody(bodyId, parentId, name, transformation, metadatas, geometries, parent,
                                        several, bodyIndex);
    }
};

// Puts the scripted kernel in place of the loaded interface for one test.
class CaoDriverTest : public testing::Test {
protected:
    void SetUp() override
    {
        initializeOxSceneGraph();
        (void)impl::exchangeCoreTechnoInterface(&kernel);
    }
    void TearDown() override { (void)impl::exchangeCoreTechnoInterface(nullptr); }

    bool load(const oxVariantMapImpl& options = oxVariantMapImpl(), const std::string& path = "model.stp")
    {
        const bool ok = call.run(driver, path, options);
        objects = call.objects, messages = call.messages, printed = call.printed;
        return ok;
    }

    oxCaoLoadCall call;

    oxScriptedCtKernel kernel;
    oxRecordingCaoDriver driver;
    std::vector<oxPointer<oxObject>> objects;
    std::vector<oxErrorMessage> messages;
    std::string printed;
};

} // namespace ox::test
