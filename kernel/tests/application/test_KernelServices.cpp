/*
 * Exercises kernel library start-up and shutdown, the application's URL, id and gizmo services,
 * renderer metadata, camera streaming and the material check visitor. The library tests bracket
 * their work with initialise and terminate calls, because the factories are looked up by name in a
 * registry that outlives single objects. The other tests build their own objects, change them and
 * compare exact results. Where a count matters, a log capture or signal spy is in place before the
 * action it observes.
 */
#include "kydTestApplication.h"

#include "kernel/tools/GizmoManager.h"
#include "kernel/illustrate/CameraData.h"
#include "kernel/kydKernel.h"
#include "kernel/materials/KydCheckMaterialVisitor.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/renderer/RendererMetaData.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "system/oxSystemApi.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <QtCore/QBuffer>
#include <QtCore/QDataStream>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QUrl>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace kyd::test {
namespace {

TEST(KernelLibrary, RegistersAndRemovesTheFactoriesThatExist)
{
    ox::initializeOxSystem(ox::InitType::SystemFull);
    kydInitializeKernelLibrary();
    EXPECT_NE(ox::oxRttiInterface::GetFactory("oxDMUKernel.RendererMetaData"), nullptr);
    EXPECT_NE(ox::oxRttiInterface::GetFactory("kyd.kydInstance"), nullptr);
    EXPECT_NE(ox::oxRttiInterface::GetFactory("kyd.IllustrateStreamedDatabase"), nullptr);
    {
        // The inner block destroys the manager before the library is terminated. The type it set
        // must still be gone from the static list checked afterwards.
        kydMaterialManager materials(nullptr, true);
        materials.setMaterialTypes({"Aluminium"});
    }
    kydTerminateKernelLibrary();
    EXPECT_EQ(ox::oxRttiInterface::GetFactory("oxDMUKernel.RendererMetaData"), nullptr);
    EXPECT_EQ(ox::oxRttiInterface::GetFactory("kyd.kydInstance"), nullptr);
    EXPECT_EQ(ox::oxRttiInterface::GetFactory("kyd.IllustrateStreamedDatabase"), nullptr);
    EXPECT_TRUE(kydMaterialManager::GetMaterialTypeNames().empty());
    // The name for an unknown type stays available after termination, although the list of type
    // names is empty.
    EXPECT_EQ(kydMaterialManager::GetUnknownMaterialType(), "3DTrelkUnknown");
    ox::terminateOxSystem();
}

// The size of the readable and writable mapping that holds address; 0 when none does.
uint64_t writableMappingAround(const void* address)
{
    // Each line of this listing describes one mapping, starting with its address range in
    // hexadecimal and its permissions.
    std::ifstream maps("/proc/self/maps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long begin = 0, end = 0;
        // Four permission characters and the terminating null: %4s writes at most five bytes.
        char permissions[5] = {};
        // The end address is exclusive. A line "7f0000000000-7f0002000000 rw-p" holding the
        // address gives 0x2000000, or 33554432 bytes. A mapping that holds it without both
        // permissions ends the search with 0.
        if (std::sscanf(line.c_str(), "%llx-%llx %4s", &begin, &end, permissions) == 3 && at >= begin && at < end)
            return permissions[0] == 'r' && permissions[1] == 'w' ? end - begin : 0;
    }
    return 0;
}

// Documents are read on a work thread: its heap must not grow a page at a time.
TEST(KernelLibrary, AWorkThreadsHeapGrowsInLargeSteps)
{
#if !defined(__GLIBC__) || defined(OX_ADDRESS_SANITIZER) || defined(OX_THREAD_SANITIZER)
    GTEST_SKIP() << "only glibc's own allocator is set up";
#endif
    ox::initializeOxSystem(ox::InitType::SystemFull);
    kydInitializeKernelLibrary();
    uint64_t room = 0;
    // The allocation has to happen on a new thread, since glibc can serve such a thread from a
    // heap apart from the main one. The join makes room readable here without a race.
    std::thread([&room] {
        // A request this small comes from the thread's heap; a very large one could get a mapping
        // of its own and say nothing about heap growth.
        auto* record = static_cast<char*>(std::malloc(64));
        if (record)
            record[0] = 0;
        // Measured while the block is still allocated, so the heap that holds it cannot have been
        // given back.
        room = writableMappingAround(record);
        std::free(record);
    }).join();
    kydTerminateKernelLibrary();
    ox::terminateOxSystem();
    // 32 << 20 is 33554432 bytes, 32 MiB. A mapping grown page by page would be far smaller after
    // one 64-byte request.
    EXPECT_GE(room, uint64_t(32) << 20);
}

TEST(KernelApplication, OpenUrlRefusesSchemesOtherThanHttp)
{
    ox::test::oxTestLogCapture log;
    for (const char* url : {"file:///etc/passwd", "support:help", "javascript:alert(1)", "", "ftp://host/x"})
        EXPECT_FALSE(oxDMIApplication::OpenUrl(QUrl(url))) << url;
    // One log line per refused URL, the empty one included: five URLs, five lines.
    EXPECT_EQ(log.count("Refused to open the URL"), 5);
}

TEST(KernelApplication, SupportUrlAndApplicationIds)
{
    TestApplication application;
    EXPECT_TRUE(application.getSupportUrl().isEmpty());
    // The accented letter checks that the address survives the settings unchanged in both
    // directions.
    application.getGlobalSettings().setValue("supportUrl", QString::fromUtf8("https://example.org/aide-é"));
    application.getGlobalSettings().sync();
    EXPECT_EQ(application.getSupportUrl(), QString::fromUtf8("https://example.org/aide-é"));

    application.registerApplicationId("viewer");
    application.registerApplicationId("VIEWER");
    application.registerApplicationId("Tools");
    // Ids are kept in upper case and in order of first registration, so "viewer" and "VIEWER" make
    // one entry, ahead of "TOOLS".
    EXPECT_EQ(application.getInstalledApplicationIds(), (std::vector<QString>{"VIEWER", "TOOLS"}));
}

TEST(KernelApplication, OwnsTheGizmoManagerAndItsPool)
{
    TestApplication application;
    // QPointer turns null once its object is destroyed, which lets the test see the deletion
    // without touching freed memory.
    QPointer<GizmoManager> manager = new GizmoManager(&application);
    application.setGizmoManager(manager.data());
    EXPECT_EQ(application.getGizmoManager(), manager.data());
    application.setGizmoManager(new GizmoManager(&application));
    // No event loop runs between the two calls, so the replaced manager must be deleted within
    // setGizmoManager itself.
    EXPECT_TRUE(manager.isNull());
    EXPECT_EQ(application.getWorkerThreadPool(), nullptr);
}

TEST(RendererMetaData, FlagsCloneAndEquality)
{
    ox::oxPointer<RendererMetaData> data(new RendererMetaData);
    data->setGhosted(true);
    data->setSelected(true);
    data->setXRay(true);
    data->setSelected(false);
    // Ghosted and x-ray together give 0b101; setting and then clearing selected must leave those
    // two bits alone.
    EXPECT_EQ(data->getFlags(), 0b101);
    data->setInstanceId(oxDMInstanceId(7));

    ox::oxRttiInterface* target = nullptr;
    ASSERT_TRUE(data->Clone(target));
    ox::oxPointer<RendererMetaData> copy(static_cast<RendererMetaData*>(target));
    EXPECT_EQ(copy->getFlags(), 0b101);
    // The clone takes the flags but not the instance id, which returns to its default. Equals
    // still holds, so equality does not look at the id.
    EXPECT_EQ(copy->getInstanceId(), oxDMInstanceId());
    EXPECT_TRUE(copy->Equals(data.get()));
    copy->setGhosted(false);
    EXPECT_FALSE(copy->Equals(data.get()));
    EXPECT_EQ(data->GetMetadataType(), -3);
}

TEST(CameraData, StreamRoundTripEmitsOnce)
{
    ensureQApplication();
    CameraData source;
    source.setIsPerspective(false);
    ox::oxCameraFrame frame;
    frame.mPosition = Wm4::Vector3<float>(1, 2, 3);
    source.setCameraFrame(frame);
    source.editFrustum()[4] = 2.0f;

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << source;
    }
    CameraData target;
    // Attached before reading, so that the projection, frame and frustum arriving together can be
    // seen to raise one signal, not one each.
    QSignalSpy spy(&target, &CameraData::cameraDataChanged);
    QDataStream in(bytes);
    in >> target;
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(target.getCameraFrame() == frame);
    EXPECT_TRUE(target.isSet());
    EXPECT_FALSE(target.isPerspective());
    EXPECT_FLOAT_EQ(target.getFrustum()[4], 2.0f);
    EXPECT_NEAR(CameraData().getFrustum()[1], 0.4142136f, 1e-6f);

