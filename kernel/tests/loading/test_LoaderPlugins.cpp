/*
 * Checks the CAD loader plugin from its registration to the scene a STEP file becomes. The plugin
 * adds a mesh driver to the IO manager and hands it to the model manager, which then loads CAD
 * files through it; after such a load has ended, the plugin restarts the CAD adapter. Two tests
 * call the driver's hooks directly, for placements and for materials. The last one runs the whole
 * path with the real adapter, on an assembly that OpenCASCADE writes first, and needs the adapter
 * loaded before the load and unloaded after the plugin is finalized.
 */
#include "../model/kydLoadFixture.h"
#include "kydSharedPlacements.h"

#include "kernel/database/kydInstance.h"
#include "kernel/loading/kydCADLoaderPlugin.h"
#include "kernel/loading/kydMeshLoader.h"
#include "kernel/materials/kydMaterialManager.h"

#include "drivers/coretechno/oxCoreTechno.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <algorithm>
#include <string>
#include <vector>

namespace kyd::test {
namespace {

// The driver's hooks, reached as the CAD bridge's walk reaches them.
class OpenMeshLoader : public kydMeshLoader {
public:
    using kydMeshLoader::createMaterial;
    using kydMeshLoader::instanciateComponent;
};

// Counts the restarts of the CAD adapter instead of doing them.
class CountingPlugin : public kydCADLoaderPlugin {
public:
    using kydCADLoaderPlugin::kydCADLoaderPlugin;
    // The paths asked for, in order; the size of this list is the number of restarts.
    std::vector<std::string> reloads;

protected:
    void reloadCadInterface(const std::string& absolutePath) override { reloads.push_back(absolutePath); }
};

// Compares addresses only and does not read the driver, so it can also be asked about one whose
// plugin has been finalized.
bool isRegistered(const ox::oxCoreMeshDriver* driver)
{
    const auto& drivers = ox::oxIoManager::get().getMeshManager().getDrivers();
    return std::find(drivers.begin(), drivers.end(), driver) != drivers.end();
}

// A STEP file written by OpenCASCADE: the assembly "Pair" placing the part
// "Cube" twice, 20 units apart.
bool writePairAssembly(const std::string& path)
{
    Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
    Handle(TDocStd_Document) document;
    application->NewDocument("MDTV-XCAF", document);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    // The false keeps the box a simple part instead of letting it be broken up as an assembly.
    const TDF_Label part = shapes->AddShape(BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape(), false);
    TDataStd_Name::Set(part, "Cube");
    const TDF_Label assembly = shapes->NewShape();
    TDataStd_Name::Set(assembly, "Pair");
    for (int i = 0; i < 2; ++i) {
        gp_Trsf move;
        // The shifts are 0 and 20 on a box 10 wide, so the two placements do not touch.
        move.SetTranslation(gp_Vec(20.0 * i, 0, 0));
        // Both components refer to the same part label, so the file describes one shape placed
        // twice and not two shapes.
        shapes->AddComponent(assembly, part, TopLoc_Location(move));
    }
    // Brings the assembly's own shape up to date with the components just added; it has to come
    // before the document is written.
    shapes->UpdateAssemblies();
    STEPCAFControl_Writer writer;
    const bool written = writer.Perform(document, path.c_str());
    application->Close(document);
    return written;
}

class LoaderPlugins : public KernelLibraryTest {};

TEST_F(LoaderPlugins, InitializeAppendsTheDriverAndHandsItToTheModelManager)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    kydMaterialManager materials(&env.application(), true);
    env.application().materials = &materials;
    // Registered before the plugin, so that finding the plugin's driver last shows it was
    // appended. It also has to be still there after the plugin has removed its own.
    ox::test::oxTestMeshDriver earlier({"fk"});
    ScopedDriver registration(earlier);

