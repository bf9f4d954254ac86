/*
 * Checks what the VRML mesh driver gives its callers: the root object and names a load produces,
 * cameras turned into text options and back, copies of scene trees, and registration with the mesh
 * manager. The load tests pass a scene body and sometimes a file name to the fixture's load and
 * inspect the returned result, while the camera tests call static driver functions with no scene.
 * Registration is state shared by the whole process, so the last test has to undo what it sets up.
 */
#include "drivers/vrml/oxVrmlDriver.h"
#include "drivers/vrml/tests/VrmlTestFixture.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/nodes/oxNode.h"

#include "system/testsupport/oxTestCommaDecimalLocale.h"

using namespace ox;
using ox::test::oxVrmlLoad;

namespace {

class VrmlDriverTest : public ox::test::oxVrmlDriverTest {};

// Opens the copy operation of the driver to the tests.
class CopyingDriver : public oxVrmlMeshDriver {
public:
    using oxVrmlMeshDriver::copyNode;
};

oxPointer<oxGeometry> makeBox()
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    return oxStandardMesh(layout, false, nullptr).Box(1, 1, 1);
}

oxVariantMapImpl options(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    oxVariantMapImpl map;
    for (const auto& [key, value] : entries)
        map[key] = oxVariant(value);
    return map;
}

} // namespace

TEST_F(VrmlDriverTest, RootsAndTheirNames)
{
    oxVrmlLoad result = load("");
    ASSERT_TRUE(result.ok);
    ASSERT_TRUE(result.root<oxNode>());
    EXPECT_EQ(result.root<oxNode>()->GetName(), "");

    // A material is no scene object, so the load succeeds with an empty object list instead of
    // failing.
    result = load("Material { }");
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.objects.empty());

    // Two top nodes need a root made to hold them. It is named after the file with just the last
    // extension cut off, so "b.x.wrl" gives "b.x".
    result = load("Transform { } Transform { }", "b.x.wrl");
    const auto* root = result.root<oxNode>();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), "b.x");
    EXPECT_EQ(root->getNbChildren(), 2);

    // A lone top node becomes the root itself: the translation is found on the root, and the
    // unnamed node takes the file's name.
    result = load("Transform { translation 1 0 0 }", "single.wrl");
    ASSERT_TRUE(result.root<oxNode>());
    EXPECT_EQ(result.root<oxNode>()->GetName(), "single");
    EXPECT_EQ(result.root<oxNode>()->getLocalTransform().GetTranslate()[0], 1.0f);

    // Loaded names are made unique: the first holder keeps its name.
    result = load("Group { children [ DEF Part Group { } DEF Part Group { } DEF Part_|3 Group { } ] }", "n.wrl");
    root = result.root<oxNode>();
    ASSERT_TRUE(root && root->getNbChildren() == 3);
    EXPECT_EQ(root->getChild(0)->GetName(), "Part");
    // The second Part gets the suffix _|0, while the third already has a name of its own and keeps
    // it.
    EXPECT_EQ(root->getChild(1)->GetName(), "Part_|0");
    EXPECT_EQ(root->getChild(2)->GetName(), "Part_|3");
}

