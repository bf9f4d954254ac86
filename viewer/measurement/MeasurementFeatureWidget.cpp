/*
 * Shows one measurement feature on a form with a page for each kind. setFeature() stores the
 * feature and its instance, and refresh() reads everything anew from them: it picks the page by
 * feature type, builds the transformation to where the instance lies now and writes the values in
 * scene units. Nothing here watches the scene, so a moved instance shows new values only after
 * another refresh(). Clicks leave as selectFeatureWidget(), and setSelected() sets the checked
 * state from outside.
 */
#include "viewer/measurement/MeasurementFeatureWidget.h"

#include "ui_MeasurementFeatureWidget.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/selection/oxDMSelection.h"

#include "measure/features/oxArcOfCircleFeature.h"
#include "measure/features/oxLineFeature.h"
#include "measure/features/oxPointFeature.h"

#include "scenegraph/nodes/oxSpatial.h"

namespace kyd {

namespace {

using Vec3 = Wm4::Vector3<float>;
using Transform = ox::oxGenericTransformation<float>;

// Stands for a null feature in refresh(); it has to differ from the FEATURE_ values tested there,
// or two pages would show at once.
constexpr int kNoFeature = 5;

} // namespace

MeasurementFeatureWidget::MeasurementFeatureWidget(oxDMIApplication* application, QWidget* parent,
                                                   Qt::WindowFlags flags)
    : QWidget(parent, flags), mForm(std::make_unique<Ui::MeasurementFeatureWidget>()), mApplication(application)
{
    mForm->setupUi(this);
    refresh();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
MeasurementFeatureWidget::~MeasurementFeatureWidget() = default;

void MeasurementFeatureWidget::setFeature(const ox::oxSingleFeature* feature, oxDMInstanceId instance)
{
    mFeature = feature;
    mInstance = instance;
    refresh();
}

void MeasurementFeatureWidget::refresh()
{
    const int kind = mFeature ? int(mFeature->getFeatureType()) : kNoFeature;
    mForm->LineWidget->setVisible(kind == ox::FEATURE_STRAIGHT_LINE);
    mForm->CircleWidget->setVisible(kind == ox::FEATURE_ARC_OF_CIRCLE);
    mForm->PointWidget->setVisible(kind == ox::FEATURE_POINT);
    mForm->GeometryWidget->setVisible(kind == ox::FEATURE_GEOMETRY);
    mForm->EmptyWidget->setVisible(kind == kNoFeature);
    // The pages are switched before this return, so a null feature still gets its hint.
    if (!mFeature || !mApplication)
        return;

    // Features lie in the space they were extracted in: the instance's world
    // transformation after the feature's own inverse places them as the
    // instance lies now, scaled or moved since.
    const oxDMManager* manager = mApplication->getDMManager();
    const ox::oxSpatial* spatial = manager && mInstance.id != 0 ? manager->getInstanceSpatial(mInstance) : nullptr;
    // Filled only when the instance has a spatial; the cases below test spatial before they use
    // it.
    Transform toWorld;
    if (spatial)
        toWorld.Product(spatial->getWorldTransform(), mFeature->getWorldInverse());
    auto units = [this](float value) { return mApplication->getSceneUnitsString(value, true); };

    switch (kind) {
    case ox::FEATURE_POINT: {
        const auto* point = dynamic_cast<const ox::oxPointFeature*>(mFeature);
        QLabel* fields[3] = {mForm->PointPositionXField, mForm->PointPositionYField, mForm->PointPositionZField};
        // A position gets no fallback without the instance, while lines and arcs then show their
        // extracted sizes.
        if (!point || !spatial) {
            for (QLabel* field : fields)
                field->setText(tr("n/a"));
            break;
        }
        const Vec3 p = toWorld.ApplyForward(point->getPointData().position, true);
        for (int i = 0; i < 3; ++i)
            fields[i]->setText(units(p[i]));
        break;
    }
    case ox::FEATURE_STRAIGHT_LINE: {
        const auto* line = dynamic_cast<const ox::oxLineFeature*>(mFeature);
        if (!line)
            break;
        const ox::oxStraightLineData& data = line->getLineData();
        // Both ends are transformed before the distance is taken, so the instance's scale counts:
        // ends 5 apart under a uniform scale of 2 read 10.
        const float length =
            spatial ? (toWorld.ApplyForward(data.end, true) - toWorld.ApplyForward(data.start, true)).Length()
                    : data.length;
        mForm->LineLengthField->setText(units(length));
        break;
    }
    case ox::FEATURE_ARC_OF_CIRCLE: {
        const auto* arc = dynamic_cast<const ox::oxArcOfCircleFeature*>(mFeature);
        if (!arc)
            break;
        const ox::oxArcOfCircleData& data = arc->getCircleData();
        // A circle keeps its shape only under uniform scales (the measurement
        // refuses the rest): its radius scales as any in-plane radius does.
        const float radius = spatial ? toWorld.ApplyForward(data.axisU * data.radius, false).Length() : data.radius;
        // With a unit axisU, a radius of 3 and a uniform scale of 2, the transformed vector is 6
        // long and the field shows 12.
        mForm->CircleDiameterField->setText(units(2.0f * radius));
        break;
    }
    case ox::FEATURE_GEOMETRY: {
        if (!manager)
            break;
        const QString unnamed = QStringLiteral("<i>n/a</i>");
        const oxDMDatabase& database = manager->getDatabase();
        QString name;
        database.getInstanceName(mInstance, name, unnamed, &database.getDefaultInstanceNamingPolicy());
        if (name.isEmpty())
            break;
        // Names come from the model's files: only the built-in placeholder
        // is markup.
        mForm->GeometryNameField->setTextFormat(name == unnamed ? Qt::RichText : Qt::PlainText);
        mForm->GeometryNameField->setText(name);
        break;
    }
    default: break;
    }
}

// setChecked() emits no clicked(), so a call here does not loop back through
// selectFeatureWidget(). Unchecking leaves the application's selection as it is.
void MeasurementFeatureWidget::setSelected(bool selected)
{
    QPushButton* button = mForm->pushButton;
    // An auto-exclusive button refuses to be unchecked while it is checked.
    button->setAutoExclusive(false);
    button->setChecked(selected);
    button->setAutoExclusive(true);
    if (!selected || !mFeature || !mApplication || mInstance.id == 0)
        return;
    (void)mApplication->editSelection().setSelectionInstances({mInstance}, Qt::NoModifier, true, false);
}

bool MeasurementFeatureWidget::isSelected() const
{
    return mForm->pushButton->isChecked();
}

// setupUi() connects this slot by its name, so renaming it or the button would silently break the
// click.
void MeasurementFeatureWidget::on_pushButton_clicked()
{
    emit selectFeatureWidget();
}

} // namespace kyd
