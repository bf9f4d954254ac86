/*
 * Checks the parts beneath the updater without a scene: the placement hash, the packing of a
 * material into two 32-bit words, and the sorted instance tables. Hashes are compared with a
 * second, written-out version of the same fold, and materials with fixed words. For the tables,
 * tablesUpdate() plays one whole update cycle, and the test compares the contents after several
 * cycles on the same object.
 */
#include "softrenderer/engine/srInstanceTables.h"
#include "softrenderer/engine/srUpdaterCore.h"

#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace sr;

namespace {

class UpdaterCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
    }
    void TearDown() override
    {
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }
};

// Copying the bytes gives the exact bit pattern without a pointer cast, which the aliasing rules
// would forbid. 1.0f becomes 0x3F800000.
std::uint32_t bits(float value)
{
    std::uint32_t out;
    std::memcpy(&out, &value, 4);
    return out;
}

// The fold written out for the twelve entries.
std::uint32_t handHash(const float (&e)[12])
{
    // The first entry goes in unmixed, and the closing multiply and add spreads the last one too.
    // Unsigned arithmetic wraps, so overflow is well defined.
    std::uint32_t h = bits(e[0]);
    for (int k = 1; k < 12; ++k)
        h = (h * 1103515245u + 12345u) ^ bits(e[k]);
    return h * 1103515245u + 12345u;
}

} // namespace

