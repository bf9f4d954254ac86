/*
 * Covers the material state's defaults, its exact and tolerant comparisons, cloning, controllers
 * and stream records, including records of older versions, and then the pairing of a material with
 * a texture state. sampleMaterial supplies a fully filled material to most of the comparison and
 * round trip checks. The material id runs through them as the exception: comparisons ignore it,
 * and neither clones nor files carry it over.
 */
#include "scenegraph/animation/oxController.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/states/oxMaterialObject.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using ox::oxMaterialState;
using ox::oxPointer;
using Wm4::ColorRGB;

class MaterialStateTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }

    ox::test::oxTestLogCapture log;
};

// The least controller that can be created, for the attach and detach checks.
class MaterialTestController : public ox::oxController {
public:
    MaterialTestController() = default;
    OX_NO_CONTROLLERS_NO_NAME()
};

// Each call builds a new material with the same values. The colour channels all differ, so a
// swapped channel or colour would show up in a comparison.
oxPointer<oxMaterialState> sampleMaterial()
{
    oxPointer<oxMaterialState> material = new oxMaterialState;
    material->SetName("steel");
    material->setEmissive(ColorRGB(0.1f, 0.2f, 0.3f));
    material->setAmbient(ColorRGB(0.4f, 0.5f, 0.6f));
    material->setDiffuse(ColorRGB(0.7f, 0.8f, 0.9f));
    material->setSpecular(ColorRGB(1.0f, 0.5f, 0.25f));
    material->setSpecularLevel(0.75f);
    material->setAlpha(0.5f);
    material->setShininess(12.0f);
    material->setGlow(true);
    material->setMaterialId(42);
    return material;
}

TEST_F(MaterialStateTest, DefaultsAndComparisons)
{
    oxMaterialState plain;
    EXPECT_EQ(plain.getDiffuse(), ColorRGB(0.8f, 0.8f, 0.8f));
    EXPECT_EQ(plain.getAlpha(), 1.0f);
    EXPECT_FALSE(plain.getGlow());
    EXPECT_EQ(plain.GetStateType(), ox::oxGlobalState::MATERIAL);

    oxPointer<oxMaterialState> a = sampleMaterial(), b = sampleMaterial();
    // The ids are now 42 and 7, yet both comparisons still hold.
    b->setMaterialId(7);
    EXPECT_TRUE(*a == *b);
    EXPECT_TRUE(a->Equals(b));
    // Adds about 4e-7. Floats just above 0.5 lie about 6e-8 apart, so the sum really differs from
    // 0.5 by several steps: enough for the exact operator, too little for the tolerant Equals.
    b->setAlpha(0.5f + 1e-7f * 4);
    EXPECT_FALSE(*a == *b);
    EXPECT_TRUE(a->Equals(b));
    // Alpha goes back to its old value so that the name is the only difference that counts.
    b->setAlpha(0.5f);
    b->SetName("iron");
    EXPECT_TRUE(*a != *b);
    EXPECT_FALSE(a->Equals(b));

    // With a null target Clone creates the material, and its id starts at 0 instead of 42.
    ox::oxRttiInterface* target = nullptr;
    ASSERT_TRUE(a->Clone(target));
    oxPointer<oxMaterialState> clone = static_cast<oxMaterialState*>(target);
    EXPECT_TRUE(*clone == *a);
    EXPECT_EQ(clone->getMaterialId(), 0u);
    // Cloning into an existing material of the same type fills that object and leaves its id, 7,
    // as it was.
    ox::oxRttiInterface* existing = b.get();
    ASSERT_TRUE(a->Clone(existing));
    EXPECT_EQ(b->getMaterialId(), 7u);
}

TEST_F(MaterialStateTest, ControllersAttachOnce)
{
    oxPointer<oxMaterialState> material = new oxMaterialState;
    oxPointer<MaterialTestController> controller = new MaterialTestController;
    EXPECT_FALSE(material->AttachController(nullptr));
    EXPECT_TRUE(material->AttachController(controller));
    // Attaching the same controller again is answered with true but adds no second entry, as the
    // count of 1 shows.
    EXPECT_TRUE(material->AttachController(controller));
    EXPECT_EQ(material->GetControllerQuantity(), 1);
    EXPECT_EQ(controller->GetObject(), material.get());
    // With one controller attached, 0 is the only valid index, so -1 and 1 fall just outside on
    // either side.
    EXPECT_FALSE(material->SetController(-1, controller));
    EXPECT_FALSE(material->SetController(1, controller));
    EXPECT_TRUE(material->DetachController(controller));
    // Detaching must also clear the controller's pointer back to the material, or it would go on
    // naming an object it no longer belongs to.
    EXPECT_EQ(controller->GetObject(), nullptr);
    EXPECT_FALSE(material->DetachController(controller));
}

