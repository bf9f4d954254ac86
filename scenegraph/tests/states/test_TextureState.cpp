/*
 * Exercises oxTextureState as a list of texture slots and as a stream record. The first tests work
 * on live objects and use reference counts to show who holds a texture. The later ones save a
 * state to bytes and load it back, or load records written by hand, and then look at which image
 * each texture ended up with. Images are filled with one repeated byte, so the first byte read
 * back tells which image it is. Textures find their images by name on loading, which is why names
 * matter so much in the last two tests.
 */
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "scenegraph/textures/oxFalloffTexture.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using ox::oxImage;
using ox::oxPointer;
using ox::oxTexture;
using ox::oxTextureState;

// AllocateData has to come before the fill, because the image is constructed with a null data
// pointer. Two images made with the same name still differ in their bytes.
oxPointer<oxImage> filledTextureStateImage(const char* name, unsigned char fill)
{
    oxPointer<oxImage> image = new oxImage(oxImage::IT_RGB888, 2, 2, nullptr, name);
    image->AllocateData();
    std::memset(image->GetData(), fill, image->byteSize());
    return image;
}

// A missing texture, image or buffer gives 0, so tests must use fill values other than 0 to tell a
// lost image from a loaded one.
unsigned char firstByteOf(const oxTexture* texture)
{
    return texture && texture->GetImage() && texture->GetImage()->GetData() ? texture->GetImage()->GetData()[0] : 0;
}

class TextureStateTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }

    ox::test::oxTestLogCapture log;
};

TEST_F(TextureStateTest, SlotsAddAndRemoveInOrder)
{
    // A state made with a size starts with that many null slots. Index 3 is one past the last and
    // reads as null too, so a null result does not tell an empty slot from a bad index.
    oxPointer<oxTextureState> empty = new oxTextureState(3);
    EXPECT_EQ(empty->getNbTexture(), 3u);
    EXPECT_EQ(empty->getTexture(0), nullptr);
    EXPECT_EQ(empty->getTexture(3), nullptr);
    EXPECT_EQ(empty->GetStateType(), ox::oxGlobalState::TEXTURE);

    oxPointer<oxTexture> t1 = new oxTexture, t2 = new oxTexture, t3 = new oxTexture;
    oxPointer<oxTextureState> state = new oxTextureState;
    state->addTexture(t1);
    state->addTexture(t2);
    state->addTexture(t3);
    // Duplicates are allowed and each slot holds its own reference: the local pointer plus two
    // slots make 3.
    state->addTexture(t1);
    EXPECT_EQ(t1->GetReferences(), 3);
    // An index past the end changes nothing. The unsigned suffix picks the removal by index, as
    // opposed to the removal by pointer used further down.
    state->removeTexture(5u);
    EXPECT_EQ(state->getNbTexture(), 4u);
    // Removal by index closes the gap and keeps the order: t1, t2, t3, t1 becomes t2, t3, t1.
    state->removeTexture(0u);
    ASSERT_EQ(state->getNbTexture(), 3u);
    EXPECT_EQ(state->getTexture(0), t2.get());
    EXPECT_EQ(state->getTexture(1), t3.get());
    EXPECT_EQ(state->getTexture(2), t1.get());
    // A texture held twice loses one slot per call and no slot is left empty.
    state->addTexture(t1);
    // The slots are t2, t3, t1, t1 before this call and t2, t3, t1 after it. One slot and the
    // local pointer remain as holders of t1, hence the count of 2.
    state->removeTexture(t1.get());
    ASSERT_EQ(state->getNbTexture(), 3u);
    EXPECT_EQ(state->getTexture(2), t1.get());
    EXPECT_EQ(t1->GetReferences(), 2);
}

