#pragma once

// A small model built by code for the selection and solver tests: a started
// system library (the reducer's global pool), an application with its own
// worker pool, a model manager and a renderer, and instances placed as
// nodes under the model root with their renderer metadata and world bounds.

#include "../application/kydTestApplication.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/search/SelectionSolver.h"
#include "kernel/testsupport/kydTestDatabase.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/testsupport/oxTestFullStart.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kyd::test {

class SelectionManager : public oxDMManager {
public:
    SelectionManager() : oxDMManager(0, false) {}
    using oxDMManager::registerInstance;
};

class SelectionScene {
public:
    SelectionScene()
    {
        mApplication = std::make_unique<TestApplication>();
        mApplication->setManager(std::make_unique<SelectionManager>());
        mApplication->renderer();
        mApplication->createThreadPool();
        mApplication->gui();
        // As after a load: every node of the model carries renderer metadata,
        // the root with no instance.
        modelRoot()->setMetadata(new RendererMetaData);
    }

    TestApplication& application() { return *mApplication; }
    TestGUI& gui() { return mApplication->gui(); }
    oxDMDatabase& database() { return mApplication->manager().editDatabase(); }
    ox::oxNode* modelRoot() { return mApplication->renderer().getModelRoot(); }

    oxDMComponentId addComponent(const ox::oxVariantMapImpl& attributes = {})
    {
        ox::oxSemanticMetaData* metadata = nullptr;
        if (!attributes.empty()) {
            metadata = new ox::oxSemanticMetaData;
            metadata->edit() = attributes;
        }
        return database().createComponent(metadata, false);
    }

    struct Placement {
        Wm4::Vector3<float> center{0.0f, 0.0f, 0.0f};
        float halfSide = 1.0f;
        ox::oxVariantMapImpl attributes;
        bool hidden = false;
        bool ghosted = false;
        // No scene node at all: the instance exists in the database only.
        bool withoutNode = false;
    };

    // An instance of component below parent (0: under the model root).
    oxDMInstanceId addInstance(oxDMComponentId component, oxDMInstanceId parent, Placement placement)
    {
        const oxDMInstanceId id = database().createInstance(component, "", placement.attributes);
        EXPECT_TRUE(database().addChildInstanceToParent(id, parent));
        if (placement.withoutNode)
            return id;
        ox::oxNode* node = new ox::oxNode;
        auto* metadata = new RendererMetaData;
        metadata->setInstanceId(id);
        metadata->setGhosted(placement.ghosted);
        node->setMetadata(metadata);
        if (placement.hidden)
            node->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
        ox::oxBoundingVolume bound;
        bound.setCenter(placement.center);
        (void)bound.setBoxExtent(Wm4::Vector3<float>(placement.halfSide, placement.halfSide, placement.halfSide));
        node->setWorldBound(bound);
        ox::oxNode* parentNode =
            parent.id ? static_cast<ox::oxNode*>(mApplication->manager().getInstanceSpatial(parent)) : modelRoot();
        parentNode->attachChild(node);
        EXPECT_TRUE(static_cast<SelectionManager&>(mApplication->manager()).registerInstance(node, id));
        return id;
    }

    // A flat model of count leaf instances, each of its own component.
    std::vector<oxDMInstanceId> addLeaves(int count)
    {
        std::vector<oxDMInstanceId> ids;
        for (int i = 0; i < count; ++i) {
            Placement placement;
            placement.center = Wm4::Vector3<float>(float(10 * i), 0.0f, 0.0f);
            ids.push_back(addInstance(addComponent(), oxDMInstanceId(), placement));
        }
        return ids;
    }

private:
    std::unique_ptr<TestApplication> mApplication;
};

// Waits, up to a bound, until the solver has no pending request.
inline bool waitForSolver(SelectionSolver& solver)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!solver.checkSolving()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The queued signals of the run.
    QCoreApplication::processEvents();
    return true;
}

} // namespace kyd::test
