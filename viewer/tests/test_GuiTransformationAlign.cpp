/*
 * Drives the align constraint through its steps (select objects, pick origin, pick target,
 * preview) and checks the transformation it previews, the record it leaves in the view and its
 * effect on the undo stack. Two of the tests hand it points and directions directly and set the
 * preview step themselves; the one on steps goes through the feature manager, whose updates
 * advance the constraint. The fixture places two instances and leaves the manager active in align
 * mode. start() selects the part before it enables the constraint, which takes it straight to the
 * origin pick.
 */
#include "kydTransformationFixture.h"

#include "viewer/transformation/TransformationConstraint.h"

#include "kernel/illustrate/IllustrateData.h"
#include "kernel/tools/FeatureManager.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QUndoStack>

#include <gtest/gtest.h>

#include <cmath>

namespace kyd {
namespace {

using Transform = ox::oxGenericTransformation<float>;
using Vec3 = Wm4::Vector3<float>;

Vec3 unitVector(Vec3 v)
{
    // v is a copy, so normalizing it in place leaves the caller's vector alone.
    v.Normalize();
    return v;
}

class GuiTransformationAlign : public test::TransformationTest {
protected:
    void SetUp() override
    {
        TransformationTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so this override
        // has to stop by itself before it uses what the base should have built.
        if (HasFatalFailure())
            return;
        part = add(Vec3(1.0f, 2.0f, 3.0f));
        other = add(Vec3(-4.0f, 0.0f, 1.0f));
        manager->setActive(true);
        manager->setTransformationMode(TransformationManager::Align);
    }
    TransformationConstraint& align() { return *manager->getTransformationConstraint(); }
    FeatureManager& features() { return *app().getFeatureManager(); }
    // Enabled with the part selected: at the origin pick.
    void start()
    {
        select({part});
        align().setEnabled(true);
        ASSERT_EQ(align().getStep(), TransformationConstraint::PickOrigin);
    }