TEST_F(TextureStateTest, EqualityIgnoresTexturesAndCloneSharesThem)
{
    oxPointer<oxTextureState> a = new oxTextureState, b = new oxTextureState;
    oxPointer<oxTexture> t1 = new oxTexture, t2 = new oxTexture;
    a->addTexture(t1);
    b->addTexture(t2);
    a->SetName("s");
    b->SetName("s");
    // The states hold different textures and still compare equal, so Equals cannot be used to
    // detect a change of textures. The image name override does take part in the comparison.
    EXPECT_TRUE(a->Equals(b));
    b->setImageNameOverride("x");
    EXPECT_FALSE(a->Equals(b));

    a->setImageNameOverride("y");
    // Clone is given a null target and creates the copy itself; the smart pointer below then takes
    // hold of it.
    ox::oxRttiInterface* target = nullptr;
    ASSERT_TRUE(a->Clone(target));
    oxPointer<oxTextureState> clone = static_cast<oxTextureState*>(target);
    EXPECT_EQ(clone->GetName(), "s");
    // The name is carried over to the copy, but the override "y" is not.
    EXPECT_TRUE(clone->getImageNameOverride().empty());
    // The copy refers to the same texture objects, so a filter changed through the clone shows up
    // in the source state. Code that wants to edit a clone on its own must copy the textures
    // first.
    clone->editTexture(0)->SetFilterType(oxTexture::NEAREST);
    EXPECT_EQ(a->getTexture(0)->GetFilterType(), oxTexture::NEAREST);
}

TEST_F(TextureStateTest, RecordIsCountAndLinks)
{
    oxPointer<oxTextureState> state = new oxTextureState;
    state->addTexture(new oxTexture);
    // A null slot is a legal entry. It takes up a link in the record and must come back as a null
    // slot, so that the indices of the textures around it do not move.
    state->addTexture(nullptr);
    ox::oxBaseStream stream;
    stream.SetVersion(ox::oxStreamVersion::fromPacked(ox::test::kV630));
    ox::oxTextureState bare;
    // The object record plus the count and two links.
    EXPECT_EQ(state->GetDiskUsed(stream), bare.GetDiskUsed(stream) + 16);

    bool ok = false;
    const std::vector<char> bytes = ox::test::saveStreamBytes({state.get()}, ox::test::kV630, &ok);
    ASSERT_TRUE(ok);
    auto loaded = ox::test::loadStreamBytes(bytes, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(loaded.size(), 1u);
    auto* back = dynamic_cast<oxTextureState*>(loaded[0].get());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getNbTexture(), 2u);
    EXPECT_NE(back->getTexture(0), nullptr);
    EXPECT_EQ(back->getTexture(1), nullptr);
}

// Drivers name images "img" by default: two different images of that name in
// one scene must each come back to the textures that used them, including a
// texture over the first image saved after the second image.
TEST_F(TextureStateTest, ImagesSharingANameComeBackToTheirOwnTextures)
{
    // The first two images share a name and differ in their fill byte, so a lookup by name alone
    // would give both textures the same image.
    oxPointer<oxImage> first = filledTextureStateImage("img", 11);
    oxPointer<oxImage> second = filledTextureStateImage("img", 22);
    oxPointer<oxImage> other = filledTextureStateImage("other", 33);
    oxPointer<oxTextureState> state = new oxTextureState;
    // A texture built over an image takes the image's name, as the check on slot 0 confirms before
    // saving. The order first, second, first matters: the third texture must reach back past the
    // second image.
    state->addTexture(new oxTexture(nullptr, first, oxTexture::CT_NONE, false));
    state->addTexture(new oxTexture(nullptr, second, oxTexture::CT_NONE, false));
    state->addTexture(new oxTexture(nullptr, first, oxTexture::CT_NONE, false));
    state->addTexture(new oxTexture(nullptr, other, oxTexture::CT_NONE, false));
    oxPointer<oxTexture> unnamed = new oxTexture(nullptr, other, oxTexture::CT_NONE, false);
    // Clearing the name removes what ties the texture to its image in the stream. It shares its
    // image with the slot before it, so the image itself is in the stream and only the binding is
    // lost.
    unnamed->SetName("");
    state->addTexture(unnamed);
    // A fall-off map binds the same way through its own link.
    oxPointer<ox::oxFalloffTexture> falloff = new ox::oxFalloffTexture;
    // The map is assigned through the accessor's returned reference. It uses the second image, so
    // falling back to the first image of that name would show up as 11 instead of 22.
    falloff->getMap1() = new oxTexture(nullptr, second, oxTexture::CT_NONE, false);
    state->addTexture(falloff.get());
    ASSERT_EQ(state->getTexture(0)->GetName(), "img");

    bool ok = false;
    const std::vector<char> bytes = ox::test::saveStreamBytes({state.get()}, ox::test::kV630, &ok);
    ASSERT_TRUE(ok);
    auto loaded = ox::test::loadStreamBytes(bytes, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(loaded.size(), 1u);
    auto* back = dynamic_cast<oxTextureState*>(loaded[0].get());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getNbTexture(), 6u);
    EXPECT_EQ(firstByteOf(back->getTexture(0)), 11);
    EXPECT_EQ(firstByteOf(back->getTexture(1)), 22);
    EXPECT_EQ(firstByteOf(back->getTexture(2)), 11);
    // Equal bytes would also pass with two copies; comparing the pointers shows that both textures
    // share one loaded image.
    EXPECT_EQ(back->getTexture(0)->GetImage(), back->getTexture(2)->GetImage());
    EXPECT_EQ(firstByteOf(back->getTexture(3)), 33);
    EXPECT_EQ(back->getTexture(4)->GetImage(), nullptr);
    // The cast checks that the slot came back as the derived class and not as a plain texture,
    // since the map exists only there.
    const auto* map = dynamic_cast<const ox::oxFalloffTexture*>(back->getTexture(5));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(firstByteOf(map->getMap1().get()), 22);
}

