#pragma once

// A model built by code for the export tests: an application with a model
// manager, a renderer and a main window that records its toasts with their
// receivers, components and instances in the database placed as scene nodes
// under the model root, and a mesh driver that records every file it is
// asked to write.

#include "viewer/export/ExportAndPreviewManager.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/testsupport/kydTestApplication.h"

#include "rendering/testsupport/oxTestSceneShapes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxCoreMeshDriver.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxProgressNotifier.h"
#include "system/oxSystem.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <utility>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kyd::test {

// Toasts with everything the manager passes.
class ToastGUI : public TestGUI {
public:
    struct Entry {
        QString text;
        QString button;
        QObject* receiver = nullptr;
        QString slot;
        int duration = 0;
        unsigned int priority = 0;
        bool theme = false;
        // Whether watchedFile existed when the toast came.
        bool fileExisted = false;
    };
    void showToastMessage(const QString& text, const QString& buttonText, QObject* receiver, const char* slot,
                          int duration, unsigned int priority, bool theme) override
    {
        TestGUI::showToastMessage(text, buttonText, receiver, slot, duration, priority, theme);
        entries.push_back({text, buttonText, receiver, slot ? QString::fromLatin1(slot) : QString(), duration, priority,
                           theme, !watchedFile.isEmpty() && QFile::exists(watchedFile)});
    }
    std::vector<Entry> entries;
    QString watchedFile;
};

// Records every save; fails the save of a given number, or stops at a cancel.
class RecordingMeshDriver : public ox::oxCoreMeshDriver {
public:
    struct Save {
        std::string path;
        ox::oxPointer<ox::oxObject> object;
        ox::oxVariantMapImpl options;
    };
    explicit RecordingMeshDriver(std::vector<std::string> extensions) { mSaveExtensions = std::move(extensions); }

    bool loadMeshes(std::vector<ox::oxPointer<ox::oxObject>>&, ox::oxIoDevice&, ox::oxProgressNotifierInterface*,
                    const ox::oxVariantMapImpl&, ox::oxCatalog<ox::oxImage>&) override
    {
        return false;
    }
    bool loadMeshes(std::vector<ox::oxPointer<ox::oxObject>>&, const std::string&, ox::oxProgressNotifierInterface*,
                    const ox::oxVariantMapImpl&, ox::oxCatalog<ox::oxImage>&) override
    {
        return false;
    }
    bool saveMeshes(const std::vector<ox::oxPointer<ox::oxObject>>&, ox::oxIoDevice&, ox::oxProgressNotifierInterface*,
                    const ox::oxVariantMapImpl&, bool) override
    {
        return false;
    }
    bool saveMeshes(const std::vector<ox::oxPointer<ox::oxObject>>& objects, const std::string& fileName,
                    ox::oxProgressNotifierInterface* notifier, const ox::oxVariantMapImpl& options, bool) override
    {
        if (whileSaving)
            whileSaving(objects.empty() ? nullptr : objects.front().get(), notifier);
        if (notifier && notifier->shouldCancel())
            return false;
        std::lock_guard<std::mutex> lock(mutex);
        const int number = int(saves.size());
        if (number == failAt)
            return false;
        saves.push_back({fileName, objects.empty() ? ox::oxPointer<ox::oxObject>() : objects.front(), options});
        return true;
    }

    std::vector<Save> takeSaves()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(saves);
    }

    std::mutex mutex;
    std::vector<Save> saves;
    // The number of the save that fails (counted from 0); -1 none.
    int failAt = -1;
    // Runs on the export thread at the start of every save.
    std::function<void(const ox::oxObject*, ox::oxProgressNotifierInterface*)> whileSaving;
};

// The application of the export tests with its model.
class ExportScene {
public:
    ExportScene()
    {
        ensureQApplication();
        auto* gui = new ToastGUI;
        mApplication = std::make_unique<TestApplication>();
        mApplication->setGUIForTest(gui);
        mApplication->manager();
        mApplication->renderer();
    }

    TestApplication& application() { return *mApplication; }
    ToastGUI& gui() { return static_cast<ToastGUI&>(mApplication->gui()); }
    oxDMDatabase& database() { return mApplication->manager().editDatabase(); }
    ox::oxNode* modelRoot() { return mApplication->renderer().getModelRoot(); }

    oxDMComponentId addComponent(std::initializer_list<std::pair<const char*, ox::oxVariant>> attributes = {},
                                 bool unreachable = false)
    {
        ox::oxSemanticMetaData* metadata = nullptr;
        if (attributes.size() != 0) {
            metadata = new ox::oxSemanticMetaData;
            for (const auto& [key, value] : attributes)
                metadata->edit()[key] = value;
        }
        return database().createComponent(metadata, unreachable);
    }
    oxDMInstanceId addInstance(oxDMComponentId component, oxDMInstanceId parent, const std::string& name = "",
                               const ox::oxVariantMapImpl& attributes = {})
    {
        ox::oxVariantMapImpl copy = attributes;
        const oxDMInstanceId id = database().createInstance(component, name, copy);
        EXPECT_TRUE(database().addChildInstanceToParent(id, parent));
        return id;
    }
    // A scene node named after the instance, as the model manager names them.
    static void nameAfter(ox::oxSpatial& spatial, oxDMInstanceId id)
    {
        spatial.SetName("#kyd::i#" + std::to_string(id.id));
    }
    ox::oxNode* addNode(ox::oxNode* parent, oxDMInstanceId id)
    {
        auto* node = new ox::oxNode;
        nameAfter(*node, id);
        (parent ? parent : modelRoot())->attachChild(node);
        return node;
    }

    // A part's geometry over shared buffers and a material.
    ox::oxGeometry* addGeometry(ox::oxNode* parent, oxDMInstanceId id, ox::oxGeometry& shape,
                                ox::oxMaterialState* material)
    {
        auto* geometry = new ox::oxGeometry(shape.getVertexBuffer(), shape.getIndexBuffer(), false, -2);
        geometry->setMaterialState(material, false);
        nameAfter(*geometry, id);
        parent->attachChild(geometry);
        return geometry;
    }
    static ox::oxPointer<ox::oxMaterialState> material(float red)
    {
        ox::oxPointer<ox::oxMaterialState> state(new ox::oxMaterialState);
        state->setDiffuse(Wm4::ColorRGB(red, 0.2f, 0.2f));
        return state;
    }

private:
    std::unique_ptr<TestApplication> mApplication;
};

// The scene graph and the system started for the suite, the I/O manager with
// a recording driver of the usual export formats for each case.
class ExportLibraryTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
    }
    static void TearDownTestSuite()
    {
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }

protected:
    void SetUp() override
    {
        if (!ox::oxIoManager::msInstance)
            ox::oxIoManager::createInstance();
        ox::oxIoManager::edit().editMeshManager().registerDriver(&driver, false);
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        if (ox::oxIoManager::msInstance)
            ox::oxIoManager::edit().editMeshManager().unregisterDriver(&driver);
    }
    std::string path(const char* name) const { return folder.filePath(QString::fromUtf8(name)).toStdString(); }
    QString qpath(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }

    RecordingMeshDriver driver{{"glb", "gltf", "fbx", "jt", "step", "obj", "stl"}};
    QTemporaryDir folder;
};

} // namespace kyd::test
