/*
 * Checks what updateObjectDescription derives from a geometry's layout, textures, material and
 * flags: shader defines, variant name, description bits, key, hash id and transparency. A table
 * drives the first test: a row's setup dresses a fresh geometry, the description is updated, and
 * the getters are compared with the row. Changes come first and the update after them, since the
 * checks read what that update produced. The later tests cover hash ids, what a clone and a stream
 * record carry of the flags, and images that share one name in a saved scene.
 */
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "scenegraph/testsupport/oxTestResourceIdentifier.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"
#include "scenegraph/textures/oxFalloffTexture.h"
#include "scenegraph/textures/oxMixTexture.h"
#include "scenegraph/textures/oxPhysicalTextureId.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using ox::oxGeometry;
using ox::oxPointer;
using ox::oxTexture;
using V3 = Wm4::Vector3<float>;

// Padding for unused texture slots, four characters a slot: zeros(10) gives 40 characters and
// zeros(9) gives 36.
std::string zeros(int slots)
{
    std::string text;
    for (int i = 0; i < slots; ++i)
        text += "0000";
    return text;
}

class DescribedGeometry : public oxGeometry {
public:
    DescribedGeometry(ox::oxVertexBuffer* vertices, ox::oxIndexBuffer* indices)
        : oxGeometry(vertices, indices, false, -2)
    {}
};

// Builds the textures of a row; keeps what residency needs alive.
class TextureFactory {
public:
    // A texture of that base type and map channel; resident on the GPU when asked.
    oxPointer<oxTexture> make(int type, int channel, bool resident, oxTexture* texture = nullptr)
    {
        // A given texture is set up in place, which lets the fall-off and mix rows pass their
        // derived classes. They can drop the returned pointer, as their own smart pointer still
        // holds the object.
        oxPointer<oxTexture> made = texture ? texture : new oxTexture;
        made->setBaseTexType(type);
        made->SetChannel(channel);
        if (resident)
            makeResident(*made);
        return made;
    }
    void makeResident(oxTexture& texture)
    {
        texture.setPhysicalId(new ox::oxPhysicalTextureId);
        texture.onLoad(nullptr, &mIdentifier);
    }
    oxPointer<oxTexture> map(int channel, bool withImage, int coordinateMode = oxTexture::TCM_CHANNEL)
    {
        // Sub-maps are made as DIFFUSE whatever they end up in; the prefix of the expected defines
        // comes from the texture that holds them. Inside a BUMP mix texture, the first map shows
        // up as BUMP_MIXMAP1.
        oxPointer<oxTexture> made = make(oxTexture::DIFFUSE, channel, true);
        // The rows expect no define for a sub-map that is resident but has no image.
        if (withImage)
            made->SetImage(mImage);
        made->SetTexCoordMode(oxTexture::TexCoordMode(coordinateMode));
        return made;
    }

private:
    ox::test::FakeIdentifier mIdentifier;
    oxPointer<ox::oxImage> mImage = new ox::oxImage(ox::oxImage::IT_RGB888, 1, 1, nullptr, "img");
};

// The fields after setup are the results expected from getCustomDefines, getCustomName,
// getDescription, getDescriptionKey and getMeshTransparency, in that order. The name goes into the
// failure messages.
struct DescriptionRow {
    const char* name;
    ox::test::oxTestMeshLayout layout;
    std::function<void(DescribedGeometry&, TextureFactory&)> setup;
    std::string defines;
    std::string variant;
    uint32_t bits;
    std::string key;
    int transparency;
};

class GeometryDescriptionTest : public ::testing::Test {
protected:
    // The smart pointers local to a test body are gone before TearDown runs, so what they hold is
    // released while the scene graph is still up.
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }

    ox::test::oxTestLogCapture log;
};

// Normals are on in a default layout and must be switched off. What is left gives 0x1 in the bits
// and 1000000 in the key.
ox::test::oxTestMeshLayout positionsOnly()
{
    ox::test::oxTestMeshLayout layout;
    layout.normals = false;
    return layout;
}

ox::test::oxTestMeshLayout normalsAndCoordinates()
{
    ox::test::oxTestMeshLayout layout;
    layout.tcoordSets = 1;
    return layout;
}