TEST_F(VrmlDriverTest, CameraOptions)
{
    // The key is found despite its capitals, and the missing axes fall back to looking down -z
    // with +y up.
    oxPointer<oxCamera> camera = oxVrmlMeshDriver::DriverOptionsToCamera(options({{"Camera.Position", "1;2;3"}}));
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->GetLocation(), Wm4::Vector3<float>(1, 2, 3));
    EXPECT_EQ(camera->GetDVector(), Wm4::Vector3<float>(0, 0, -1));
    EXPECT_EQ(camera->GetUVector(), Wm4::Vector3<float>(0, 1, 0));
    // A vector needs three numbers: two give a null camera, while a trailing semicolon after the
    // third does no harm. One camera option is enough, but a map with none yields null, not a
    // default camera.
    EXPECT_FALSE(oxVrmlMeshDriver::DriverOptionsToCamera(options({{"camera.up", "0;1"}})));
    EXPECT_TRUE(oxVrmlMeshDriver::DriverOptionsToCamera(options({{"camera.up", "0;1;0;"}})));
    EXPECT_FALSE(oxVrmlMeshDriver::DriverOptionsToCamera(options({{"other", "1;2;3"}})));

    oxPointer<oxCamera> source = new oxCamera;
    source->SetLocation(Wm4::Vector3<float>(0.5f, -2.25f, 1e-3f));
    // The axes go in as direction, up, right, with right the cross product of the other two:
    // (1,0,0) x (0,0,1) = (0,-1,0).
    source->SetAxes(Wm4::Vector3<float>(1, 0, 0), Wm4::Vector3<float>(0, 0, 1), Wm4::Vector3<float>(0, -1, 0));
    oxVariantMapImpl map;
    oxVrmlMeshDriver::CameraToDriverOptions(source.get(), map);
    EXPECT_EQ(map["camera.position"].toString(), "0.5;-2.25;0.001");
    camera = oxVrmlMeshDriver::DriverOptionsToCamera(map);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->GetLocation(), source->GetLocation());
    EXPECT_EQ(camera->GetDVector(), source->GetDVector());
    EXPECT_EQ(camera->GetRVector(), source->GetRVector());
}

TEST_F(VrmlDriverTest, CameraOptionsIgnoreTheProcessLocale)
{
    oxPointer<oxCamera> camera;
    {
        // Under a decimal comma, a locale-aware parser would stop at the point and read 0.5 as 0.
        // The block ends the locale object's life before the results are compared.
        const ox::test::oxTestCommaDecimalLocale comma;
        ASSERT_EQ(comma.error(), "");
        camera = oxVrmlMeshDriver::DriverOptionsToCamera(options({{"camera.position", "0.5;1.25;2"}}));
    }
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->GetLocation(), Wm4::Vector3<float>(0.5f, 1.25f, 2));
}

TEST_F(VrmlDriverTest, CopiesShareBuffersAndStates)
{
    oxPointer<oxNode> source = new oxNode;
    oxPointer<oxGeometry> a = makeBox(), b = makeBox();
    // Slot 1 stays empty on purpose: the copy must keep the gap, or b would move from index 2 to
    // 1.
    source->setNbChildren(3);
    (void)source->setChild(0, a.get());
    (void)source->setChild(2, b.get());
    CopyingDriver copier;
    oxPointer<oxSpatial> copied = copier.copyNode(source.get());
    auto* copy = oxStaticCast<oxNode>(copied.get());
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->getNbChildren(), 3);
    EXPECT_FALSE(copy->getChild(1));
    const auto* copyA = oxStaticCast<oxGeometry>(copy->getChild(0));
    const auto* copyB = oxStaticCast<oxGeometry>(copy->getChild(2));
    ASSERT_TRUE(copyA && copyB);
    // The geometry object is new but its buffers are the source's own, so a change to vertex data
    // through one shows in the other.
    EXPECT_NE(copyA, a.get());
    EXPECT_EQ(copyA->getVertexBuffer(), a->getVertexBuffer());
    EXPECT_EQ(copyB->getIndexBuffer(), b->getIndexBuffer());
    EXPECT_FALSE(copier.copyNode(nullptr));
}

TEST_F(VrmlDriverTest, TheLibraryRegistersItsDriverOnce)
{
    // The cast also matches classes derived from the driver; each match adds 1 to the count.
    auto count = [] {
        int n = 0;
        for (const auto* d : oxIoManager::get().getMeshManager().getDrivers())
            n += dynamic_cast<const oxVrmlMeshDriver*>(d) != nullptr;
        return n;
    };
    // Initialize and terminate calls are counted in pairs: the second initialize adds no driver,
    // and the driver goes with the second terminate. The final 0 also needs that no other code in
    // the process still holds the library initialized.
    initializeVrmlMeshDrivers();
    initializeVrmlMeshDrivers();
    EXPECT_EQ(count(), 1);
    terminateVrmlMeshDrivers();
    EXPECT_EQ(count(), 1);
    terminateVrmlMeshDrivers();
    EXPECT_EQ(count(), 0);
    EXPECT_STREQ(oxVrmlDriver::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.9799 2020-3");
}
