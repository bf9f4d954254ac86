/*
 * Ties a measurement between two features to the instances they lie on, names it, draws it and
 * stores it. The feature setters cancel the running request, swap feature and instance id together
 * and drop the old result; onDistanceComputed takes in a new one. World transforms are looked up
 * from the ids at each use, so a moved instance is met at its present place. The display node has
 * three slots: marker A, marker B and the segment between them.
 */
#include "kernel/tools/MeasurementObject.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"

#include "measure/cache/oxMeasureCache.h"
#include "measure/features/oxArcOfCircleFeature.h"
#include "measure/features/oxLineFeature.h"
#include "measure/features/oxPointFeature.h"

#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace kyd {

namespace {

using Vec3 = Wm4::Vector3<float>;

// save, load and getDiskUsed share this test, so that what is written, read and counted stays the
// same for a given stream version.
bool hasInstanceIds(const ox::oxBaseStream& stream)
{
    return stream.IsVersionAtLeast(0x6001D); // 6.29
}

// A null or non-arc feature gives false through the cast. An arc of 359 degrees still counts as an
// arc.
bool isFullCircle(const ox::oxSingleFeature* feature)
{
    const auto* arc = dynamic_cast<const ox::oxArcOfCircleFeature*>(feature);
    return arc && arc->getCircleData().angle >= 360.0f;
}

QString kindWord(const ox::oxSingleFeature* feature)
{
    // A null feature or an unlisted type keeps this word. QT_TRANSLATE_NOOP just marks the
    // literals; the lookup at the end must use the same empty context.
    const char* word = QT_TRANSLATE_NOOP("", "Undefined measurement");
    if (feature) {
        switch (feature->getFeatureType()) {
        case ox::FEATURE_POINT: word = QT_TRANSLATE_NOOP("", "Point"); break;
        case ox::FEATURE_STRAIGHT_LINE: word = QT_TRANSLATE_NOOP("", "Line"); break;
        case ox::FEATURE_ARC_OF_CIRCLE:
            word = isFullCircle(feature) ? QT_TRANSLATE_NOOP("", "Circle") : QT_TRANSLATE_NOOP("", "Arc of circle");
            break;
        case ox::FEATURE_GEOMETRY: word = QT_TRANSLATE_NOOP("", "Geometry"); break;
        default: break;
        }
    }
    return QCoreApplication::translate("", word);
}

} // namespace

MeasurementObject::MeasurementObject(oxDMIApplication* application, const MeasurementId& id)
    : ox::oxMeasurementObject(id), mApplication(application)
{
    // Stores a zero result in minimum mode, so that mode and length are defined before the first
    // computation.
    storeResult(Vec3::ZERO, Vec3::ZERO, COMPUTATION_MINIMUM, 0.0f);
}

MeasurementObject::~MeasurementObject()
{
    if (mDisplayNode)
        mDisplayNode->DecrementReferences();
}

void MeasurementObject::cancel()
{
    cancelRequest(mApplication ? mApplication->getMeasureCache() : nullptr);
}

void MeasurementObject::emptySlot(int slot)
{
    if (mDisplayNode && mDisplayNode->getNbChildren() > slot)
        mDisplayNode->setChild(slot, nullptr);
}

// Slot 2 holds the segment. The markers in slots 0 and 1 stay until they are rebuilt or emptied.
void MeasurementObject::clearComputedDistance()
{
    cancel();
    clearResultLength();
    if (mDisplayNode && mDisplayNode->getNbChildren() == 3)
        mDisplayNode->setChild(2, nullptr);
}

void MeasurementObject::setFeatureA(const ox::oxSingleFeature* feature, oxDMInstanceId instance)
{
    // A request still running was made for the old feature. The old distance is dropped before the
    // signal, so that listeners do not read a length belonging to another pair.
    cancel();
    replaceFeatureA(feature);
    mInstanceA = instance;
    clearComputedDistance();
    emit featureAChanged();
}

