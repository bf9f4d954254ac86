/*
 * Checks the texture kinds that extend a plain texture: fall-off and mix textures that refer to
 * further textures as maps, cube textures with six face images, and a dynamic texture whose image
 * is fixed. Objects pass through a memory stream at a chosen version or through a file, and their
 * maps and faces are then checked one by one. Record sizes and hand-written records show which
 * fields exist at which version. The fixture starts and stops the library around each test.
 */
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/resources/oxResourceIdentifier.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestTempDir.h"
#include "scenegraph/textures/oxCubeTexture.h"
#include "scenegraph/textures/oxCubeTextureHandler.h"
#include "scenegraph/textures/oxDynamicTexture.h"
#include "scenegraph/textures/oxFalloffTexture.h"
#include "scenegraph/textures/oxMixTexture.h"

#include "scenegraph/testsupport/oxTestResourceIdentifier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace ox;
using namespace ox::test;

namespace {

using ox::test::kV630;

using ox::test::FakeIdentifier;

// A 2 x 2 image of 16 bytes. The fill value makes images differ in content, so a swapped map or
// face shows when they are compared.
oxPointer<oxMipMapImage> face(const std::string& name, unsigned char fill)
{
    oxPointer<oxMipMapImage> image = new oxMipMapImage(oxImage::IT_RGBA8888, 2, 2, name.c_str());
    image->AllocateData();
    std::memset(image->GetData(), fill, image->byteSize());
    return image;
}

// Saves and loads through a memory stream at any version.
oxPointer<oxObject> roundTrip(oxRttiInterface* object, uint32_t version, uint64_t* savedSize = nullptr)
{
    oxBaseStream out;
    out.SetVersion(oxStreamVersion::fromPacked(version));
    out.InsertTopLevel(object);
    char* buffer = nullptr;
    uint64_t size = 0;
    if (!out.Save(buffer, size))
        return nullptr;
    std::unique_ptr<char[]> owned(buffer);
    // The size is reported as soon as the save has succeeded, even if the load then fails; after a
    // failed save the caller's value is left as it was.
    if (savedSize)
        *savedSize = size;
    oxBaseStream in;
    in.SetVersion(oxStreamVersion::fromPacked(version));
    if (!in.Load(buffer, size) || in.GetObjectCount() != 1)
        return nullptr;
    // The result is put in a counted pointer before the loading stream is destroyed, which keeps
    // the object alive beyond it.
    return static_cast<oxObject*>(in.GetObjectAt(0));
}

} // namespace

class SpecialTextureTest : public ::testing::Test {
protected:
    void SetUp() override { initializeOxSceneGraph(); }
    void TearDown() override { terminateOxSceneGraph(); }

    oxTestLogCapture log;
    oxTestTempDir dir;
};

TEST_F(SpecialTextureTest, DefaultsAndDynamicFilters)
{
    const oxFalloffTexture falloff;
    EXPECT_EQ(falloff.getCompoundType(), oxTexture::CT_FALLOFF);
    EXPECT_EQ(falloff.getFalloffAmount1(), 0.0f);
    EXPECT_EQ(falloff.getMap1().get(), nullptr);
    EXPECT_EQ(falloff.getFalloffMode(), oxFalloffTexture::PERPENDICULAR);
    EXPECT_EQ(oxMixTexture().getCompoundType(), oxTexture::CT_MIX);
    EXPECT_EQ(oxCubeTexture().getCompoundType(), oxTexture::CT_CUBE);

    oxPointer<oxImage> first = face("a", 1);
    oxDynamicTexture dynamic("d", first.get());
    // A dynamic texture keeps the first half of a filter name, the one used within a level, and
    // drops the half that deals with mip levels.
    dynamic.SetFilterType(oxTexture::LINEAR_NEAREST);
    EXPECT_EQ(dynamic.GetFilterType(), oxTexture::LINEAR);
    dynamic.SetFilterType(oxTexture::NEAREST_LINEAR);
    EXPECT_EQ(dynamic.GetFilterType(), oxTexture::NEAREST);
    // The image given to the constructor stays; SetImage has no effect here.
    dynamic.SetImage(face("b", 2).get());
    EXPECT_EQ(dynamic.GetImage(), first.get());
}

