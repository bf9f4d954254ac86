/*
 * Checks a controller that animates the UV offsets of a texture state's textures, and the layouts
 * in which it is stored. Each channel pairs an array of key times with an array of offsets; Update
 * interpolates the pair and writes the result to the textures that the channel addresses by type.
 * Version 4.10 stores four such pairs and 4.11 adds one for opacity, so the stream tests compare
 * sizes and links on both sides of that step. The last test shows that a clone takes the timing
 * but not the channels.
 */
#include "scenegraph/animation/oxTextureKeyFrameController.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestAnimation.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"
#include "scenegraph/textures/oxMixTexture.h"
#include "scenegraph/textures/oxTexture.h"

#include <gtest/gtest.h>

using namespace ox;
using ox::test::kV410;
using ox::test::kV411;
using ox::test::kV630;
using Wm4::Vector2;

namespace {

using Channel = oxTextureKeyFrameController::Channel;

// Returns a bare pointer that nobody owns yet. The callers pass it on at once to a texture state
// or to a map slot of a mix texture.
oxTexture* textureOfType(int type)
{
    oxTexture* texture = new oxTexture;
    texture->setBaseTexType(type);
    return texture;
}

// Fills a channel with two keys, at times 0 and 2, so that time 1 gives half of the last value.
// The second component is twice the first, which would expose swapped components.
void giveChannel(oxTextureKeyFrameController& c, Channel channel, float offset)
{
    c.times(channel) = test::makeFloatArray({0.0f, 2.0f});
    c.data(channel) = test::makeVector2Array({{0.0f, 0.0f}, {offset, 2 * offset}});
}

} // namespace

TEST(TextureKeyFrameUpdate, EachChannelMovesItsOwnTextures)
{
    oxTextureKeyFrameController c;
    // Matches the last key time set by giveChannel.
    c.maxTime = 2.0;
    oxPointer<oxTextureState> state = new oxTextureState;
    // The controller finds its textures through this state, which is attached before the textures
    // are added.
    c.SetObject(state.get());
    oxTexture* diffuse = textureOfType(oxTexture::DIFFUSE);
    diffuse->setSubTexType(oxTexture::MIX_FIRST); // a sub type does not matter
    oxTexture* opacity = textureOfType(oxTexture::OPACITY);
    oxMixTexture* mix = new oxMixTexture;
    // Its base type makes the diffuse channel move the mix texture itself, while its two maps
    // follow channels of their own.
    mix->setBaseTexType(oxTexture::DIFFUSE);
    mix->getMap1() = textureOfType(oxTexture::DIFFUSE);
    mix->getMap2() = textureOfType(oxTexture::DIFFUSE);
    // The null entry at the end must be passed over when the controller walks the textures.
    for (oxTexture* texture : {diffuse, opacity, static_cast<oxTexture*>(mix), static_cast<oxTexture*>(nullptr)})
        state->addTexture(texture);

    // Each channel gets a different power of two, so an offset that reaches the wrong texture can
    // be traced back to its channel.
    giveChannel(c, oxTextureKeyFrameController::DIFFUSE_UV, 2.0f);
    giveChannel(c, oxTextureKeyFrameController::OPACITY_UV, 4.0f);
    giveChannel(c, oxTextureKeyFrameController::MIX_FIRST_UV, 8.0f);
    giveChannel(c, oxTextureKeyFrameController::MIX_SECOND_UV, 16.0f);
    // This channel has keys but no texture to move, since the mix map was never set.
    giveChannel(c, oxTextureKeyFrameController::MIX_CACHE_UV, 32.0f);
    ASSERT_TRUE(c.Update(1.0)); // halfway

    EXPECT_EQ(diffuse->GetUVOffset(), Vector2<float>(1, 2));
    EXPECT_EQ(opacity->GetUVOffset(), Vector2<float>(2, 4));
    EXPECT_EQ(mix->GetUVOffset(), Vector2<float>(1, 2)) << "the mix texture is a diffuse texture too";
    // The first map is diffuse by type as well, yet it takes half of (8, 16) from its own channel
    // and not the (1, 2) of the diffuse one.
    EXPECT_EQ(mix->getMap1()->GetUVOffset(), Vector2<float>(4, 8));
    EXPECT_EQ(mix->getMap2()->GetUVOffset(), Vector2<float>(8, 16));
    EXPECT_EQ(mix->getMixMap().get(), nullptr) << "a missing map is skipped";

    // Values fewer than times: the channel is skipped.
    c.data(oxTextureKeyFrameController::OPACITY_UV) = test::makeVector2Array({{9.0f, 9.0f}});
    ASSERT_TRUE(c.Update(2.0));
    // Still the value from time 1. The old keys would have given (4, 8) by now, and the single new
    // value (9, 9).
    EXPECT_EQ(opacity->GetUVOffset(), Vector2<float>(2, 4));
    // Time 2 equals maxTime and gives the last key, with no wrap back to the first.
    EXPECT_EQ(diffuse->GetUVOffset(), Vector2<float>(2, 4));
}