void MeasurementObject::setFeatureB(const ox::oxSingleFeature* feature, oxDMInstanceId instance)
{
    cancel();
    replaceFeatureB(feature);
    mInstanceB = instance;
    clearComputedDistance();
    emit featureBChanged();
}

void MeasurementObject::clearFeature(bool first)
{
    cancel();
    if (first) {
        replaceFeatureA(nullptr);
        mInstanceA = oxDMInstanceId();
        emptySlot(0);
        emit featureAChanged();
    } else {
        replaceFeatureB(nullptr);
        mInstanceB = oxDMInstanceId();
        emptySlot(1);
        emit featureBChanged();
    }
    clearComputedDistance();
}

void MeasurementObject::clearMeasure()
{
    clearFeature(true);
    clearFeature(false);
    // The two feature signals are repeated after the base class has been reset, so that listeners
    // end up reading the final state.
    ox::oxMeasurementObject::clearMeasure();
    emit featureAChanged();
    emit featureBChanged();
    emit cleared();
}

// Installs a result computed elsewhere: no request, no signal and no redraw. The name is built
// last because it reads the features, ids and length stored before it.
void MeasurementObject::setComputation(oxDMInstanceId a, const ox::oxSingleFeature* featureA, oxDMInstanceId b,
                                       const ox::oxSingleFeature* featureB, const Vec3& pointA, const Vec3& pointB,
                                       float error, COMPUTATION_MODE mode)
{
    mInstanceA = a;
    mInstanceB = b;
    replaceFeatureA(featureA);
    replaceFeatureB(featureB);
    storeResult(pointA, pointB, mode, error);
    mSelected = false;
    updateDefaultName();
}

// Null when the id is 0 or the instance has no scene object. The pointer leads into that object,
// so use it at once and do not keep it.
const ox::oxGenericTransformation<float>* MeasurementObject::worldOf(oxDMInstanceId id) const
{
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    const ox::oxSpatial* object = manager && id.id != 0 ? manager->getInstanceSpatial(id) : nullptr;
    return object ? &object->getWorldTransform() : nullptr;
}

const ox::oxGenericTransformation<float>* MeasurementObject::getTransformA() const
{
    return worldOf(mInstanceA);
}

const ox::oxGenericTransformation<float>* MeasurementObject::getTransformB() const
{
    return worldOf(mInstanceB);
}

bool MeasurementObject::isMeasureValid() const
{
    // A lone feature A is enough, even with its instance not loaded. With B, both instances need a
    // scene object.
    if (!getFeatureB())
        return getFeatureA() != nullptr;
    const auto* Ta = getTransformA();
    const auto* Tb = getTransformB();
    if (!Ta || !Tb)
        return false;
    return ox::oxMeasureCache::IsMeasureRelevant(getFeatureA(), getFeatureB(), *Ta, *Tb, getComputationMode());
}

void MeasurementObject::updateMeasurementRepresentation()
{
    if (!mDisplayNode) {
        mDisplayNode = new ox::oxNode;
        mDisplayNode->IncrementReferences();
        mDisplayNode->setNbChildren(3);
    }
    auto marker = [this](int slot, const ox::oxSingleFeature* feature,
                         const ox::oxGenericTransformation<float>* world) {
        // True implies a non-null world, which is what lets *Ta and *Tb be read below; builtA and
        // builtB must therefore be tested first there. A feature still computing or not relevant
        // empties its slot.
        if (world && feature && !feature->isComputing() && feature->isRelevant(*world)) {
            mDisplayNode->setChild(slot, feature->instanciateGeometry(*world));
            return true;
        }
        mDisplayNode->setChild(slot, nullptr);
        return false;
    };
    const auto* Ta = getTransformA();
    const auto* Tb = getTransformB();
    const bool builtA = marker(0, getFeatureA(), Ta);
    const bool builtB = marker(1, getFeatureB(), Tb);
    if (builtA && builtB && getComputationMode() != COMPUTATION_NONE &&
        ox::oxMeasureCache::IsMeasureRelevant(getFeatureA(), getFeatureB(), *Ta, *Tb, getComputationMode())) {
        auto* segment = dynamic_cast<ox::oxNode*>(mDisplayNode->getChild(2));
        if (!segment) {
            segment = new ox::oxNode;
            mDisplayNode->setChild(2, segment);
        }
        instanciateMeasureSegment(segment, *Ta, *Tb);
    } else {
        mDisplayNode->setChild(2, nullptr);
    }
}