    CameraData unset;
    // Choosing the projection does not make a camera count as set, and copying it does not either.
    unset.setIsPerspective(true);
    CameraData copy(unset);
    EXPECT_FALSE(copy.isSet());
}

TEST(CheckMaterialVisitor, DefaultsTransparencyAndSpecular)
{
    kydMaterialManager manager(nullptr, true);
    KydCheckMaterialVisitor check(*manager.getDefaultMaterial());
    ox::oxPointer<ox::oxNode> root(new ox::oxNode);
    ox::oxPointer<ox::oxGeometry> bare = ox::test::makeBoxGeometry({1, 1, 1});
    ox::oxPointer<ox::oxGeometry> bare2 = ox::test::makeBoxGeometry({1, 1, 1});
    ox::oxPointer<ox::oxGeometry> glass = ox::test::makeBoxGeometry({1, 1, 1});
    ox::oxPointer<ox::oxGeometry> matte = ox::test::makeBoxGeometry({1, 1, 1});
    // The raw pointers to both materials are read again after the visit, so the visitor must
    // correct these states in place rather than replace them.
    auto* glassMaterial = new ox::oxMaterialState;
    glassMaterial->setAlpha(0.5f);
    glassMaterial->setSpecularLevel(1.0f);
    glassMaterial->setShininess(5.0f);
    glass->setMaterialState(glassMaterial, false);
    auto* matteMaterial = new ox::oxMaterialState;
    // With a specular level of 0 the shininess and the specular colour are expected to drop to 0,
    // even though both start non-zero.
    matteMaterial->setSpecularLevel(0.0f);
    matteMaterial->setShininess(30.0f);
    matteMaterial->setSpecular(Wm4::ColorRGB(1, 1, 1));
    matte->setMaterialState(matteMaterial, false);
    for (ox::oxGeometry* geometry : {bare.get(), bare2.get(), glass.get(), matte.get()})
        root->attachChild(geometry);

    ox::oxSceneGraphVisitor(check).apply(root.get());
    EXPECT_TRUE(check.hasRemovedTransparency());
    ASSERT_NE(bare->getMaterialState(), nullptr);
    // Geometries without a material share one state, which is not the manager's own default
    // object; changing it would therefore leave the manager's default alone.
    EXPECT_EQ(bare->getMaterialState(), bare2->getMaterialState());
    EXPECT_NE(bare->getMaterialState(), manager.getDefaultMaterial());
    EXPECT_FLOAT_EQ(bare->getMaterialState()->getShininess(), 60.0f);
    EXPECT_FLOAT_EQ(glassMaterial->getAlpha(), 1.0f);
    // The glass keeps its material object but loses three values: alpha 0.5 becomes 1, specular
    // level 1 becomes 0.04 and shininess 5 becomes 60.
    EXPECT_FLOAT_EQ(glassMaterial->getSpecularLevel(), 0.04f);
    EXPECT_FLOAT_EQ(glassMaterial->getShininess(), 60.0f);
    EXPECT_FLOAT_EQ(matteMaterial->getShininess(), 0.0f);
    EXPECT_FLOAT_EQ(matteMaterial->getSpecular()[0], 0.0f);
    // Both bits of the mask must be set; masking first lets other dirtiness bits have either
    // value.
    EXPECT_EQ(bare->getDirtinessFlags() & 0x1200u, 0x1200u);
}

} // namespace
} // namespace kyd::test