TEST_F(UpdaterCore, TransformationHash)
{
    ox::oxGenericTransformation<float> identity;
    const float identityEntries[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(srTransformationHash(identity), handHash(identityEntries));
    // One entry of the pure scale, worked through: 2.0f is 0x40000000.
    EXPECT_EQ(bits(2.0f), 0x40000000u);

    ox::oxGenericTransformation<float> moved;
    moved.SetTranslate(Wm4::Vector3<float>(2, -3, 0.5f));
    // The translation fills the last three of the twelve entries, after the nine of the matrix.
    const float movedEntries[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 2, -3, 0.5f};
    EXPECT_EQ(srTransformationHash(moved), handHash(movedEntries));
    EXPECT_NE(srTransformationHash(moved), srTransformationHash(identity));
    ox::oxGenericTransformation<float> scaled;
    scaled.SetUniformScale(2.0f);
    // The scale is expected already multiplied into the matrix, so it shows on the diagonal.
    const float scaledEntries[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(srTransformationHash(scaled), handHash(scaledEntries));
}

TEST_F(UpdaterCore, MaterialPacking)
{
    EXPECT_EQ(srPackMaterial(nullptr).word0, 0x80808080u);
    EXPECT_EQ(srPackMaterial(nullptr).word1, 0x64000000u);
    ox::oxPointer<ox::oxMaterialState> state = new ox::oxMaterialState();
    state->setDiffuse(Wm4::ColorRGB(1.0f, 0.5f, 0.0f));
    state->setSpecular(Wm4::ColorRGB(1.0f, 1.0f, 0.4f));
    state->setSpecularLevel(0.5f);
    state->setShininess(40.0f);
    // Specular: mean 0.8 x 0.5 x 255 = 102; shininess 40 / 4 = 10.
    EXPECT_EQ(srPackMaterial(state.get()).word0, 0x66FF7F00u);
    EXPECT_EQ(srPackMaterial(state.get()).word1, 0x0A000000u);
    // 3 / 4 = 0.75 is cut to 0, which also clears the specular byte.
    state->setShininess(3.0f);
    EXPECT_EQ(srPackMaterial(state.get()).word0 >> 24, 0u) << "no shininess byte, no specular";
    // Out-of-range input is clamped: 5000 / 4 = 1250 becomes 255, diffuse 2 becomes 255, and both
    // -1 and NaN become 0.
    state->setShininess(5000.0f);
    state->setDiffuse(Wm4::ColorRGB(2.0f, -1.0f, std::nanf("")));
    EXPECT_EQ(srPackMaterial(state.get()).word1, 0xFF000000u);
    EXPECT_EQ(srPackMaterial(state.get()).word0 & 0xFFFFFF, 0xFF0000u);
}

namespace {

struct TablesModel {
    std::string name;
};
// The hash serves the lookup, seen marks an entry met again in this cycle, and the tag is the
// identity the test compares.
struct TablesInstance {
    std::uint32_t hash = 0;
    bool seen = false;
    int tag = 0;
};
using Tables = sr::srInstanceTables<TablesModel, TablesInstance>;

// Per model, its name and the tags of its instances in order.
std::vector<std::pair<std::string, std::vector<int>>> tablesContents(const Tables& tables)
{
    std::vector<std::pair<std::string, std::vector<int>>> out;
    for (std::size_t m = 0; m < tables.getNoModels(); ++m) {
        out.push_back({tables.getModel(m).name, {}});
        // All instances sit in one array, and a model owns a run of it; a model without instances
        // has a count of 0 and gives an empty list.
        const auto range = tables.getRange(m);
        for (std::uint32_t i = range.first; i < range.first + range.count; ++i)
            out.back().second.push_back(tables.getInstances()[i].tag);
    }
    return out;
}

// Takes the complete list of what the scene would hold now: anything not in it is dropped. The
// order matters, since unseen entries must be gone before the candidates are merged in.
void tablesUpdate(Tables& tables, const std::vector<std::pair<sr::srModelKey, TablesInstance>>& met, bool dropEmpty)
{
    tables.clearCandidates();
    for (const auto& [key, instance] : met) {
        const int model = tables.findModel(key);
        // Instances are searched only within a known model, and an equal hash is not enough: the
        // tag has to match as well.
        const int found = model >= 0
                              ? tables.findInstance(model, instance.hash,
                                                    [&](const TablesInstance& i) { return i.tag == instance.tag; })
                              : -1;
        if (found >= 0)
            tables.editInstance(std::size_t(found)).seen = true;
        else
            tables.addCandidate(key, instance);
    }
    // The tag settles the order of new instances whose key and hash are equal.
    tables.sortCandidates([](const TablesInstance& a, const TablesInstance& b) { return a.tag < b.tag; });
    tables.dropUnseen();
    tables.merge(
        [](const sr::srModelKey& key, const TablesInstance&) { return TablesModel{std::to_string(key.first)}; },
        dropEmpty);
}

} // namespace

TEST(InstanceTables, ModelsByKeyInstancesByHashAndEmptyModelsKeptOnlyWhenAsked)
{
    // Models sort by the first number of the key before the second, so c with 5 comes before a
    // with 10.
    const sr::srModelKey a{10, 1}, b{20, 1}, c{5, 2};
    for (bool dropEmpty : {true, false}) {
        Tables tables;
        // The inner braces are hash, seen and tag. Model 10 gets tag 3 first, for hash 3, then
        // tags 2 and 4, which share hash 9.
        tablesUpdate(tables, {{b, {7, false, 1}}, {a, {9, false, 2}}, {a, {3, false, 3}}, {a, {9, false, 4}}},
                     dropEmpty);
        using Contents = std::vector<std::pair<std::string, std::vector<int>>>;
        EXPECT_EQ(tablesContents(tables), (Contents{{"10", {3, 2, 4}}, {"20", {1}}}));
        EXPECT_EQ(tables.countMissingModels(), 0u);

        // The same membership keeps every index; a new instance of an equal
        // hash goes before the kept one, a new model takes its sorted place.
        tablesUpdate(tables, {{a, {3, false, 3}}, {a, {9, false, 2}}, {a, {9, false, 4}}, {b, {7, false, 1}}},
                     dropEmpty);
        EXPECT_EQ(tablesContents(tables), (Contents{{"10", {3, 2, 4}}, {"20", {1}}}));
        // Model 20 is not met, so tag 1 is dropped. Tag 5 has hash 3 like the kept tag 3 and lands
        // before it: 5, 3, 2, 4.
        tablesUpdate(
            tables,
            {{a, {3, false, 3}}, {a, {9, false, 2}}, {a, {9, false, 4}}, {c, {1, false, 6}}, {a, {3, false, 5}}},
            dropEmpty);
        // Model 20 lost its only instance.
        if (dropEmpty)
            EXPECT_EQ(tablesContents(tables), (Contents{{"5", {6}}, {"10", {5, 3, 2, 4}}}));
        else
            EXPECT_EQ(tablesContents(tables), (Contents{{"5", {6}}, {"10", {5, 3, 2, 4}}, {"20", {}}}));
    }
}