TEST_F(SpecialTextureTest, MapsAreTheResourcesAndDecideResidence)
{
    oxMixTexture mix;
    std::vector<oxDynamicLoadingResource*> resources;
    EXPECT_TRUE(mix.getResources(resources));
    EXPECT_TRUE(resources.empty());
    // With no maps set there is nothing to wait for, so an empty mix texture counts as resident.
    EXPECT_TRUE(mix.isGPUResident());

    oxPointer<oxImage> image = face("m", 3);
    mix.getMap2() = new oxTexture("m", image.get(), oxTexture::CT_NONE, false);
    EXPECT_TRUE(mix.getResources(resources));
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0], static_cast<oxDynamicLoadingResource*>(mix.getMap2().get()));
    EXPECT_FALSE(mix.isGPUResident()); // map 2 has no GPU texture yet

    oxRttiInterface* target = nullptr;
    // Clone copies the amount but not the map, and the clone still equals its source. Equals
    // therefore does not compare maps, so a test that depends on them has to look at each one
    // itself.
    mix.getMixAmount() = 0.5f;
    ASSERT_TRUE(mix.Clone(target));
    oxPointer<oxMixTexture> clone = static_cast<oxMixTexture*>(target);
    EXPECT_EQ(clone->getMap2().get(), nullptr);
    EXPECT_TRUE(clone->Equals(&mix));
}

TEST_F(SpecialTextureTest, FalloffModeArrivedWith524)
{
    oxPointer<oxFalloffTexture> falloff = new oxFalloffTexture;
    falloff->SetName("f");
    // FRESNEL is not the default, so a version that drops the mode shows it by loading
    // PERPENDICULAR.
    falloff->setFalloffMode(oxFalloffTexture::FRESNEL);
    falloff->getFalloffAmount2() = 0.25f;
    falloff->getColor1() = Wm4::ColorRGB(0.1f, 0.2f, 0.3f);

    oxPointer<oxObject> loaded = roundTrip(falloff.get(), 0x5001E);
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_TRUE(loaded->Equals(falloff.get()));

    oxPointer<oxTexture> plain = new oxTexture;
    plain->SetName("f");
    // 0x50018 is 5.24 and 0x50017 is 5.23. The plain texture is measured at both versions, which
    // cancels whatever else differs in the texture part; for the same reason both objects are
    // named f.
    uint64_t withMode = 0, withoutMode = 0, texture524 = 0, texture523 = 0;
    roundTrip(falloff.get(), 0x50018, &withMode);
    roundTrip(plain.get(), 0x50018, &texture524);
    roundTrip(plain.get(), 0x50017, &texture523);
    loaded = roundTrip(falloff.get(), 0x50017, &withoutMode);
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_EQ(static_cast<oxFalloffTexture*>(loaded.get())->getFalloffMode(), oxFalloffTexture::PERPENDICULAR);
    EXPECT_EQ(static_cast<oxFalloffTexture*>(loaded.get())->getFalloffAmount2(), 0.25f);
    // Different type names: compare against the plain texture's record.
    const uint64_t nameDifference = std::strlen("oxCore.oxFalloffTexture") - std::strlen("oxCore.oxTexture");
    // The type names have 23 and 16 characters, so 7 bytes are taken off. What remains grows from
    // 48 to 52 bytes, and the four added are the mode.
    EXPECT_EQ(withoutMode - texture523 - nameDifference, 48u);
    EXPECT_EQ(withMode - texture524 - nameDifference, 52u);
}

