/*
 * Checks a texture object: its defaults, how its record reads and writes at versions from 4.04 to
 * 6.30, the sharing of physical ids, and the handler and guard that prepare image data. Records
 * come from textures saved through memory streams and from bytes laid out field by field. The
 * fixture starts the library before each test; afterwards it clears the renderer and the loading
 * policies before shutting the library down. A fake renderer is installed just for the test of
 * physical ids.
 */
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxHardwareRendererInterface.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/images/oxImageHandler.h"
#include "scenegraph/images/oxImageProcessor.h"
#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestTempDir.h"
#include "scenegraph/textures/oxDataLoader.h"
#include "scenegraph/textures/oxPhysicalTextureId.h"
#include "scenegraph/textures/oxTexture.h"
#include "scenegraph/textures/oxTextureHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include "scenegraph/testsupport/oxTestHardwareRenderer.h"

#include <memory>

using namespace ox;
using namespace ox::test;

namespace {

using ox::test::kV630;

using FakeRenderer = ox::test::oxTestHardwareRenderer;

oxPointer<oxImage> rgba(int width, int height, const char* name)
{
    oxPointer<oxImage> image = new oxImage(oxImage::IT_RGBA8888, width, height, nullptr, name);
    image->AllocateData();
    std::memset(image->GetData(), 0x55, image->getCPUSize());
    return image;
}

oxPointer<oxTexture> loadOne(const std::vector<char>& bytes)
{
    bool ok = false;
    std::vector<oxPointer<oxObject>> objects = loadStreamBytes(bytes, &ok);
    EXPECT_TRUE(ok);
    // Anything but a single object gives null. The returned pointer takes its reference before the
    // vector is destroyed, so the texture survives the function.
    return objects.size() == 1 ? oxStaticCast<oxTexture>(objects[0].get()) : nullptr;
}

} // namespace

class TextureTest : public ::testing::Test {
protected:
    void SetUp() override { initializeOxSceneGraph(); }
    void TearDown() override
    {
        // A test's fake renderer is a local that is gone when this runs, so the global pointer is
        // reset first, ahead of the shutdown.
        oxRendererInterface::SetHardwareRenderer(nullptr);
        oxDynamicLoadingResource::ClearLoadingPolicies();
        terminateOxSceneGraph();
    }

    oxTestLogCapture log;
    oxTestTempDir dir;
};

TEST_F(TextureTest, DefaultsAndTypeRules)
{
    oxTexture texture;
    EXPECT_EQ(texture.GetFilterType(), oxTexture::LINEAR);
    EXPECT_EQ(texture.getTexType(), 1);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(texture.GetWrapType(axis), oxTexture::CLAMP_EDGE);
    EXPECT_EQ(texture.GetAlphaSource(), 2);
    EXPECT_EQ(texture.GetChannel(), 1);
    EXPECT_EQ(texture.getTiling(), 5);
    EXPECT_EQ(texture.GetAnisotropyValue(), 1.0f);
    EXPECT_EQ(texture.GetAmount(), 1.0f);
    EXPECT_EQ(texture.GetUVOffset().X(), 0.0f);
    EXPECT_EQ(texture.getCompoundType(), oxTexture::CT_NONE);

    texture.SetFilterType(oxTexture::NEAREST);
    texture.setBaseTexType(oxTexture::BUMP);
    // NEAREST survives the change to BUMP but not the later one to OPACITY. Setting a base type
    // can thus reset the filter, so a filter meant to last has to be set after it.
    EXPECT_EQ(texture.GetFilterType(), oxTexture::NEAREST);
    texture.setBaseTexType(oxTexture::OPACITY);
    EXPECT_EQ(texture.GetFilterType(), oxTexture::LINEAR);
    // The sub type occupies the high byte and the base type the low one: setting DIFFUSE
    // afterwards replaces the low byte and leaves 0x02 above it.
    texture.setSubTexType(oxTexture::MIX_SECOND);
    texture.setBaseTexType(oxTexture::DIFFUSE);
    EXPECT_EQ(texture.getTexType(), 0x0201);
    EXPECT_EQ(oxTexture::GetStringTexName(4), "SPECULAR_LEVEL");
    EXPECT_EQ(oxTexture::GetStringTexName(99), "");

    // The name comes from the image when none is given.
    oxPointer<oxImage> image = rgba(1, 1, "wood");
    oxTexture named(nullptr, image.get(), oxTexture::CT_NONE, false);
    EXPECT_EQ(named.GetName(), "wood");
    // The two references are the local pointer and the texture.
    EXPECT_EQ(image->GetReferences(), 2);
}