TEST_F(TextureStateTest, AnUnnamedTextureKeepsItsImageAtLink)
{
    // A state over an unnamed texture and one whose name no image has.
    ox::test::oxTestRecordWriter w(ox::test::kV630);
    w.header("VEB 6.30");
    w.topLevel();
    // The state lists two link ids whose records follow later in the stream, so they can be
    // resolved only after those records have been read.
    w.record("oxCore.oxTextureState", 0x10, [](ox::test::oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.u32(2);
        r.u64(0x20);
        r.u64(0x30);
    });
    // Returns a function that writes a texture body for a given name. The inner lambda copies the
    // name, because it runs after the outer call has returned and a reference could dangle by
    // then.
    auto texture = [](const std::string& name) {
        return [name](ox::test::oxTestRecordWriter& r) {
            r.objectPart(name, {});
            // The values have no tags, so their order and widths must match what the loader reads
            // for this version. Leaving one out would shift the meaning of those after it.
            r.i32(oxTexture::DIFFUSE);
            r.i32(oxTexture::LINEAR);
            for (int i = 0; i < 3; ++i)
                r.i32(oxTexture::CLAMP_EDGE);
            for (int i = 0; i < 4; ++i)
                r.f32(0.0f);
            r.f32(1.0f); // anisotropy
            r.f32(0.0f); // uv offset
            r.f32(0.0f);
            r.i32(0);    // compound
            r.f32(1.0f); // amount
            r.i32(1);    // channel
            r.i32(2);    // alpha source
            r.i32(0);    // coordinate mode
            r.i32(5);    // tiling
        };
    };
    w.record("oxCore.oxTexture", 0x20, texture(""));
    w.record("oxCore.oxTexture", 0x30, texture("missing"));
    bool ok = false;
    auto loaded = ox::test::loadStreamBytes(w.bytes(), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(loaded.size(), 1u);
    auto* back = dynamic_cast<oxTextureState*>(loaded[0].get());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getNbTexture(), 2u);
    // Both textures must exist with a null image: an image that cannot be found costs the texture
    // its image, not the texture itself or the load.
    ASSERT_NE(back->getTexture(0), nullptr);
    ASSERT_NE(back->getTexture(1), nullptr);
    EXPECT_EQ(back->getTexture(0)->GetImage(), nullptr);
    EXPECT_EQ(back->getTexture(1)->GetName(), "missing");
    EXPECT_EQ(back->getTexture(1)->GetImage(), nullptr);
}

} // namespace