TEST_F(SpecialTextureTest, TexturedScenesRoundTripWithTheirMapsBoundByName)
{
    oxPointer<oxImage> wood = face("wood", 10);
    oxPointer<oxImage> mask = face("mask", 20);
    oxPointer<oxMixTexture> mix = new oxMixTexture;
    mix->SetName("mix");
    mix->getMixAmount() = 0.3f;
    // No name is given, so the map is called wood after its image; that name binds it to the
    // stored image on loading.
    mix->getMap1() = new oxTexture(nullptr, wood.get(), oxTexture::CT_NONE, false);
    mix->getMap1()->setSubTexType(oxTexture::MIX_FIRST);
    mix->getMixMap() = new oxTexture(nullptr, mask.get(), oxTexture::CT_NONE, false);
    mix->getMixMap()->setSubTexType(oxTexture::MIX_CACHE);
    oxPointer<oxFalloffTexture> falloff = new oxFalloffTexture;
    falloff->SetName("falloff");
    falloff->getMap2() = new oxTexture(nullptr, wood.get(), oxTexture::CT_NONE, false);
    // A map naming no stored image.
    falloff->getMap1() = new oxTexture("nowhere", nullptr, oxTexture::CT_NONE, false);

    const std::string path = dir.file("textured.veb");
    // Just the two textures are passed as top-level objects. Their maps and images must be saved
    // along with them, yet do not count among the two objects that come back.
    ASSERT_TRUE(saveStreamFile(path, {mix.get(), falloff.get()}, kV630));
    bool ok = false;
    std::vector<oxPointer<oxObject>> objects = loadStreamFile(path, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), 2u);
    auto* mixBack = oxStaticCast<oxMixTexture>(objects[0].get());
    auto* falloffBack = oxStaticCast<oxFalloffTexture>(objects[1].get());
    ASSERT_NE(mixBack, nullptr);
    ASSERT_NE(falloffBack, nullptr);
    EXPECT_TRUE(mixBack->Equals(mix.get()));
    ASSERT_NE(mixBack->getMap1().get(), nullptr);
    EXPECT_EQ(mixBack->getMap2().get(), nullptr);
    ASSERT_NE(mixBack->getMixMap().get(), nullptr);
    EXPECT_EQ(mixBack->getMap1()->getSubTexType(), oxTexture::MIX_FIRST);
    ASSERT_NE(mixBack->getMap1()->GetImage(), nullptr);
    EXPECT_TRUE(mixBack->getMap1()->GetImage()->Equals(wood.get()));
    ASSERT_NE(mixBack->getMixMap()->GetImage(), nullptr);
    EXPECT_TRUE(mixBack->getMixMap()->GetImage()->Equals(mask.get()));
    // One image object serves every map of its name.
    ASSERT_NE(falloffBack->getMap2().get(), nullptr);
    EXPECT_EQ(falloffBack->getMap2()->GetImage(), mixBack->getMap1()->GetImage());
    ASSERT_NE(falloffBack->getMap1().get(), nullptr);
    EXPECT_EQ(falloffBack->getMap1()->GetImage(), nullptr);
}

