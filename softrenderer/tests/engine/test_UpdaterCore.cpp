#include "softrenderer/engine/srUpdaterCore.h"

#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <cstring>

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

std::uint32_t bits(float value)
{
    std::uint32_t out;
    std::memcpy(&out, &value, 4);
    return out;
}

// The fold written out for the twelve entries.
std::uint32_t handHash(const float (&e)[12])
{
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
    const float movedEntries[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 2, -3, 0.5f};
    EXPECT_EQ(srTransformationHash(moved), handHash(movedEntries));
    EXPECT_NE(srTransformationHash(moved), srTransformationHash(identity));
    ox::oxGenericTransformation<float> scaled;
    scaled.SetUniformScale(2.0f);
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
    state->setShininess(3.0f);
    EXPECT_EQ(srPackMaterial(state.get()).word0 >> 24, 0u) << "no shininess byte, no specular";
    state->setShininess(5000.0f);
    state->setDiffuse(Wm4::ColorRGB(2.0f, -1.0f, std::nanf("")));
    EXPECT_EQ(srPackMaterial(state.get()).word1, 0xFF000000u);
    EXPECT_EQ(srPackMaterial(state.get()).word0 & 0xFFFFFF, 0xFF0000u);
}