TEST_F(TextureTest, RoundTripsAtEveryRecordLayout)
{
    oxPointer<oxTexture> texture = new oxTexture("t", nullptr, oxTexture::CT_NONE, false);
    // The fields set here survive even the oldest layouts. Anisotropy, UV offset and compound type
    // stay at their defaults, since a 4.05 record has no room for them and a changed value would
    // be lost.
    texture->SetFilterType(oxTexture::NEAREST_LINEAR);
    texture->SetWrapType(1, oxTexture::REPEAT);
    texture->SetBorderColor(Wm4::ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f));
    texture->SetAmount(0.5f);
    texture->SetChannel(2);
    texture->SetAlphaSource(oxTexture::AS_ALPHA);
    const struct {
        const char* name;
        // The major version is in the upper 16 bits and the minor in the lower: 0x4000A is 4.10
        // and 0x50018 is 5.24.
        uint32_t version;
    } rows[] = {{"4.04", 0x40004}, {"4.05", 0x40005}, {"4.10", 0x4000A}, {"5.05", 0x50005}, {"5.24", 0x50018},
                {"6.02", 0x60002}, {"6.04", 0x60004}, {"6.08", 0x60008}, {"6.30", kV630}};
    for (const auto& row : rows) {
        // Memory streams: files are written from 6.00 on only.
        oxBaseStream out;
        out.SetVersion(oxStreamVersion::fromPacked(row.version));
        out.InsertTopLevel(texture.get());
        char* buffer = nullptr;
        uint64_t size = 0;
        ASSERT_TRUE(out.Save(buffer, size)) << row.name;
        // The buffer that Save hands back belongs to the caller; it is held until the second
        // stream has loaded from it.
        std::unique_ptr<char[]> owned(buffer);
        oxBaseStream in;
        in.SetVersion(oxStreamVersion::fromPacked(row.version));
        ASSERT_TRUE(in.Load(buffer, size)) << row.name;
        ASSERT_EQ(in.GetObjectCount(), 1) << row.name;
        EXPECT_TRUE(in.GetObjectAt(0)->Equals(texture.get())) << row.name;
    }
    EXPECT_EQ(log.count("GetDiskUsed"), 0);
}

TEST_F(TextureTest, OlderRecordsWrittenFieldByField)
{
    // 6.08: the type is an ordinal; 7 is the first fall-off map.
    oxTestRecordWriter v608(0x60008);
    v608.header("VEB 6.08");
    v608.topLevel();
    v608.record("oxCore.oxTexture", 0x20, [](oxTestRecordWriter& r) {
        r.objectPart("t", {});
        r.i32(7);                                         // ordinal
        r.i32(oxTexture::NEAREST);                        // filter
        r.i32(1), r.i32(1), r.i32(1);                     // wraps
        r.f32(0), r.f32(0), r.f32(0), r.f32(1);           // border
        r.f32(4);                                         // anisotropy
        r.f32(0.25f), r.f32(0.5f);                        // UV offset
        r.i32(0);                                         // compound
        r.f32(1), r.i32(1), r.i32(0), r.i32(1), r.i32(3); // amount, channel, alpha, coords, tiling
    });
    oxPointer<oxTexture> texture = loadOne(v608.bytes());
    ASSERT_NE(texture.get(), nullptr);
    // Ordinal 7 is translated on loading, to a word with 8 in its high byte and no base type.
    EXPECT_EQ(texture->getTexType(), 0x0800);
    EXPECT_EQ(texture->GetAnisotropyValue(), 4.0f);
    EXPECT_EQ(texture->GetUVOffset().Y(), 0.5f);
    EXPECT_EQ(texture->GetTexCoordMode(), oxTexture::TCM_SPHERICAL);
    EXPECT_EQ(texture->getTiling(), 3);

    // 4.05: no obsolete integer, no anisotropy, no offset, no compound type,
    // and a one-byte flag before the alpha source. A reflection never mip-maps.
    oxTestRecordWriter v405(0x40005);
    v405.header28("VEB 4.05");
    v405.topLevel();
    v405.record("oxCore.oxTexture", 0x20, [](oxTestRecordWriter& r) {
        r.objectPart("old", {});
        r.i32(5); // REFLECTION
        r.i32(oxTexture::LINEAR_LINEAR);
        r.i32(0), r.i32(0), r.i32(0);
        r.f32(1), r.f32(1), r.f32(1), r.f32(1);
        r.f32(0.75f), r.i32(2);
        r.u8(0);
        r.i32(0);
    });
    texture = loadOne(v405.bytes());
    ASSERT_NE(texture.get(), nullptr);
    EXPECT_EQ(texture->getTexType(), oxTexture::REFLECTION);
    // LINEAR_LINEAR was stored, but a reflection is reduced to the filter without mip levels. The
    // anisotropy and tiling checked below were not in the record and keep their defaults.
    EXPECT_EQ(texture->GetFilterType(), oxTexture::LINEAR);
    EXPECT_EQ(texture->GetAnisotropyValue(), 1.0f);
    EXPECT_EQ(texture->GetAmount(), 0.75f);
    EXPECT_EQ(texture->GetChannel(), 2);
    EXPECT_EQ(texture->GetAlphaSource(), oxTexture::AS_ALPHA);
    EXPECT_EQ(texture->getTiling(), 5);

    // Saving a compound word to 6.08 writes ordinal 13.
    oxPointer<oxTexture> mixed = new oxTexture;
    mixed->setSubTexType(oxTexture::MIX_SECOND);
    // The word is 0x0201, a sub type over DIFFUSE. Reading ordinal 13 back gives plain DIFFUSE, so
    // the sub type is lost on the way through the ordinal.
    EXPECT_EQ(oxTexture::TypeWordToOrdinal(mixed->getTexType()), 13);
    EXPECT_EQ(oxTexture::OrdinalToTypeWord(13), oxTexture::DIFFUSE);
}