void MeasurementObject::computingDistanceImpl()
{
    emit computingDistance();
}

void MeasurementObject::onDistanceComputed()
{
    // Name and display are brought up to date before the signal, so listeners see them matching
    // the new distance.
    updateDefaultName();
    updateMeasurementRepresentation();
    if (mApplication)
        mApplication->editActivityReport().updateCount("authoring/measure/computed", 1, true);
    emit distanceComputed();
}

void MeasurementObject::updateDefaultName()
{
    if (!mApplication)
        return;
    // B is named first: a circle as B and a point as A give "Circle to Point" followed by the
    // length.
    if (getFeatureB()) {
        setName(QCoreApplication::translate("", "%1 to %2   ").arg(kindWord(getFeatureB()), kindWord(getFeatureA())) +
                mApplication->getSceneUnitsString(getComputedDistanceLength(), true));
        return;
    }
    // Without a scene object a default transformation stands in; it matters for a point alone, the
    // one kind whose text uses world.
    const auto* Ta = getTransformA();
    setName(GetFeatureName(mApplication, getFeatureA(), Ta ? *Ta : ox::oxGenericTransformation<float>(), true));
}

// A point shows its position moved to world space. A line's length and an arc's diameter come from
// the feature's own data without the world transform: a radius of 2.5 shows as 5. Without an
// application there are no units to format with, so the bare kind is returned.
QString MeasurementObject::GetFeatureName(oxDMIApplication* application, const ox::oxSingleFeature* feature,
                                          const ox::oxGenericTransformation<float>& world, bool details)
{
    QString name = kindWord(feature);
    if (!details || !feature || !application)
        return name;
    auto units = [application](float value) { return application->getSceneUnitsString(value, true); };
    if (const auto* point = dynamic_cast<const ox::oxPointFeature*>(feature)) {
        const Vec3 p = world.ApplyForward(point->getPointData().position, true);
        name += QStringLiteral("   ") + units(p.X()) + QStringLiteral("  /  ") + units(p.Y()) +
                QStringLiteral("  /  ") + units(p.Z());
    } else if (const auto* line = dynamic_cast<const ox::oxLineFeature*>(feature)) {
        name += QStringLiteral("   ") + units(line->getLineData().length);
    } else if (const auto* arc = dynamic_cast<const ox::oxArcOfCircleFeature*>(feature)) {
        name += QStringLiteral("   \u2300 ") + units(2.0f * arc->getCircleData().radius);
    } else if (feature->getFeatureType() == ox::FEATURE_GEOMETRY) {
        name += QStringLiteral(" ");
    }
    return name;
}