// Fills the slots in list order, null entries included. The list holds raw pointers whose owners
// may be temporaries of the caller; those last until this call has returned, so the state has to
// be filled and attached within it.
void addTextures(DescribedGeometry& geometry, std::initializer_list<oxTexture*> textures)
{
    oxPointer<ox::oxTextureState> state = new ox::oxTextureState;
    for (oxTexture* texture : textures)
        state->addTexture(texture);
    geometry.setTextureState(state, false);
}

// The rows spell a key as three characters, seven for the vertex channels, two more, the texture
// slots, and one at the end. Slots are padded with 0000 up to ten, so the bare mesh has 3 + 7 + 2
// + 40 + 1 = 53 characters. A slot in use need not take four: d90 has three and 91b15000 has
// eight, so key lengths differ between rows.
TEST_F(GeometryDescriptionTest, KeysDefinesAndNamesFollowTheTables)
{
    const std::string np = "1100100"; // position, normal, set 0
    const uint32_t npBits = 0x1 | 0x2 | 0x10;
    // Map channels count from 1 in the textures and from 0 in the defines: channel 1 gives
    // MAP_CHANNEL_0, channel 3 gives MAP_CHANNEL_2, and channel 0 gives NO_MAP_CHANNEL. In the
    // keys, neighbouring literals are joined before the + is applied.
    const std::vector<DescriptionRow> rows = {
        {"bare mesh", positionsOnly(), [](DescribedGeometry&, TextureFactory&) {}, "", "custom", 0x1,
         "000"
         "1000000"
         "00" +
             zeros(10) + "0",
         0},
        {"resident diffuse on channel 1", normalsAndCoordinates(),
         [](DescribedGeometry& g, TextureFactory& f) { addTextures(g, {f.make(oxTexture::DIFFUSE, 1, true)}); },
         "#define DIFFUSE_MAP\n#define DIFFUSE_MAP_CHANNEL_0\n", "customDiff0", npBits | 0x80,
         "000" + np +
             "00"
             "9d90" +
             zeros(9) + "0",
         0},
        {"opacity not resident, discard", normalsAndCoordinates(),
         [](DescribedGeometry& g, TextureFactory& f) { addTextures(g, {f.make(oxTexture::OPACITY, 1, false)}); },
         "#define MAP_CHANNEL_0\n", "custom0", npBits | 0x4000,
         "000" + np +
             "00"
             "d90" +
             zeros(9) + "0",
         1},
        {"opacity not resident, blended", normalsAndCoordinates(),
         [](DescribedGeometry& g, TextureFactory& f) {
             // Discard is on by default, and switching it off is the one difference from the row
             // before: ALPHA joins the defines, Alpha the name, the key ends in 1 and the
             // transparency goes from 1 to 2.
             g.setDiscard(false);
             // An opacity map that is not resident gets no OPACITY_MAP and no Opa in the name, yet
             // its map channel and the 0x4000 bit still count.
             addTextures(g, {f.make(oxTexture::OPACITY, 1, false)});
         },
         "#define MAP_CHANNEL_0\n#define ALPHA\n", "custom0Alpha", npBits | 0x4000,
         "000" + np +
             "00"
             "d90" +
             zeros(9) + "1",
         2},
        {"resident opacity from the alpha channel, no map channel", normalsAndCoordinates(),
         [](DescribedGeometry& g, TextureFactory& f) {
             // With channel 0, the two NO_MAP_CHANNEL defines stand in place of a numbered one.
             // Discard is left on, so the transparency is 1 as for the map that is not resident.
             oxPointer<oxTexture> t = f.make(oxTexture::OPACITY, 0, true);
             t->SetAlphaSource(oxTexture::AS_ALPHA);
             addTextures(g, {t});
         },
         "#define OPACITY_MAP\n#define ALPHA_CHANNEL\n#define NO_MAP_CHANNEL\n#define OPACITY_NO_MAP_CHANNEL\n",
         "customOpaAlphaChannelOpa3", npBits | 0x4000 | 0x8000,
         "000" + np +
             "00"
             "edc0" +
             zeros(9) + "0",
         1},
        {"translucent glowing material", positionsOnly(),
         [](DescribedGeometry& g, TextureFactory&) {
             // An alpha of 0.5 brings ALPHA without any texture, and a transparency of 3 where the
             // blended opacity map has 2. The glow adds neither a define nor a part of the name.
             oxPointer<ox::oxMaterialState> m = new ox::oxMaterialState;
             m->setAlpha(0.5f);
             m->setGlow(true);
             g.setMaterialState(m, false);
         },
         "#define ALPHA\n", "customAlpha", 0x1 | 0x10000 | 0x800000,
         "010"
         "1000000"
         "00" +
             zeros(10) + "1",
         3},
        {"vertex colours, decals and picked",
         [] {
             ox::test::oxTestMeshLayout l = positionsOnly();
             l.colorSets = 1;
             return l;
         }(),
         [](DescribedGeometry& g, TextureFactory&) {
             g.setMetadata(new ox::test::oxTestMetadataDecal);
             g.setPicked(true);
         },
         "#define VERTEX_COLOR\n#define DECALS\n#define PICKED\n", "customVertexColordecalsPicked",
         0x1 | 0x400000 | 0x200000,
         "101"
         "1000000"
         "01" +
             zeros(10) + "0",
         0},
        {"fall-off, Fresnel, spherical first map, no second", normalsAndCoordinates(),
         [](DescribedGeometry& g, TextureFactory& f) {
             // The fall-off texture itself is not resident, yet DIFFUSE_MAP is expected, as its
             // first map is resident and has an image. The numbered define follows that map, whose
             // channel 2 gives MAP_CHANNEL_1, and not the fall-off texture's own channel 1. The
             // second map stays null and leaves no define.
             oxPointer<ox::oxFalloffTexture> t = new ox::oxFalloffTexture;
             t->getFalloffMode() = ox::oxFalloffTexture::FRESNEL;
             t->getMap1() = f.map(2, true, oxTexture::TCM_SPHERICAL);
             f.make(oxTexture::DIFFUSE, 1, false, t.get());
             addTextures(g, {t.get()});
         },
         "#define DIFFUSE_MAP\n#define DIFFUSE_FALLOFF_MAP\n#define SPHERICAL_TEX_COORD\n#define DIFFUSE_FRESNEL\n"
         "#define DIFFUSE_FALLOFFMAP1\n#define DIFFUSE_FALLOFFMAP1_MAP_CHANNEL_1\n"
         "#define DIFFUSE_FALLOFFMAP1_SPHERICAL_TEX_COORD\n",
         "customDiffFalloffFresMap111", npBits | 0x80,
         "000" + np +
             "00"
             "91b15000" +
             zeros(9) + "0",
         0},
        {"fall-off, perpendicular, second map without image", normalsAndCoordinates(),
         [](DescribedGeometry& g, TextureFactory& f) {
             oxPointer<ox::oxFalloffTexture> t = new ox::oxFalloffTexture;
             // A map that is set but has no image is left out like a null one, so FALLOFFMAP2 is
             // named alone. The mode is not set either: the default comes out as PERPENDICULAR.
             t->getMap1() = f.map(1, false);
             t->getMap2() = f.map(3, true);
             f.make(oxTexture::SELF_ILLUM, 1, false, t.get());
             addTextures(g, {t.get()});
         },
         "#define SELF_ILLUM_MAP\n#define SELF_ILLUM_FALLOFF_MAP\n#define SPHERICAL_TEX_COORD\n"
         "#define SELF_ILLUM_PERPENDICULAR\n#define SELF_ILLUM_FALLOFFMAP2\n"
         "#define SELF_ILLUM_FALLOFFMAP2_MAP_CHANNEL_2\n",
         "customSiFalloffPerpMap220", npBits | 0x400,
         "000" + np +
             "00"
             "d0"
             "80"
             "0" +
             zeros(9) + "0",
         0},
        {"mix over a bump map", normalsAndCoordinates(),
         [](DescribedGeometry& g, TextureFactory& f) {
             oxPointer<ox::oxMixTexture> t = new ox::oxMixTexture;
             // Map 1 has an image and channel 0, so it brings BUMP_MIXMAP1 and the two
             // NO_MAP_CHANNEL defines. Map 2 lacks an image and the mix map is null, so neither
             // appears.
             t->getMap1() = f.map(0, true);
             t->getMap2() = f.map(1, false);
             f.make(oxTexture::BUMP, 1, false, t.get());
             addTextures(g, {t.get()});
         },
         "#define BUMP_MAP\n#define BUMP_MIX_MAP\n#define BUMP_MIXMAP1\n#define NO_MAP_CHANNEL\n"
         "#define BUMP_MIXMAP1_NO_MAP_CHANNEL\n",
         "customBumpMixMap13", npBits | 0x100,
         "000" + np +
             "00"
             "3711" +
             zeros(9) + "0",
         0},
        {"three slots: a type outside the table keeps the prefix, an empty slot adds nothing", normalsAndCoordinates(),
         [](DescribedGeometry& g, TextureFactory& f) {
             // Type 0 has no prefix of its own, so this texture goes on with DIFFUSE from the slot
             // before it: DIFFUSE_3D, then DIFFUSE_MAP_CHANNEL_1 for channel 2.
             oxPointer<oxTexture> volume = f.make(0, 2, true);
             volume->setCompoundType(oxTexture::CT_VOLUME);
             // The null third slot writes no characters but still counts towards the ten, hence
             // zeros(7) and not zeros(8).
             addTextures(g, {f.make(oxTexture::DIFFUSE, 1, true), volume, nullptr});
         },
         "#define DIFFUSE_MAP\n#define DIFFUSE_MAP_CHANNEL_0\n#define DIFFUSE_3D\n#define DIFFUSE_MAP_CHANNEL_1\n",
         "customDiff0DIFFUSE_3D1", npBits | 0x80,
         "000" + np +
             "00"
             "9d90"
             "2a0" +
             zeros(7) + "0",
         0},
        {"reflection, specular, specular level, light map", normalsAndCoordinates(),
         [](DescribedGeometry& g, TextureFactory& f) {
             // Defines and name parts follow the slot order. Channels 3, 1, 1 and 2 give the
             // suffixes 2, 0, 0 and 1, and the reflection map brings SPHERICAL_TEX_COORD although
             // no coordinate mode is set here.
             addTextures(g, {f.make(oxTexture::REFLECTION, 3, true), f.make(oxTexture::SPECULAR, 1, true),
                             f.make(oxTexture::SPECULAR_LEVEL, 1, true), f.make(oxTexture::LIGHT, 2, true)});
         },
         "#define SPHERICAL_TEX_COORD\n#define REFLECTION_MAP\n#define REFLECTION_MAP_CHANNEL_2\n"
         "#define SPECULAR_MAP\n#define SPECULAR_MAP_CHANNEL_0\n#define SPECULAR_LEVEL_MAP\n"
         "#define SPECULAR_LEVEL_MAP_CHANNEL_0\n#define LIGHT_MAP\n#define LIGHT_MAP_CHANNEL_1\n",
         "customReflec2Spec0SpecLevel0LightMap1", npBits | 0x200 | 0x100000 | 0x800 | 0x80000,
         "000" + np +
             "00"
             "cdb0"
             "ad90"
             "bd90"
             "6da0" +
             zeros(6) + "0",
         0},
    };

    using V = V3;
    for (const DescriptionRow& row : rows) {
        auto vertices = ox::test::makeTestVertices({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, row.layout);
        oxPointer<DescribedGeometry> geometry = new DescribedGeometry(vertices, ox::test::makeTestIndices({0, 1, 2}));
        TextureFactory factory;
        row.setup(*geometry, factory);
        geometry->updateObjectDescription();
        // These checks do not stop the test, so a failing row reports all its differences and the
        // later rows still run.
        EXPECT_EQ(geometry->getCustomDefines(), row.defines) << "case " << row.name;
        EXPECT_EQ(geometry->getCustomName(), row.variant) << "case " << row.name;
        EXPECT_EQ(geometry->getDescription(), row.bits) << "case " << row.name;
        EXPECT_EQ(geometry->getDescriptionKey(), row.key) << "case " << row.name;
        EXPECT_EQ(int(geometry->getMeshTransparency()), row.transparency) << "case " << row.name;
    }
}

TEST_F(GeometryDescriptionTest, EqualKeysShareAHashIdAndTwelveSlotsAreNotPadded)
{
    auto vertices = ox::test::makeTestVertices({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, positionsOnly());
    oxPointer<DescribedGeometry> a = new DescribedGeometry(vertices, ox::test::makeTestIndices({0, 1, 2}));
    oxPointer<DescribedGeometry> b = new DescribedGeometry(vertices, ox::test::makeTestIndices({0, 1, 2}));
    // Two separate objects with equal content: their hash ids must agree although the objects
    // differ.
    a->updateObjectDescription();
    b->updateObjectDescription();
    EXPECT_EQ(a->getDescriptionKey().size(), 53u);
    EXPECT_EQ(a->getHashId(), b->getHashId());

    TextureFactory factory;
    oxPointer<ox::oxTextureState> state = new ox::oxTextureState;
    // Twelve is past the ten slots that padding fills up to, so no zeros follow the slots. The key
    // has 12 + 12 * 3 + 1 = 49 characters, fewer than the 53 of the bare mesh.
    for (int i = 0; i < 12; ++i)
        state->addTexture(factory.make(oxTexture::DIFFUSE, 1, false));
    b->setTextureState(state, false);
    b->updateObjectDescription();
    std::string slots;
    // A DIFFUSE texture that is not resident writes the same d90 as the OPACITY one in the table,
    // so the type does not show in this part of the key.
    for (int i = 0; i < 12; ++i)
        slots += "d90";
    EXPECT_EQ(b->getDescriptionKey(), "000"
                                      "1000000"
                                      "00" +
                                          slots + "0");
    EXPECT_NE(a->getHashId(), b->getHashId());
}

} // namespace

namespace {

// A clone takes over the bone and discard flags, but comes back unpicked, with no excluded cut
// planes and a colour blend of 0. In the stream, too, bone and discard survive and picked does
// not.
TEST_F(GeometryDescriptionTest, FlagsTravelAsTheRecordSays)
{
    auto vertices = ox::test::makeTestVertices({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, positionsOnly());
    oxPointer<DescribedGeometry> geometry = new DescribedGeometry(vertices, ox::test::makeTestIndices({0, 1, 2}));
    geometry->setBone(true);
    geometry->setDiscard(false);
    geometry->setPicked(true);
    // Bit 15 makes the sign matter: read back through a signed 16-bit type, 0x8001 would turn into
    // -32767 and fail the comparison.
    geometry->setExcludedCutPlaneFlags(0x8001);
    geometry->setVertexColorBlend(0.5f);
    EXPECT_EQ(geometry->getExcludedCutPlaneFlags(), 0x8001);
    EXPECT_TRUE(geometry->isBone());

    // With a null target, Clone creates the object itself, and the smart pointer below takes it
    // over.
    ox::oxRttiInterface* target = nullptr;
    ASSERT_TRUE(geometry->Clone(target));
    oxPointer<oxGeometry> clone = static_cast<oxGeometry*>(target);
    EXPECT_TRUE(clone->isBone());
    EXPECT_FALSE(clone->isDiscard());
    EXPECT_FALSE(clone->isPicked());
    EXPECT_EQ(clone->getExcludedCutPlaneFlags(), 0);
    EXPECT_EQ(clone->getVertexColorBlend(), 0.0f);

    for (uint32_t version : {ox::test::kV630, ox::test::kV600}) {
        bool ok = false;
        auto loaded = ox::test::loadStreamBytes(ox::test::saveStreamBytes({geometry.get()}, version, &ok), &ok);
        ASSERT_TRUE(ok) << std::hex << version;
        ASSERT_EQ(loaded.size(), 1u);
        auto* back = dynamic_cast<oxGeometry*>(loaded[0].get());
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->isBone()) << std::hex << version;
        EXPECT_FALSE(back->isDiscard()) << std::hex << version;
        EXPECT_FALSE(back->isPicked()) << std::hex << version;
        // Loading marks the mesh so that its description is rebuilt.
        EXPECT_NE(back->getDirtinessFlags() & ox::SF_MATERIAL, 0u);
    }
}

} // namespace

namespace {

// Gives 0 when the texture, its image or the pixel data is missing. The fills used below are 10,
// 20 and 30, so a 0 cannot pass for one of them.
unsigned char firstPixelOf(const oxTexture* texture)
{
    return texture && texture->GetImage() && texture->GetImage()->GetData() ? texture->GetImage()->GetData()[0] : 0;
}

// A textured scene whose images share the default name: each map finds its
// own image again, through the state and through the fall-off and mix maps.
TEST_F(GeometryDescriptionTest, TexturedSceneWithMixAndFalloffMapsRoundTrips)
{
    // The images are all called img, so the first byte is what tells them apart after loading. The
    // data must be allocated before that byte is written.
    auto image = [](unsigned char fill) {
        oxPointer<ox::oxImage> made = new ox::oxImage(ox::oxImage::IT_RGB888, 1, 1, nullptr, "img");
        made->AllocateData();
        made->GetData()[0] = fill;
        return made;
    };
    oxPointer<ox::oxImage> a = image(10), b = image(20), c = image(30);
    auto texture = [](ox::oxImage* over) {
        return oxPointer<oxTexture>(new oxTexture(nullptr, over, oxTexture::CT_NONE, false));
    };
    oxPointer<ox::oxFalloffTexture> falloff = new ox::oxFalloffTexture;
    // Each image serves two textures in different places: a in slot 0 and mix map 2, b in fall-off
    // map 1 and the mix map, c in fall-off map 2 and mix map 1. Links resolved by name alone would
    // mix them up.
    falloff->getMap1() = texture(b);
    falloff->getMap2() = texture(c);
    oxPointer<ox::oxMixTexture> mix = new ox::oxMixTexture;
    mix->getMap1() = texture(c);
    mix->getMap2() = texture(a);
    mix->getMixMap() = texture(b);
    auto vertices = ox::test::makeTestVertices({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, normalsAndCoordinates());
    oxPointer<DescribedGeometry> geometry = new DescribedGeometry(vertices, ox::test::makeTestIndices({0, 1, 2}));
    // The texture made from image a is a temporary that lasts to the end of this statement; from
    // then on the geometry's state has to keep it alive.
    addTextures(*geometry, {texture(a).get(), falloff.get(), mix.get()});
    geometry->setMaterialState(new ox::oxMaterialState, false);
    oxPointer<ox::oxNode> root = new ox::oxNode;
    root->attachChild(geometry);

    bool ok = false;
    const std::vector<char> bytes = ox::test::saveStreamBytes({root.get()}, ox::test::kV630, &ok);
    ASSERT_TRUE(ok);
    auto loaded = ox::test::loadStreamBytes(bytes, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(loaded.size(), 1u);
    // The raw pointers from here on point into objects that loaded keeps alive.
    auto* node = dynamic_cast<ox::oxNode*>(loaded[0].get());
    ASSERT_NE(node, nullptr);
    auto* back = dynamic_cast<oxGeometry*>(node->getChild(0));
    ASSERT_NE(back, nullptr);
    const ox::oxTextureState* state = back->getTextureState();
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->getNbTexture(), 3u);
    EXPECT_EQ(firstPixelOf(state->getTexture(0)), 10);
    const auto* falloffBack = dynamic_cast<const ox::oxFalloffTexture*>(state->getTexture(1));
    const auto* mixBack = dynamic_cast<const ox::oxMixTexture*>(state->getTexture(2));
    ASSERT_NE(falloffBack, nullptr);
    ASSERT_NE(mixBack, nullptr);
    EXPECT_EQ(firstPixelOf(falloffBack->getMap1().get()), 20);
    EXPECT_EQ(firstPixelOf(falloffBack->getMap2().get()), 30);
    EXPECT_EQ(firstPixelOf(mixBack->getMap1().get()), 30);
    EXPECT_EQ(firstPixelOf(mixBack->getMap2().get()), 10);
    EXPECT_EQ(firstPixelOf(mixBack->getMixMap().get()), 20);
    EXPECT_TRUE(falloffBack->Equals(falloff));
    EXPECT_TRUE(mixBack->Equals(mix));
    // Saved again, the scene takes as many bytes (link ids are addresses).
    EXPECT_EQ(ox::test::saveStreamBytes({node}, ox::test::kV630, &ok).size(), bytes.size());
}

} // namespace