TEST_F(MaterialStateTest, RoundTripDropsTheMaterialId)
{
    oxPointer<oxMaterialState> material = sampleMaterial();
    bool ok = false;
    // The inner save finishes before the load begins, so where both write to ok, the load's answer
    // is the one that stays.
    auto loaded = ox::test::loadStreamBytes(ox::test::saveStreamBytes({material.get()}, ox::test::kV630, &ok), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(loaded.size(), 1u);
    auto* back = dynamic_cast<oxMaterialState*>(loaded[0].get());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(*back == *material);
    // Checked separately because the comparison above does not look at the id.
    EXPECT_EQ(back->getMaterialId(), 0u);
}

// Records of older writers: no specular level before 4.09, no glow before 4.12.
TEST_F(MaterialStateTest, OlderRecordsKeepDefaultsForLaterFields)
{
    // level and glow say whether a record of that version holds the field. They steer both what is
    // written and what is expected back.
    struct Row {
        const char* name;
        uint32_t version;
        const char* header;
        bool level;
        bool glow;
    };
    // The version number and the header text must agree: 0x4000B is 4 in the upper half and 0x0B =
    // 11 in the lower, so "VEB 4.11".
    for (const Row& row :
         {Row{"4.08", 0x40008, "VEB 4.08", false, false}, Row{"4.11", 0x4000B, "VEB 4.11", true, false},
          Row{"4.12", 0x4000C, "VEB 4.12", true, true}}) {
        ox::test::oxTestRecordWriter w(row.version);
        w.header28(row.header);
        w.topLevel();
        w.record("oxCore.oxMaterialState", 0x10, [&](ox::test::oxTestRecordWriter& r) {
            r.objectPart("m", {});
            // Four colours of three equal channels each; the specular colour is the last, at 0.4.
            for (float value : {0.1f, 0.1f, 0.1f, 0.2f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3f, 0.4f, 0.4f, 0.4f})
                r.f32(value);
            r.f32(0.25f); // alpha
            r.f32(8.0f);  // shininess
            // Fields have no marks of their own in the record, so one written for a version that
            // lacks it, or left out where it belongs, would put the reader out of step.
            if (row.level)
                r.f32(0.5f);
            if (row.glow)
                r.u8(1);
        });
        bool ok = false;
        auto loaded = ox::test::loadStreamBytes(w.bytes(), &ok);
        ASSERT_TRUE(ok) << "case " << row.name;
        ASSERT_EQ(loaded.size(), 1u) << "case " << row.name;
        auto* back = dynamic_cast<oxMaterialState*>(loaded[0].get());
        ASSERT_NE(back, nullptr) << "case " << row.name;
        EXPECT_EQ(back->getSpecular(), ColorRGB(0.4f, 0.4f, 0.4f)) << "case " << row.name;
        EXPECT_EQ(back->getAlpha(), 0.25f) << "case " << row.name;
        // A field the record lacks keeps its default: 0 for the level and false for the glow.
        EXPECT_EQ(back->getSpecularLevel(), row.level ? 0.5f : 0.0f) << "case " << row.name;
        EXPECT_EQ(back->getGlow(), row.glow) << "case " << row.name;
    }
}

TEST_F(MaterialStateTest, MaterialObjectPairsOrderAndHoldReferences)
{
    oxPointer<oxMaterialState> material = new oxMaterialState;
    oxPointer<ox::oxTextureState> textures = new ox::oxTextureState;
    {
        ox::oxMaterialObjectPtr pair(material, textures);
        ox::oxMaterialObjectPtr copy(pair);
        // Moving from copy does not empty it: it still holds its material, as checked below. So
        // there are three pairs with a reference each, which with the local pointer makes 4.
        ox::oxMaterialObjectPtr moved(std::move(copy));
        EXPECT_EQ(material->GetReferences(), 4);
        EXPECT_EQ(textures->GetReferences(), 4);
        EXPECT_EQ(copy.mMaterial.get(), material.get());
    }
    // All three pairs are gone at the end of the scope and have given their references back.
    EXPECT_EQ(material->GetReferences(), 1);
    std::map<ox::oxMaterialObject, int> keyed;
    keyed[ox::oxMaterialObject(material, nullptr)] = 1;
    keyed[ox::oxMaterialObject(material, textures)] = 2;
    // Equal to the first key, so it overwrites that entry. The second key differs only in its
    // textures and stays separate, which leaves two entries.
    keyed[ox::oxMaterialObject(material, nullptr)] = 3;
    EXPECT_EQ(keyed.size(), 2u);
}

} // namespace
