// The align mode of the transformation tool on the running viewer: the two
// faces picked through the 3D window on the generated measurement model.

#include "kydMeasurementFixture.h"

#include "viewer/illustrate/ToolBarWidget.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/transformation/TransformationConstraint.h"
#include "viewer/transformation/TransformationManager.h"

#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace kyd::test {
namespace {

using Vec3 = Wm4::Vector3<float>;

class GuiTransformationAlignPicks : public MeasurementTest {
protected:
    void look(const Vec3& from, const Vec3& at)
    {
        KydNavigationManager* navigation = application().getNavigationManager();
        navigation->moveToFrame(from, at, 0);
        ASSERT_TRUE(waitFor([navigation] { return !navigation->isMoving(); }, 20000, true));
        frames(2);
    }
    Vec3 placed(oxDMInstanceId id, const Vec3& point)
    {
        return application().getDMManager()->getInstanceSpatial(id)->getWorldTransform().ApplyForward(point, true);
    }
};

// The cylinder's top cap, clicked from above where its bottom rim lies hidden
// behind it, goes onto the plate's front face: the cap meets the face, the
// cylinder stands out in front of the plate, not inside it.
TEST_F(GuiTransformationAlignPicks, ATopFaceClickedOverAHiddenRimLandsOnTheTargetFace)
{
    const oxDMInstanceId cylinder = instance("Cylinder"), plate = instance("Plate");
    select({cylinder});
    toolBar().setActiveTool(IllustrateToolTransformation);
    auto* panel = toolBar().getTool(IllustrateToolTransformation)->getWidget();
    auto* alignButton = panel->findChild<QPushButton*>(QStringLiteral("constraintButton"));
    ASSERT_NE(alignButton, nullptr);
    QTest::mouseClick(alignButton, Qt::LeftButton);
    TransformationConstraint& align = *controller->getTransformationManager()->getTransformationConstraint();
    ASSERT_TRUE(align.isEnabled());
    ASSERT_EQ(align.getStep(), TransformationConstraint::PickOrigin);
    ASSERT_TRUE(settle());

    look(Vec3(0.0f, -1.0f, 40.0f), Vec3(0.0f, 0.0f, 5.0f));
    // On the bottom rim's circle, inside the cap's: hidden.
    clickAt(Vec3(-2.354759f, -4.407756f, 0.0f));
    ASSERT_EQ(align.getStep(), TransformationConstraint::PickTarget);

    look(Vec3(30.0f, -60.0f, 12.0f), Vec3(30.0f, 0.0f, 2.0f));
    select({plate});
    ASSERT_TRUE(settle());
    clickAt(Vec3(30.0f, -10.0f, 2.0f));
    ASSERT_EQ(align.getStep(), TransformationConstraint::Preview);

    const Vec3 top = placed(cylinder, Vec3(0.0f, 0.0f, 10.0f));
    const Vec3 bottom = placed(cylinder, Vec3(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(top.Y(), -10.0f, 0.05f) << "the cap is not on the plate's front face";
    EXPECT_NEAR(bottom.Y(), -20.0f, 0.05f) << "the cylinder does not stand out in front of the plate";
    EXPECT_NEAR(bottom.X() - top.X(), 0.0f, 0.05f);
    EXPECT_NEAR(bottom.Z() - top.Z(), 0.0f, 0.05f);
    align.validate();
}

} // namespace
} // namespace kyd::test