QString MeasurementObject::GetComputationName(COMPUTATION_MODE mode, ox::tFeatureType a, ox::tFeatureType b)
{
    // Ordering the two types makes the label independent of which feature is A: types 3 and 1 give
    // lo 1 and hi 3, hence Line/Geometry. The numbers are those of the feature type enum, so
    // renumbering it would break the labels.
    const int lo = std::min(int(a), int(b));
    const int hi = std::max(int(a), int(b));
    auto pair = [lo, hi](int x, int y) { return lo == x && hi == y; };
    switch (mode) {
    case COMPUTATION_MINIMUM:
        if (pair(0, 0)) return QStringLiteral("Point/Point");
        if (pair(0, 2)) return QStringLiteral("Point/Circle");
        if (pair(0, 3)) return QStringLiteral("Point/Geometry");
        if (pair(1, 2)) return QStringLiteral("Line/Circle");
        if (pair(1, 3)) return QStringLiteral("Line/Geometry");
        if (pair(2, 2)) return QStringLiteral("Circle/Circle");
        if (pair(2, 3)) return QStringLiteral("Circle/Geometry");
        if (pair(3, 3)) return QStringLiteral("Geometry/Geometry");
        // Reached by point with line and by line with line, which have no label of their own here.
        return QStringLiteral("Minimun");
    case COMPUTATION_PLANE_PLANE: return QStringLiteral("Plane/Plane");
    case COMPUTATION_CENTER_CENTER: return QStringLiteral("Center/Center");
    case COMPUTATION_AXIS_AXIS: return QStringLiteral("Axis/Axis");
    case COMPUTATION_BOX_BOX: return QStringLiteral("Box/Box");
    case COMPUTATION_CENTER_BOX: return QStringLiteral("Center/Box");
    case COMPUTATION_TO_CENTER:
        if (pair(0, 2)) return QStringLiteral("Point/Center");
        if (pair(1, 2)) return QStringLiteral("Line/Center");
        if (pair(2, 3)) return QStringLiteral("Center/Geometry");
        return QString();
    case COMPUTATION_TO_BOX:
        if (pair(0, 3)) return QStringLiteral("Point/Box");
        if (pair(1, 3)) return QStringLiteral("Line/Box");
        if (pair(2, 3)) return QStringLiteral("Circle/Box");
        return QString();
    default: return QString();
    }
}

QString MeasurementObject::getIconPath() const
{
    // Without B the off icon is used even when A is set; with B the icon follows A's type.
    if (!getFeatureB())
        return QStringLiteral(":/icons/icons/measure_between_off.png");
    const ox::oxSingleFeature* a = getFeatureA();
    if (!a)
        return QString();
    switch (a->getFeatureType()) {
    case ox::FEATURE_POINT: return QStringLiteral(":/icons/icons/measure_point.png");
    case ox::FEATURE_STRAIGHT_LINE: return QStringLiteral(":/icons/icons/measure_line.png");
    case ox::FEATURE_ARC_OF_CIRCLE:
        return isFullCircle(a) ? QStringLiteral(":/icons/icons/measure_circle.png")
                               : QStringLiteral(":/icons/icons/measure_arc.png");
    case ox::FEATURE_GEOMETRY: return QStringLiteral(":/icons/icons/geometry.png");
    default: return QString();
    }
}

void MeasurementObject::save(ox::oxBaseStream& stream) const
{
    ox::oxMeasurementObject::save(stream);
    // A 6.28 reader stops after the engine's record: ids written there would
    // misalign everything that follows.
    if (!hasInstanceIds(stream))
        return;
    stream.Write(mInstanceA.id);
    stream.Write(mInstanceB.id);
}

bool MeasurementObject::load(ox::oxBaseStream& stream)
{
    unsigned a = 0, b = 0;
    // The base class may fill a and b; from 6.29 on, the ids that follow its record replace them,
    // read in the order save wrote them. An older stream keeps what the base class delivered, or
    // 0.
    const bool loaded = ox::oxMeasurementObject::load(stream, a, b);
    if (hasInstanceIds(stream)) {
        stream.Read(a);
        stream.Read(b);
    }
    mInstanceA = oxDMInstanceId(a);
    mInstanceB = oxDMInstanceId(b);
    return loaded;
}

// The 8 bytes are the two ids that save appends, 4 each; change both together.
unsigned int MeasurementObject::getDiskUsed(const ox::oxBaseStream& stream) const
{
    return ox::oxMeasurementObject::getDiskUsed(stream) + (hasInstanceIds(stream) ? 8u : 0u);
}

} // namespace kyd
