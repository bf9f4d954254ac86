#pragma once

// A model built by code for the search tests: an application with a model
// manager, a renderer, a worker pool and a recording main window, and
// instances placed as scene nodes under the model root with their renderer
// metadata, registered with the manager as a load registers them.

#include "viewer/search/kydDMSearchEngine.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/search/AttributesDictionary.h"
#include "kernel/testsupport/kydTestApplication.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/testsupport/oxTestFullStart.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace kyd::test {

// An attribute table from a list of names and values.
inline ox::oxVariantMapImpl table(std::initializer_list<std::pair<const char*, ox::oxVariant>> entries)
{
    ox::oxVariantMapImpl out;
    for (const auto& [name, value] : entries)
        out[name] = value;
    return out;
}

class SearchManager : public oxDMManager {
public:
    SearchManager() : oxDMManager(0, false) {}
    using oxDMManager::registerInstance;
};

class SearchScene {
public:
    SearchScene()
    {
        mApplication = std::make_unique<TestApplication>();
        mApplication->setManager(std::make_unique<SearchManager>());
        mApplication->renderer();
        mApplication->createThreadPool();
        mApplication->gui();
        modelRoot()->setMetadata(new RendererMetaData);
        engine = std::make_unique<kydDMSearchEngine>(QStringLiteral("DM Search Engine"), mApplication.get());
    }

    ~SearchScene() { engine.reset(); }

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
        std::string name;
        ox::oxVariantMapImpl attributes;
        bool hidden = false;
        bool ghosted = false;
    };

    // An instance of component below parent (null: under the model root).
    oxDMInstanceId addInstance(oxDMComponentId component, oxDMInstanceId parent, Placement placement)
    {
        const oxDMInstanceId id = database().createInstance(component, placement.name, placement.attributes);
        EXPECT_TRUE(database().addChildInstanceToParent(id, parent));
        auto* node = new ox::oxNode;
        auto* metadata = new RendererMetaData;
        metadata->setInstanceId(id);
        metadata->setGhosted(placement.ghosted);
        node->setMetadata(metadata);
        if (placement.hidden)
            node->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
        ox::oxNode* parentNode =
            parent.id ? static_cast<ox::oxNode*>(mApplication->manager().getInstanceSpatial(parent)) : modelRoot();
        parentNode->attachChild(node);
        EXPECT_TRUE(static_cast<SearchManager&>(mApplication->manager()).registerInstance(node, id));
        return id;
    }
    oxDMInstanceId addInstance(oxDMComponentId component, const std::string& name,
                               const ox::oxVariantMapImpl& attributes = {}, oxDMInstanceId parent = {})
    {
        Placement placement;
        placement.name = name;
        placement.attributes = attributes;
        return addInstance(component, parent, placement);
    }

    // As after a load: the dictionary is rebuilt and the engine follows it.
    void loaded() { mApplication->manager().editAttributesDictionary().initializeAttributesDictionary(); }

    // The engine's current result, as the search box reads it.
    const kydDMSearchResult& search(const QString& request)
    {
        return *static_cast<const kydDMSearchResult*>(engine->findResult(request));
    }
    static std::vector<QString> names(const kydDMSearchResult& result)
    {
        std::vector<QString> out;
        for (int i = 0; i < int(result.getSearchMatchResults().size()); ++i)
            out.push_back(result.entry(i).name);
        return out;
    }

    std::unique_ptr<kydDMSearchEngine> engine;

private:
    std::unique_ptr<TestApplication> mApplication;
};

} // namespace kyd::test