TEST_F(TextureTest, PhysicalIdsAreSharedByBaseTypeAndImage)
{
    FakeRenderer renderer;
    oxRendererInterface::SetHardwareRenderer(&renderer);
    oxPointer<oxImage> image = rgba(4, 4, "img");
    oxPointer<oxTexture> first = new oxTexture(nullptr, image.get(), oxTexture::CT_NONE, true);
    oxPointer<oxTexture> second = new oxTexture(nullptr, image.get(), oxTexture::CT_NONE, true);
    oxPointer<oxTexture> bump = new oxTexture;
    // The id depends on base type and image together, so the same image under BUMP gets one of its
    // own.
    bump->setBaseTexType(oxTexture::BUMP);
    bump->SetImage(image.get());
    ASSERT_NE(first->GetPhysicalId().get(), nullptr);
    EXPECT_EQ(first->GetPhysicalId().get(), second->GetPhysicalId().get());
    EXPECT_EQ(first->getResourceID(), second->getResourceID());
    EXPECT_NE(bump->GetPhysicalId().get(), first->GetPhysicalId().get());
    // A full mip chain of four-byte texels: 4 x 4 x 4 = 64, then 16 for 2 x 2 and 4 for 1 x 1.
    EXPECT_EQ(first->getGPUSize(), 84u);
    EXPECT_FALSE(first->isGPUResident());
    // Releasing gives up this texture's hold on the shared id, after which its resource id falls
    // back to its own object id.
    first->release();
    EXPECT_EQ(first->GetPhysicalId().get(), nullptr);
    EXPECT_EQ(first->getResourceID(), first->GetID());

    // Differing images do not make textures unequal.
    oxPointer<oxTexture> other = new oxTexture("img", rgba(2, 2, "x").get(), oxTexture::CT_NONE, false);
    EXPECT_TRUE(other->Equals(second.get()));
    renderer.editPhysicalTextureIds().clear();
}

TEST_F(TextureTest, HandlerDescribesTheUploadAndTheDataLoaderRestoresWhatItFound)
{
    oxPointer<oxMipMapImage> image = new oxMipMapImage(oxImage::IT_RGBA8888, 4, 4, "m");
    image->AllocateData();
    image->addMipMapLevel(rgba(2, 2, "m1"));
    oxTexture texture(nullptr, image.get(), oxTexture::CT_NONE, false);
    texture.SetFilterType(oxTexture::LINEAR_LINEAR);
    oxTextureHandler handler;
    handler.setTextureHandler(texture);
    EXPECT_EQ(handler.mipmapMode, oxTextureHandler::MM_PROVIDED);
    // Levels are counted without the base, and one was added. The CPU size below covers both: 4 x
    // 4 x 4 + 2 x 2 x 4 = 64 + 16 = 80.
    EXPECT_EQ(handler.mipNumber, 1u);
    EXPECT_EQ(handler.width, 4u);
    EXPECT_EQ(handler.getImageHandler(), nullptr); // a mip-mapped image is not a plain image
    EXPECT_EQ(handler.getCPUSize(), 80u);
    const oxTextureHandler copy(handler);
    EXPECT_EQ(copy.mipmapMode, handler.mipmapMode);

    // A plain image in memory: neither loaded nor dropped by the guard.
    oxPointer<oxImage> plain = rgba(1, 1, "p");
    oxTexture flat(nullptr, plain.get(), oxTexture::CT_NONE, false);
    // The handler is used a second time, so this call must replace what the mip-mapped image left
    // in it.
    handler.setTextureHandler(flat);
    ASSERT_NE(handler.getImageHandler(), nullptr);
    EXPECT_EQ(handler.mipmapMode, oxTextureHandler::MM_NONE);
    {
        oxDataLoader guard(plain.get());
    }
    EXPECT_TRUE(plain->isCPUResident());

    // Out of core: loaded for the scope, dropped after it.
    const std::string path = dir.file("p.veb");
    // The save has to come before the CPU data is dropped, since the file is what the guard loads
    // the image from.
    ASSERT_TRUE(saveStreamFile(path, {plain.get()}, kV630));
    ASSERT_TRUE(oxRendererInterface::DeleteCPUData(plain.get(), false) == oxDynamicLoadingResourceHandler::RC_DONE);
    ASSERT_FALSE(plain->isCPUResident());
    {
        oxDataLoader guard(plain.get());
        EXPECT_TRUE(plain->isCPUResident());
    }
    EXPECT_FALSE(plain->isCPUResident());

    EXPECT_FALSE(oxImageProcessor::IsBinaryImage(oxPointer<oxTexture>(new oxTexture), 10.0f, 0.05f));
}