    kydCADLoaderPlugin plugin(&env.application());
    ASSERT_TRUE(plugin.initializePlugin());
    const kydMeshLoader* driver = plugin.getMeshLoader();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(ox::oxIoManager::get().getMeshManager().getDrivers().back(), driver);
    // A copy of the viewer's default material, not the material itself.
    const ox::oxMaterialState* lighting = materials.getDefaultMaterial();
    // Different addresses but equal content: the driver works on a copy, so changes to it do not
    // reach the viewer's material.
    ASSERT_NE(driver->getDefaultMaterial(), lighting);
    EXPECT_TRUE(driver->getDefaultMaterial()->Equals(lighting));

    // The load thread takes CAD files through it.
    const QString file = env.makeSource("part.stp");
    (void)env.load(file);
    EXPECT_TRUE(env.manager().hasUsedPluginToLoad());

    plugin.finalizePlugin();
    EXPECT_EQ(plugin.getMeshLoader(), nullptr);
    EXPECT_FALSE(isRegistered(driver));
    EXPECT_TRUE(isRegistered(&earlier));
    (void)env.load(file);
    // The same file is loaded again after the plugin has gone. If the model manager had kept the
    // driver, this load would be marked as done through it too.
    EXPECT_FALSE(env.manager().hasUsedPluginToLoad()) << "the model manager still holds a driver";
    plugin.finalizePlugin(); // nothing left to do
}

TEST_F(LoaderPlugins, TheAdapterRestartsOnceAfterEachCadLoad)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    CountingPlugin plugin(&env.application());
    ASSERT_TRUE(plugin.initializePlugin());
    TestApplication& application = env.application();
    const QString file = env.makeSource("part.stp");

    struct Row {
        const char* name;
        bool cadLoad;
        AppStatus from;
        AppStatus to;
        kydAppEvent event;
        size_t reloads;
    };
    const AppStatus idle(AppStatusIdle, "");
    // A restart needs all of it together: a CAD load, the status change event, and a change to
    // idle from loading or cancelling with an empty message. Each row expecting 0 breaks one of
    // these conditions; the row with "reading", for instance, fails only through its message.
    const Row rows[] = {
        {"a load ended", true, AppStatus(AppStatusLoading, ""), idle, kydAppEventStatusChanged, 1},
        {"a cancellation ended", true, AppStatus(AppStatusCancelling, ""), idle, kydAppEventStatusChanged, 1},
        {"a load without the CAD driver ended", false, AppStatus(AppStatusLoading, ""), idle,
         kydAppEventStatusChanged, 0},
        {"busy ended", true, AppStatus(AppStatusBusy, ""), idle, kydAppEventStatusChanged, 0},
        {"a load with a message ended", true, AppStatus(AppStatusLoading, "reading"), idle,
         kydAppEventStatusChanged, 0},
        {"a load started", true, idle, AppStatus(AppStatusLoading, ""), kydAppEventStatusChanged, 0},
        {"another event", true, AppStatus(AppStatusLoading, ""), idle, kydAppEventLoadTakenOver, 0},
    };
    // The first call in the loop is made for its effect, not its result: asking clears the mark of
    // a CAD load that an earlier row may have left, for example one whose event the plugin
    // ignored.
    for (const Row& row : rows) {
        (void)env.manager().hasUsedPluginToLoad();
        if (row.cadLoad)
            (void)env.load(file);
        plugin.reloads.clear();
        // The plugin is not registered as a listener yet, so these changes do not reach it by
        // themselves. The event handed over below carries no status; the plugin has to get the old
        // and the new one from the application.
        application.setApplicationStatus(row.from);
        application.setApplicationStatus(row.to);
        plugin.onAppEvent(row.event);
        EXPECT_EQ(plugin.reloads.size(), row.reloads) << "case " << row.name;
    }