TEST(TextureKeyFrameStream, OpacityChannelFrom411AndDeclaredSizes)
{
    test::ensureSceneTestFactories();
    struct Row {
        const char* name;
        uint32_t version;
        int64_t ownBytes;
        bool opacity;
    };
    // Without its links the record takes 45 bytes: 109 - 8 * 8 and 125 - 10 * 8. The step of 16 is
    // the opacity pair, two links of 8 bytes.
    const Row rows[] = {{"4.10", kV410, 109, false}, {"4.11", kV411, 125, true}, {"6.30", kV630, 125, true}};
    for (const Row& row : rows) {
        oxPointer<oxTextureKeyFrameController> c = new oxTextureKeyFrameController;
        c->maxTime = 2.0;
        c->repeatType = oxController::RT_WRAP;
        giveChannel(*c, oxTextureKeyFrameController::DIFFUSE_UV, 1.0f);
        // Set for all three versions, so the 4.10 row shows that the pair is left out on saving
        // and not merely empty.
        giveChannel(*c, oxTextureKeyFrameController::OPACITY_UV, 2.0f);
        giveChannel(*c, oxTextureKeyFrameController::MIX_CACHE_UV, 3.0f);

        oxBaseStream sizes;
        sizes.SetVersion(oxStreamVersion::fromPacked(row.version));
        EXPECT_EQ(c->GetDiskUsed(sizes) - c->oxObject::GetDiskUsed(sizes), row.ownBytes) << "case " << row.name;
        // The memory stream refuses a save whose records do not fill exactly
        // their declared size, and reads at any version.
        oxBaseStream save;
        save.SetVersion(oxStreamVersion::fromPacked(row.version));
        save.InsertTopLevel(c.get());
        char* buffer = nullptr;
        uint64_t size = 0;
        ASSERT_TRUE(save.Save(buffer, size)) << "case " << row.name << ": the records fill their declared size";
        // Save hands over an array that the caller must delete, so the bytes are copied and the
        // array is released straight away.
        std::vector<char> bytes(buffer, buffer + size);
        delete[] buffer;

        oxBaseStream load;
        load.SetVersion(oxStreamVersion::fromPacked(row.version));
        ASSERT_TRUE(load.Load(bytes.data(), bytes.size())) << "case " << row.name;
        ASSERT_EQ(load.GetObjectCount(), 1) << "case " << row.name;
        // The smart pointer has to take its reference before the next line makes the stream drop
        // its own; in the other order the object could be freed first.
        oxPointer<oxTextureKeyFrameController> back = oxStaticCast<oxTextureKeyFrameController>(load.GetObjectAt(0));
        load.RemoveAllToLevel();
        ASSERT_NE(back, nullptr) << "case " << row.name;
        // Holds in the 4.10 row too, where the loaded controller has lost its opacity channel.
        // Equals therefore cannot be used to compare channels, and the checks below look at the
        // links themselves.
        EXPECT_TRUE(back->Equals(c.get())) << "case " << row.name;
        EXPECT_NE(back->data(oxTextureKeyFrameController::MIX_CACHE_UV).get(), nullptr) << "case " << row.name;
        EXPECT_EQ(back->data(oxTextureKeyFrameController::OPACITY_UV).get() != nullptr, row.opacity)
            << "case " << row.name;
    }
}