    oxDMInstanceId part;
    oxDMInstanceId other;
};

TEST_F(GuiTransformationAlign, TheOriginLandsOnTheTargetTurnedAsTheOptionsSay)
{
    const Vec3 z = Vec3::UNIT_Z;
    // As the row names show, kind 0 is a point, 1 a line and 2 an arc. The directions are of unit
    // length, because the checks subtract them from normalized results.
    struct Row {
        const char* name;
        int originKind;
        int targetKind;
        Vec3 origin;
        Vec3 target;
        bool onlyTranslation;
        float offset;
        bool flipAgain;
        // +1: ends along the target's direction, -1: against it, 0: not turned.
        int ends;
    };
    // The default is to end against the target. Two arcs are the exception and end along it, and a
    // second flip turns the default round, so those two rows expect +1.
    const Row rows[] = {
        {"equal points: flipped against", 0, 0, z, z, false, 0.0f, false, -1},
        {"opposite points meet as they face: against, not turned over", 0, 0, z, -z, false, 0.0f, false, -1},
        {"a bolt's underside onto a plate's top stays upright", 0, 0, -z, z, false, 0.0f, false, -1},
        {"points at a slant meet against", 0, 0, z, unitVector(Vec3(0.0f, 0.6f, -0.8f)), false, 0.0f, false, -1},
        {"perpendicular lines, flipped", 1, 1, z, Vec3::UNIT_X, false, 0.0f, false, -1},
        {"nearly parallel point and line", 0, 1, z, unitVector(Vec3(0.0005f, 0.0f, 1.0f)), false, 0.0f, false, -1},
        {"two arcs never flip", 2, 2, z, z, false, 0.0f, false, +1},
        {"arc onto point", 2, 0, z, Vec3::UNIT_Y, false, 0.0f, false, -1},
        {"flip twice back along", 0, 0, z, z, false, 0.0f, true, +1},
        {"offset 2 along the final direction", 0, 0, z, Vec3::UNIT_Y, false, 2.0f, false, -1},
        {"only translation", 0, 2, z, Vec3::UNIT_X, true, 1.5f, false, 0},
    };
    const Vec3 p(1.0f, 2.0f, 3.5f), q(-4.0f, 0.5f, 1.0f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Index -1 puts the part back to its unmoved placement, so that "before" does not contain
        // the record the previous row validated.
        view().setActiveTransformIndex(-1);
        const Transform before = world(part);
        start();
        align().setSkipRotation(row.onlyTranslation ? Qt::Checked : Qt::Unchecked);
        align().setOrigin(p, row.origin, row.originKind);
        align().setTarget(q, row.target, row.targetKind);
        align().setStep(TransformationConstraint::Preview);
        if (row.offset != 0.0f)
            align().setOffset(row.offset);
        if (row.flipAgain)
            align().flip();
        // The translation-only row is flipped as well: the flip must neither turn the part nor
        // reverse the offset. With offset 1.5 along +Z, p has to land on (-4, 0.5, 2.5).
        if (row.onlyTranslation)
            align().flip();
        const Transform& w = align().getPreviewTransformation();
        // With false the translation is left out, as a direction needs; with true it is applied,
        // as a point needs.
        const Vec3 turned = unitVector(w.ApplyForward(row.origin, false));
        // The offset runs along the turned origin direction, not the target's. In the row with
        // offset 2 the target is +Y and the origin ends at -Y, so p lands on (-4, -1.5, 1).
        EXPECT_LT((w.ApplyForward(p, true) - (q + turned * row.offset)).Length(), 1e-4f);
        if (row.ends != 0)
            EXPECT_LT((turned - row.target * float(row.ends)).Length(), 1e-4f);
        else
            EXPECT_LT((w.ApplyForward(p, true) - (q + row.origin * row.offset)).Length(), 1e-4f);
        // This holds for the rows z onto -z and -z onto z. The slanted row has a dot product of
        // -0.8 and is left out, since it does need a turn. The lambda copies just the matrix into
        // a fresh transformation, so that the translation does not count in the distance from the
        // identity.
        if (row.originKind == 0 && row.targetKind == 0 && row.origin.Dot(row.target) <= -0.999f && !row.flipAgain)
            EXPECT_LT(test::distance(test::rotation(z, 0.0f), [&] {
                          Transform t;
                          t.SetMatrix(w.GetMatrix());
                          return t;
                      }()),
                      1e-5f)
                << "faces already facing each other keep their orientation";
        // Rigid: the instance moved with it, distances kept.
        EXPECT_LT(test::distance(world(part), test::product(w, before)), 1e-4f);
        // The transpose times the matrix is the identity when the columns are orthogonal and of
        // length 1, so a scale or shear in the preview would show here.
        const Wm4::Matrix3<float> m = w.GetMatrix();
        EXPECT_LT(test::distance(test::rotation(z, 0.0f), [&] {
                      Transform t;
                      t.SetMatrix(m.TransposeTimes(m));
                      return t;
                  }()),
                  1e-5f);
        // 4 is the mode number of an align record; the history panel labels it "Align".
        EXPECT_EQ(view().getTransformations().back().mode, 4);
        // Validating comes first, so that resetting the option no longer alters the preview just
        // recorded. Disabling lets start() run through the steps again for the next row.
        align().validate();
        align().setSkipRotation(Qt::Unchecked);
        align().setEnabled(false);
    }
}

TEST_F(GuiTransformationAlign, StepsFollowTheSelectionAndThePickedFeatures)
{
    QSignalSpy steps(&align(), &TransformationConstraint::constraintStepChanged);
    select({part});
    align().setEnabled(true);
    // Enabling with a selection passes through step 0 and goes on to step 1 at once, with a signal
    // for both.
    ASSERT_EQ(steps.count(), 2);
    EXPECT_EQ(steps[0][0].toInt(), 0);
    EXPECT_EQ(steps[1][0].toInt(), 1);
    EXPECT_EQ(align().getObjects(), std::vector<oxDMInstanceId>{part});

    // Emptied in step 0: 1, then 0 again.
    align().setStep(TransformationConstraint::SelectObjects);
    // Drops the signal of the setStep above, so that what follows counts the cleared selection
    // alone.
    steps.clear();
    app().editSelection().clearSelection();
    ASSERT_EQ(steps.count(), 2);
    EXPECT_EQ(steps[0][0].toInt(), 1);
    EXPECT_EQ(steps[1][0].toInt(), 0);
    EXPECT_TRUE(align().getObjects().empty());

    select({part});
    ASSERT_EQ(align().getStep(), TransformationConstraint::PickOrigin);
    // A whole-geometry feature is ignored: processing makes the whole
    // geometries the selected features.
    features().processGeometry({part, other});
    EXPECT_EQ(align().getStep(), TransformationConstraint::PickOrigin);

    const Transform before = world(part);
    features().updateFeatureToPoint(part, Vec3(1.0f, 2.0f, 3.5f), Vec3::UNIT_Z);
    EXPECT_EQ(align().getStep(), TransformationConstraint::PickTarget);
    EXPECT_TRUE(app().getSelection().isEmpty()) << "the selection makes room for the target pick";
    features().updateFeatureToPoint(other, Vec3(-4.0f, 0.0f, 1.5f), Vec3::UNIT_Z);
    ASSERT_EQ(align().getStep(), TransformationConstraint::Preview);
    // Both picked normals are +Z, so meeting face to face takes a half turn.
    EXPECT_FLOAT_EQ(align().getFlipAngle(), TransformationConstraint::kPi);
    ASSERT_EQ(view().getNbTransformations(), 1u);
    // The moved point sits on the target, its normal turned against it.
    const Transform& w = align().getPreviewTransformation();
    EXPECT_LT((w.ApplyForward(Vec3(1.0f, 2.0f, 3.5f), true) - Vec3(-4.0f, 0.0f, 1.5f)).Length(), 1e-4f);
    // Z is mapped to -Z, hence the sum with Z is near zero.
    EXPECT_LT((w.ApplyForward(Vec3::UNIT_Z, false) + Vec3::UNIT_Z).Length(), 1e-4f);
    EXPECT_NE(test::distance(world(part), before), 0.0f);

    // The manager's features are gone; the constraint's own references keep
    // the previews reading valid features.
    features().clearAll();
    align().flip();
    features().clearAll();
    align().setOffset(1.0f);
    EXPECT_EQ(align().getPickedFeatures().size(), 2u);

    align().validate();
    EXPECT_EQ(align().getStep(), TransformationConstraint::SelectObjects);
    EXPECT_EQ(view().getNbTransformations(), 1u) << "VALID keeps the record";
}

TEST_F(GuiTransformationAlign, EachPreviewIsOneUndoStepAndCancelLeavesNothing)
{
    const Transform before = world(part);
    // Counted after the fixture has placed its instances, so the later checks are relative to
    // whatever the stack already holds.
    const int count = stack().count();
    start();
    align().setOrigin(Vec3(1.0f, 2.0f, 3.0f), Vec3::UNIT_Z, 0);
    // Same point, perpendicular normals: a quarter turn and the default flip.
    align().setTarget(Vec3(1.0f, 2.0f, 3.0f), Vec3::UNIT_X, 0);
    align().setStep(TransformationConstraint::Preview);
    ASSERT_EQ(view().getNbTransformations(), 1u);

    struct Row {
        const char* name;
        std::function<void()> act;
    };
    // The rows run in order on the state the previous one left. The offset of 3 has to precede
    // "only translation": without it that row would be the identity and record nothing.
    const Row rows[] = {
        {"flip", [&] { align().flip(); }},
        {"offset", [&] { align().setOffset(3.0f); }},
        {"only translation", [&] { align().setSkipRotation(Qt::Checked); }},
        {"back to turning", [&] { align().setSkipRotation(Qt::Unchecked); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.act();
        EXPECT_EQ(view().getNbTransformations(), 1u);
        EXPECT_EQ(view().getActiveTransformIndex(), 0);
        // A change replaces the previous preview instead of adding to it, so the stack stays one
        // above its start however many options are changed.
        EXPECT_EQ(stack().count(), count + 1);
        EXPECT_EQ(stack().index(), count + 1);
    }

    // Same point, no offset, only translation, no flip: the identity.
    align().setOffset(0.0f);
    // The turn was all that was left of the preview, so without it the record goes and its undo
    // step with it.
    align().setSkipRotation(Qt::Checked);
    EXPECT_FALSE(align().hasRecordedPreview());
    EXPECT_EQ(view().getNbTransformations(), 0u);
    EXPECT_EQ(view().getActiveTransformIndex(), -1);
    EXPECT_EQ(stack().count(), count);
    align().flip();
    align().flip();
    // With no record to withdraw, a repeated flip must not push the index below -1, the value for
    // the original placement.
    EXPECT_GE(view().getActiveTransformIndex(), -1);
    // Turning is allowed again, so the quarter turn makes the preview a real change and one record
    // comes back.
    align().setSkipRotation(Qt::Unchecked);
    ASSERT_EQ(view().getNbTransformations(), 1u);

    align().cancel();
    EXPECT_EQ(align().getStep(), TransformationConstraint::SelectObjects);
    EXPECT_EQ(view().getNbTransformations(), 0u);
    EXPECT_EQ(view().getActiveTransformIndex(), -1);
    EXPECT_LT(test::distance(world(part), before), 1e-6f);
    EXPECT_EQ(stack().count(), count);
    EXPECT_FALSE(stack().canRedo()) << "a cancelled preview cannot come back";
}

} // namespace
} // namespace kyd