    // Registered as a listener: the status change itself restarts the
    // adapter, by its absolute path beside the bridge, and only once.
    ASSERT_TRUE(application.registerAppEventListener(&plugin));
    application.setApplicationStatus(idle);
    (void)env.manager().hasUsedPluginToLoad();
    (void)env.load(file);
    plugin.reloads.clear();
    application.setApplicationStatus(AppStatus(AppStatusLoading, ""));
    application.setApplicationStatus(idle);
    ASSERT_EQ(plugin.reloads.size(), 1u);
    EXPECT_EQ(plugin.reloads[0], ox::getDefaultCoreTechnoImplementationPath());
    EXPECT_EQ(plugin.reloads[0].front(), '/');
    EXPECT_NE(plugin.reloads[0].find("/liboxCoreTechnoImplementation.so"), std::string::npos);
    // The first restart has used up the mark of the CAD load, so the same status changes without
    // another load leave the count at 1.
    application.setApplicationStatus(AppStatus(AppStatusLoading, ""));
    application.setApplicationStatus(idle);
    EXPECT_EQ(plugin.reloads.size(), 1u) << "the same again without a CAD load";
    // Done while the plugin still exists. It is declared after env and therefore destroyed first,
    // and the application must not keep a pointer to it.
    EXPECT_TRUE(application.unregisterAppEventListener(&plugin));
    plugin.finalizePlugin();
}

TEST_F(LoaderPlugins, CadPlacementsBecomePlaceholders)
{
    ox::oxPointer<ox::oxSpatial> content = ox::test::makeBoxGeometry({1, 1, 1});
    ox::oxGenericTransformation<float> placement;
    placement.SetTranslate(Wm4::Vector3<float>(4, 5, 6));
    struct Row {
        const char* name;
        ox::oxSpatial* content;
        std::string placementName;
        ox::oxVariantMapImpl attributes;
    };
    ox::oxVariantMapImpl attributes;
    attributes["part number"] = ox::oxVariant(std::string("P-17"));
    const Row rows[] = {
        {"named with attributes", content.get(), "Left", attributes},
        {"no name, no attributes", content.get(), "", {}},
        {"no content", nullptr, "", {}},
    };
    OpenMeshLoader loader;
    for (const Row& row : rows) {
        // A copy for each call, so that the call cannot change the const table row the checks
        // below compare with.
        ox::oxVariantMapImpl given = row.attributes;
        // Holds the new placeholder for one pass of the loop. Its release at the end of the pass
        // also gives back the reference to the content, on which the count after the loop relies.
        ox::oxPointer<ox::oxSpatial> made(
            loader.instanciateComponent(1, nullptr, placement, row.placementName, 2, row.content, given));
        auto* instance = ox::oxStaticCast<kydInstance>(made.get());
        ASSERT_NE(instance, nullptr) << "case " << row.name;
        EXPECT_EQ(instance->getInstance(), row.content) << "case " << row.name;
        EXPECT_EQ(instance->getLocalTransform().GetTranslate(), Wm4::Vector3<float>(4, 5, 6)) << "case " << row.name;
        EXPECT_EQ(instance->GetName(), row.placementName) << "case " << row.name;
        const auto* metadata = static_cast<const ox::oxInstanceMetaData*>(
            instance->findMetadata(ox::oxInstanceMetaData::MetadataTypeId));
        // Without attributes there is no metadata object at all, not an empty one.
        if (row.attributes.empty()) {
            EXPECT_EQ(metadata, nullptr) << "case " << row.name;
        } else {
            ASSERT_NE(metadata, nullptr) << "case " << row.name;
            EXPECT_EQ(metadata->getMd().size(), 1u) << "case " << row.name;
            const auto entry = metadata->getMd().find("part number");
            ASSERT_NE(entry, metadata->getMd().end()) << "case " << row.name;
            EXPECT_EQ(entry->second.getString(), "P-17") << "case " << row.name;
        }
    }
    // The placeholders are gone; only the test holds the content.
    EXPECT_EQ(content->GetReferences(), 1);
}