// A 4.10 record as its writer laid it out: eight link ids, no opacity pair.
TEST(TextureKeyFrameStream, OlderRecordWithoutOpacityPairLoads)
{
    test::ensureSceneTestFactories();
    test::oxTestRecordWriter w(kV410);
    w.header28("VEB 4.10");
    w.topLevel();
    w.record("oxCore.oxTextureKeyFrameController", 0x20, [](test::oxTestRecordWriter& r) {
        r.objectPart("", {});
        test::oxTestControllerFields fields;
        fields.maxTime = 2.0;
        test::writeControllerPart(r, fields);
        // Pairs of times and data: the first and the last channel share the same two arrays, and
        // the two between them are null. A reader expecting ten ids would run past the end of this
        // record.
        for (uint64_t id : {0x30ull, 0x40ull, 0ull, 0ull, 0ull, 0ull, 0x30ull, 0x40ull})
            r.u64(id);
    });
    w.record("oxCore.oxFloatArray", 0x30, [](test::oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.i32(1);
        r.f32(0.0f);
    });
    w.record("oxCore.oxVector2fArray", 0x40, [](test::oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.i32(1);
        r.f32(0.5f);
        r.f32(0.25f);
    });
    std::vector<oxPointer<oxObject>> loaded;
    ASSERT_TRUE(test::loadStream(w.bytes(), loaded));
    ASSERT_EQ(loaded.size(), 1u);
    oxTextureKeyFrameController* c = oxStaticCast<oxTextureKeyFrameController>(loaded[0].get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->maxTime, 2.0);
    EXPECT_NE(c->times(oxTextureKeyFrameController::DIFFUSE_UV).get(), nullptr);
    EXPECT_EQ(c->times(oxTextureKeyFrameController::OPACITY_UV).get(), nullptr);
    EXPECT_EQ(c->times(oxTextureKeyFrameController::MIX_FIRST_UV).get(), nullptr);
    // One stored array named by two links must load as one shared object, not as two equal ones.
    EXPECT_EQ(c->data(oxTextureKeyFrameController::MIX_CACHE_UV).get(),
              c->data(oxTextureKeyFrameController::DIFFUSE_UV).get());

    // Saved again at 6.30: ten ids, the opacity pair as null links.
    const std::vector<char> bytes = test::saveStream({c}, kV630);
    std::vector<oxPointer<oxObject>> again;
    ASSERT_TRUE(test::loadStream(bytes, again));
    oxTextureKeyFrameController* back = oxStaticCast<oxTextureKeyFrameController>(again[0].get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->times(oxTextureKeyFrameController::OPACITY_UV).get(), nullptr);
    // The last pair must still be found in its new place behind the added opacity links.
    EXPECT_NE(back->data(oxTextureKeyFrameController::MIX_CACHE_UV).get(), nullptr);
}

TEST(TextureKeyFrameClone, KeepsTimingAndAnimatesNothing)
{
    oxPointer<oxTextureKeyFrameController> c = new oxTextureKeyFrameController;
    c->maxTime = 5.0;
    c->frequency = 3.0;
    giveChannel(*c, oxTextureKeyFrameController::DIFFUSE_UV, 1.0f);
    oxRttiInterface* copy = nullptr;
    ASSERT_TRUE(c->Clone(copy));
    // Clone returns a bare pointer through its argument, so it is put under a smart pointer at
    // once.
    oxPointer<oxTextureKeyFrameController> clone = oxStaticCast<oxTextureKeyFrameController>(copy);
    ASSERT_NE(clone.get(), nullptr);
    EXPECT_EQ(clone->maxTime, 5.0);
    EXPECT_EQ(clone->frequency, 3.0);
    EXPECT_EQ(clone->times(oxTextureKeyFrameController::DIFFUSE_UV).get(), nullptr);
    // Equal although the clone has no keys, as Equals does not look at this difference.
    EXPECT_TRUE(clone->Equals(c.get()));
}
