#pragma once

// The scene tree panel over a model built in the model database by code:
// instances without scene nodes unless a test gives them one, the active
// view 1 with its hidden and ghosted words sized to the model, the cut-plane
// manager and an undo stack that runs every pushed command. The panel is a
// real window of the given viewport height under the test's X server.

#include "kydCutPlaneFixture.h"

#include "viewer/scenetree/SceneGraphTreeItemWidget.h"
#include "viewer/scenetree/SceneGraphTreeWidget.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/renderer/RendererMetaData.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <memory>
#include <vector>

namespace kyd::test {

class SceneTreeTest : public CutPlaneTest {
protected:
    SceneTreeTest() { mComponent = database().createComponent(nullptr, false); }
    ~SceneTreeTest() override
    {
        panel.reset();
        application->materials = nullptr;
    }

    oxDMDatabase& database() { return application->manager().editDatabase(); }
    IllustrateData& view() { return *application->editIllustrateData(IllustrateId(1)); }

    using CutPlaneTest::add;
    // An instance under parent (a root under the null id).
    oxDMInstanceId add(oxDMInstanceId parent = oxDMInstanceId(), const std::string& name = std::string())
    {
        ox::oxVariantMapImpl attributes;
        const oxDMInstanceId id = database().createInstance(mComponent, name, attributes);
        EXPECT_TRUE(database().addChildInstanceToParent(id, parent));
        return id;
    }
    // Unreachability is a mark of the component: each such instance gets its own.
    oxDMInstanceId addUnreachable(oxDMInstanceId parent)
    {
        ox::oxVariantMapImpl attributes;
        const oxDMComponentId component = database().createComponent(nullptr, false);
        const oxDMInstanceId id = database().createInstance(component, "", attributes);
        EXPECT_TRUE(database().addChildInstanceToParent(id, parent));
        database().setReachableInstance(id, false);
        return id;
    }
    // count instances under parent, in row order. A load instances the last
    // child of a node first, so they are made from the last row up.
    std::vector<oxDMInstanceId> addChildren(oxDMInstanceId parent, int count)
    {
        std::vector<oxDMInstanceId> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(add(parent));
        std::reverse(ids.begin(), ids.end());
        return ids;
    }
    // Gives the instance a scene node, kept alive under the model root.
    void attach(oxDMInstanceId id, ox::oxNode* node)
    {
        application->renderer().getModelRoot()->attachChild(node);
        EXPECT_TRUE(static_cast<SelectionManager&>(application->manager()).registerInstance(node, id));
    }

    // A material manager whose view materials come from boxes drawn for the
    // given instances, one shade each: equal shades make one material.
    // Before open(), which connects the panel to it.
    void collectMaterials(const std::vector<std::pair<oxDMInstanceId, int>>& shades)
    {
        materials = std::make_unique<kydMaterialManager>(application.get(), true);
        ASSERT_TRUE(materials->initializeMaterialManager());
        ox::oxPointer<ox::oxNode> scene(new ox::oxNode);
        for (const auto& [id, shade] : shades) {
            auto* node = new ox::oxNode;
            auto* metadata = new RendererMetaData;
            metadata->setInstanceId(id);
            node->setMetadata(metadata);
            ox::oxPointer<ox::oxGeometry> geometry = ox::test::makeBoxGeometry({1, 1, 1});
            auto* state = new ox::oxMaterialState;
            state->setDiffuse(Wm4::ColorRGB(float(shade) / 16.0f, 0.5f, 0.5f));
            geometry->setMaterialState(state, false);
            node->attachChild(geometry.get());
            scene->attachChild(node);
        }
        ASSERT_TRUE(materials->collectMaterials(nullptr, scene.get()));
        application->materials = materials.get();
    }
    MaterialId materialOf(oxDMInstanceId id) const { return materials->getViewMaterialIdFromInstance(id); }

    SceneGraphTreeWidget& open(int viewport = 280)
    {
        application->editInstanceState().resize(database().getNbInstances() / 16 + 1, 0);
        panel = std::make_unique<SceneGraphTreeWidget>(static_cast<oxDMIApplication*>(application.get()));
        panel->resize(389, viewport + 6);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        EXPECT_EQ(panel->getContent()->height(), viewport);
        panel->connectManagers();
        emit application->activeIllustrateChanged(IllustrateId(1), IllustrateId(0));
        return *panel;
    }

    // The rows on screen, top to bottom.
    std::vector<SceneGraphTreeItemWidget*> rows() const
    {
        std::vector<SceneGraphTreeItemWidget*> shown;
        for (QObject* child : panel->getContent()->children())
            if (auto* row = qobject_cast<SceneGraphTreeItemWidget*>(child); row && row->isConnected())
                shown.push_back(row);
        std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return shown;
    }
    size_t widgetCount() const
    {
        return size_t(
            panel->getContent()->findChildren<SceneGraphTreeItemWidget*>(QString(), Qt::FindDirectChildrenOnly).size());
    }
    void scrollTo(int value) { panel->getScrollBar()->setValue(value); }

    std::unique_ptr<kydMaterialManager> materials;
    std::unique_ptr<SceneGraphTreeWidget> panel;

private:
    oxDMComponentId mComponent;
};

} // namespace kyd::test