TEST_F(LoaderPlugins, CadMaterialsKeepColourAndAlphaAndTakeTheirLightingFromTheDefault)
{
    OpenMeshLoader loader;
    // This is the driver's own default material. It gets values that differ from the arguments
    // passed below, so each property of the result shows where it came from; the diffuse colour
    // and alpha set here must not appear in it.
    ox::oxMaterialState* lighting = loader.getDefaultMaterial();
    lighting->setAmbient(Wm4::ColorRGB(0.1f, 0.2f, 0.3f));
    lighting->setSpecular(Wm4::ColorRGB(0.4f, 0.5f, 0.6f));
    lighting->setShininess(42.0f);
    lighting->setSpecularLevel(0.07f);
    lighting->setDiffuse(Wm4::ColorRGB(0.9f, 0.9f, 0.9f));
    lighting->setAlpha(1.0f);

    ox::oxPointer<ox::oxMaterialState> made(loader.createMaterial(
        Wm4::ColorRGB(1, 0, 0), Wm4::ColorRGB(0, 1, 0), Wm4::ColorRGB(0, 0, 1), 3.0f, 0.5f, 0.25f));
    ASSERT_TRUE(made);
    // Only the first colour and the 0.5 are taken from the call. The green, the blue, the 3.0 and
    // the 0.25 give way to the default's lighting, for instance a shininess of 42.
    EXPECT_EQ(made->getDiffuse(), Wm4::ColorRGB(1, 0, 0));
    EXPECT_FLOAT_EQ(made->getAlpha(), 0.5f);
    EXPECT_EQ(made->getAmbient(), lighting->getAmbient());
    EXPECT_EQ(made->getSpecular(), lighting->getSpecular());
    EXPECT_FLOAT_EQ(made->getShininess(), 42.0f);
    EXPECT_FLOAT_EQ(made->getSpecularLevel(), 0.07f);
    EXPECT_NE(made.get(), lighting);
}

TEST_F(LoaderPlugins, AStepPartPlacedTwiceIsOneComponentWithTwoInstancesSharingBuffers)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    const QString file = env.source("pair.stp");
    // The path is only a name so far, and its folder has to exist before the STEP writer can
    // create the file.
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_TRUE(writePairAssembly(file.toStdString()));
    kydCADLoaderPlugin plugin(&env.application());
    ASSERT_TRUE(plugin.initializePlugin());
    // Unlike the tests above, this one needs real triangles from the CAD kernel, so the adapter
    // must be loaded before the file is.
    ASSERT_TRUE(ox::reloadCoreTechnoInterface(ox::getDefaultCoreTechnoImplementationPath()));

    std::vector<QString> messages;
    EXPECT_EQ(env.load(file, oxDMComponentId(), &messages), oxDMManager::OX_LOAD_OK)
        << (messages.empty() ? std::string() : messages[0].toStdString());
    const std::vector<std::vector<Placement>> shared = sharedPlacements(env.modelRoot(), env.database());
    // The part is a single box, so exactly one vertex buffer is expected to be shared, by the two
    // geometries of its two placements.
    ASSERT_EQ(shared.size(), 1u);
    ASSERT_EQ(shared[0].size(), 2u);
    const Placement& first = shared[0][0];
    const Placement& second = shared[0][1];
    // Each placement has its own geometry node and instance, while the buffers and the component
    // are the same. Two separate copies of the part would already fail at the number of shared
    // buffers.
    EXPECT_NE(first.geometry, second.geometry);
    EXPECT_EQ(first.geometry->getIndexBuffer(), second.geometry->getIndexBuffer());
    EXPECT_NE(first.instance, second.instance);
    EXPECT_NE(first.component, oxDMComponentId());
    EXPECT_EQ(first.component, second.component);
    EXPECT_EQ(env.database().getComponentInstanceCount(first.component), 2u);

    // The plugin removes its driver first; only then is the adapter behind it unloaded.
    plugin.finalizePlugin();
    ox::unloadCoreTechnoInterface();
}

} // namespace
} // namespace kyd::test
