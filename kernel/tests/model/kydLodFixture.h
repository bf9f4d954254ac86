#pragma once

// Models built by code for the level-of-detail and scene-analysis tests: a
// started kernel with a model manager whose simplification is enabled,
// components with one geometry each, instances placed as named nodes that
// carry their renderer metadata, and a test engine whose camera looks down
// -z from the origin.

#include "../application/kydTestApplication.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/testsupport/kydTestKernelLibrary.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kyd::test {

// The protected operations the tests drive directly.
class LodManager : public oxDMManager {
public:
    LodManager() : oxDMManager(0, true) {}
    using oxDMManager::copyAndReplaceLodNode;
    using oxDMManager::createLODs;
    using oxDMManager::registerInstance;
};

// An n x n grid of quads (2 n^2 triangles) in the z = 0 plane, side `size`.
inline ox::oxPointer<ox::oxGeometry> makeGrid(int n, float size = 1.0f)
{
    std::vector<Wm4::Vector3<float>> positions;
    std::vector<int> indices;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            positions.emplace_back(size * float(x) / float(n), size * float(y) / float(n), 0.0f);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x;
            indices.insert(indices.end(), {a, a + 1, a + n + 2, a, a + n + 2, a + n + 1});
        }
    return ox::test::makeTriangleGeometry(positions, indices);
}

class LodEnvironment {
public:
    LodEnvironment()
    {
        EXPECT_TRUE(mFolder.isValid());
        mApplication = std::make_unique<TestApplication>();
        mApplication->setManager(std::make_unique<LodManager>());
        mApplication->renderer();
        ready = manager().initializeDMManager(mApplication.get(), mFolder.filePath("cache"), 1024,
                                              mFolder.filePath("work"), 33554432, {1.0f});
        EXPECT_TRUE(ready);
        mCamera = new ox::oxCamera;
        mCameraNode = new ox::oxCameraNode(mCamera.get());
        mEngine.setCameraNode(mCameraNode.get());
        mEngine.setScene(renderer().getScene());
        mEngine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(800, 600));
        placeCamera(Wm4::Vector3<float>::ZERO, true);
        renderer().setEngine(&mEngine, oxDMRenderer::DeferredEngine);
    }
    ~LodEnvironment() { renderer().setEngine(nullptr, oxDMRenderer::NoEngine); }

    LodManager& manager() { return static_cast<LodManager&>(mApplication->manager()); }
    oxDMDatabase& database() { return manager().editDatabase(); }
    TestApplication& application() { return *mApplication; }
    oxDMRenderer& renderer() { return mApplication->renderer(); }
    ox::test::oxTestEngine& engine() { return mEngine; }
    ox::oxCamera& camera() { return *mCamera; }
    ox::oxNode* modelRoot() { return renderer().getModelRoot(); }
    QString folder(const QString& name) const { return mFolder.filePath(name); }

    // Looking down -z from eye; frustum right -0.4..0.4, up -0.3..0.3, near 1, far 1000.
    void placeCamera(const Wm4::Vector3<float>& eye, bool perspective)
    {
        mCamera->SetFrame(eye, -Wm4::Vector3<float>::UNIT_Z, Wm4::Vector3<float>::UNIT_Y,
                          Wm4::Vector3<float>::UNIT_X);
        mCamera->setPerspective(perspective);
        mCamera->SetFrustum(-0.4f, 0.4f, -0.3f, 0.3f, 1.0f, 1000.0f);
    }

    // A component whose geometry is the prototype; its instances share the
    // prototype's buffers.
    oxDMComponentId addComponent(ox::oxGeometry* prototype)
    {
        const oxDMComponentId id = database().createComponent(nullptr, false);
        mPrototypes[id.id] = prototype;
        return id;
    }
    // An assembly component: its instances are plain groups.
    oxDMComponentId addAssemblyComponent() { return database().createComponent(nullptr, false); }

    // An instance of component below parent (0: under the model root), placed at translation.
    oxDMInstanceId addInstance(oxDMComponentId component, oxDMInstanceId parent,
                               const Wm4::Vector3<float>& translation = Wm4::Vector3<float>::ZERO)
    {
        ox::oxVariantMapImpl metadata;
        const oxDMInstanceId id = database().createInstance(component, "", metadata);
        EXPECT_TRUE(database().addChildInstanceToParent(id, parent));
        ox::oxPointer<ox::oxSpatial> node;
        if (const auto prototype = mPrototypes.find(component.id); prototype != mPrototypes.end()) {
            ox::oxRttiInterface* clone = nullptr;
            EXPECT_TRUE(prototype->second->Clone(clone));
            node = static_cast<ox::oxSpatial*>(clone);
        } else {
            node = new ox::oxNode;
        }
        node->SetName("#kyd::i#" + std::to_string(id.id));
        node->editLocalTransform(true).SetTranslate(translation);
        auto* metadataOfNode = new RendererMetaData;
        metadataOfNode->setInstanceId(id);
        node->setMetadata(metadataOfNode);
        auto* parentNode = parent.id ? static_cast<ox::oxNode*>(manager().getInstanceSpatial(parent)) : modelRoot();
        parentNode->attachChild(node.get());
        EXPECT_TRUE(manager().registerInstance(node.get(), id));
        return id;
    }

    // Every component with a geometry gets the level-of-detail form.
    bool makeLODs()
    {
        DMUChunkVector<oxDMManager::oxSpatialInitializer> initializers;
        std::vector<ox::oxPointer<ox::oxLODNode>> keep;
        for (const auto& [component, prototype] : mPrototypes) {
            EXPECT_TRUE(initializers.makeAddressable(component));
            ox::oxPointer<ox::oxLODNode> lod(new ox::oxLODNode);
            lod->attachLODChild(0, makeGrid(1).get());
            initializers[component].spatial = lod.get();
            keep.push_back(lod);
        }
        return manager().createLODs(initializers, {});
    }

    // World transforms and bounds of the whole scene.
    void update() { renderer().getScene()->UpdateGS(true); }

    bool ready = false;

private:
    QTemporaryDir mFolder;
    std::unique_ptr<TestApplication> mApplication;
    ox::test::oxTestEngine mEngine;
    ox::oxPointer<ox::oxCamera> mCamera;
    ox::oxPointer<ox::oxCameraNode> mCameraNode;
    std::map<uint32_t, ox::oxPointer<ox::oxGeometry>> mPrototypes;
};

} // namespace kyd::test

#include "kernel/application/kydAppEventListener.h"

namespace kyd::test {

// Records the application events while it lives.
class AppEventLog : public kydAppEventListener {
public:
    explicit AppEventLog(oxDMIApplication& application) : mApplication(application)
    {
        mApplication.registerAppEventListener(this);
    }
    ~AppEventLog() override { mApplication.unregisterAppEventListener(this); }
    void onAppEvent(kydAppEvent event) override { events.push_back(int(event)); }

    std::vector<int> events;

private:
    oxDMIApplication& mApplication;
};

} // namespace kyd::test