TEST_F(SpecialTextureTest, CubeTexturesKeepTheirFacesAcrossSaveAndReload)
{
    oxCubeTexture::Faces faces;
    // The helper returns a temporary pointer. The array element takes its own reference before the
    // statement ends and the temporary goes.
    for (int i = 0; i < 6; ++i)
        faces[size_t(i)] = face("face" + std::to_string(i), static_cast<unsigned char>(i)).get();
    oxPointer<oxCubeTexture> cube = new oxCubeTexture("sky", faces);
    oxPointer<oxCubeTexture> twin = new oxCubeTexture("sky", faces);
    // Two cubes with the same name and faces still get separate id indices, unlike plain textures
    // that share an image.
    EXPECT_NE(cube->getPhysicalIdIndex(), twin->getPhysicalIdIndex());
    EXPECT_EQ(cube->getFormat(), oxImage::IT_RGBA8888);
    EXPECT_EQ(cube->getDimension(), 2);
    // Per face this is 16 bytes for 2 x 2 and 4 for 1 x 1, so 6 x 20 = 120. The CPU size below
    // counts the stored level alone.
    EXPECT_EQ(cube->GetGPUSize(), 120u); // 6 x 16 x (1 - 0.25^2) x 4/3
    std::unique_ptr<oxDynamicLoadingResourceHandler> handler(cube->createHandler());
    EXPECT_EQ(handler->getCPUSize(), 6u * 16u);
    EXPECT_EQ(handler->getResourceHandlerType(), oxCubeTexture::GetResourceHandlerType());

    const std::string path = dir.file("cube.veb");
    ASSERT_TRUE(saveStreamFile(path, {cube.get()}, kV630));
    bool ok = false;
    std::vector<oxPointer<oxObject>> objects = loadStreamFile(path, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), 1u);
    auto* back = oxStaticCast<oxCubeTexture>(objects[0].get());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->Equals(cube.get()));
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(back->getCubeImage(i).get(), nullptr) << "face " << i;
        EXPECT_TRUE(back->getCubeImage(i)->Equals(faces[size_t(i)].get())) << "face " << i;
    }

    // A missing face is written as the null link and loads as one.
    cube->editCubeImage(3) = nullptr;
    ASSERT_TRUE(saveStreamFile(path, {cube.get()}, kV630));
    // Assigning to objects releases the first loaded set, so back has to be fetched again before
    // it is used.
    objects = loadStreamFile(path, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), 1u);
    back = oxStaticCast<oxCubeTexture>(objects[0].get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getCubeImage(3).get(), nullptr);
    // Face 4 must still be there: a null link keeps its place, and later faces do not move up.
    EXPECT_NE(back->getCubeImage(4).get(), nullptr);

    // Before record sizes there is no room for face links.
    oxPointer<oxObject> old = roundTrip(cube.get(), 0x50018);
    ASSERT_NE(old.get(), nullptr);
    EXPECT_EQ(static_cast<oxCubeTexture*>(old.get())->getCubeImage(0).get(), nullptr);
}

TEST_F(SpecialTextureTest, CubeRecordsWithoutFaceLinksStillLoad)
{
    // As older writers made it: the texture record only, then another record.
    oxTestRecordWriter w(kV630);
    w.header("VEB 6.30");
    w.topLevel();
    w.record("oxCore.oxCubeTexture", 0x20, [](oxTestRecordWriter& r) {
        // The type is stored as a word here, not as an ordinal as in 6.08. The record ends after
        // the tiling value, where the face links would otherwise follow.
        r.objectPart("sky", {});
        r.i32(oxTexture::REFLECTION);
        r.i32(oxTexture::LINEAR);
        r.i32(4), r.i32(4), r.i32(4);
        r.f32(0), r.f32(0), r.f32(0), r.f32(1);
        r.f32(1), r.f32(0), r.f32(0), r.i32(6);
        r.f32(1), r.i32(1), r.i32(2), r.i32(0), r.i32(5);
    });
    w.topLevel();
    w.record("oxCore.oxTexture", 0x30, [](oxTestRecordWriter& r) {
        r.objectPart("next", {});
        r.i32(oxTexture::BUMP);
        r.i32(oxTexture::LINEAR);
        r.i32(4), r.i32(4), r.i32(4);
        r.f32(0), r.f32(0), r.f32(0), r.f32(1);
        r.f32(1), r.f32(0), r.f32(0), r.i32(0);
        r.f32(1), r.i32(1), r.i32(2), r.i32(0), r.i32(5);
    });
    bool ok = false;
    std::vector<oxPointer<oxObject>> objects = loadStreamBytes(w.bytes(), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), 2u);
    auto* cube = oxStaticCast<oxCubeTexture>(objects[0].get());
    ASSERT_NE(cube, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cube->getCubeImage(i).get(), nullptr);
    // The second texture shows that reading went on at the right place: a loader that took six
    // links regardless would have consumed part of this record.
    EXPECT_EQ(objects[1]->GetName(), "next");
    EXPECT_EQ(oxStaticCast<oxTexture>(objects[1].get())->getBaseTexType(), oxTexture::BUMP);
}
