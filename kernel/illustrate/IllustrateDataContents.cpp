/*
 * Edits the collections a view holds: tags, measurements, cut planes and the transformation
 * history. An edit changes the container first, then counts the event in the application's
 * activity report, then emits its signal, so a slot sees the finished list. Cut plane edits are
 * counted but emit nothing, and the setters that replace a whole list count nothing. The methods
 * for one tagged instance go through those for a list, and untagging the last instance ends in
 * removeTag.
 */
#include "kernel/illustrate/IllustrateData.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/tools/MeasurementObject.h"

#include "system/oxLog.h"

#include <algorithm>
#include <string>

namespace kyd {

namespace {

constexpr const char* kTagCounter = "authoring/tag";
constexpr const char* kMeasureCounter = "authoring/measure";
constexpr const char* kCutPlaneCounter = "authoring/cutplane";

} // namespace

// Adding and then deleting one tag sends +1 and -1 to "authoring/tag/count", and 1 each to
// "/created" and "/deleted". Without an application, or with a null prefix, nothing is counted.
void IllustrateData::countEvent(const char* prefix, bool created)
{
    if (!mApplication || !prefix)
        return;
    ActivityReport& report = mApplication->editActivityReport();
    const std::string base(prefix);
    report.updateCount(base + "/count", created ? 1 : -1, true);
    report.updateCount(base + (created ? "/created" : "/deleted"), 1, true);
}

// Null tells countEvent to count nothing; mode 3 ends there too. Adding and removing a record both
// look the counter up here, so they reach the same one.
const char* IllustrateData::TransformationCounter(int mode)
{
    switch (mode) {
    case 0:
        return "authoring/transformation/translation";
    case 1:
        return "authoring/transformation/rotation";
    case 2:
        return "authoring/transformation/scale";
    case 4:
        return "authoring/transformation/align";
    default:
        return nullptr;
    }
}

// Tags.

IllustrateData::TagMap::iterator IllustrateData::addTag(const QString& name)
{
    // try_emplace leaves an existing entry as it is: adding a known tag again keeps its instances
    // and is neither counted nor announced.
    const auto [entry, inserted] = mTags.try_emplace(name);
    if (inserted) {
        countEvent(kTagCounter, true);
        emit tagAdded(name);
    }
    return entry;
}

void IllustrateData::tagInstances(const QString& name, const std::vector<oxDMInstanceId>& ids)
{
    auto entry = addTag(name);
    // The set drops ids it already holds. An empty list still creates the tag, and the content
    // signal goes out even when nothing was inserted.
    entry->second.insert(ids.begin(), ids.end());
    emit tagContentChanged(name);
}

void IllustrateData::tagInstance(const QString& name, const oxDMInstanceId& id)
{
    tagInstances(name, {id});
}

void IllustrateData::untagInstances(const QString& name, const std::vector<oxDMInstanceId>& ids)
{
    auto entry = mTags.find(name);
    if (entry == mTags.end())
        return;
    // The caller's name may be the key of the entry removed below.
    const QString tag = name;
    for (const oxDMInstanceId& id : ids) {
        if (entry->second.erase(id) == 0)
            continue;
        // Tested only after an id was really erased, so a tag still empty from addTag survives an
        // untag. With {4, 7} tagged, untagging {7, 4, 9} removes the tag at 4 and never looks at
        // 9.
        if (entry->second.empty()) {
            removeTag(tag);
            // removeTag has erased the entry, so the iterator must not be used for another id.
            break;
        }
    }
    // Also sent after tagRemoved, so a listener can hear of a content change for a tag that is
    // gone from the map.
    emit tagContentChanged(tag);
}

void IllustrateData::untagInstance(const QString& name, const oxDMInstanceId& id)
{
    untagInstances(name, {id});
}

void IllustrateData::removeTag(const QString& name)
{
    auto entry = mTags.find(name);
    if (entry == mTags.end())
        return;
    // The key dies with the entry, and the signal still needs the name.
    const QString removed = entry->first;
    mTags.erase(entry);
    countEvent(kTagCounter, false);
    emit tagRemoved(removed);
}

std::vector<QString> IllustrateData::getTagsFromInstanceId(const oxDMInstanceId& id) const
{
    std::vector<QString> names;
    for (const auto& [name, ids] : mTags)
        if (ids.count(id) != 0)
            names.push_back(name);
    return names;
}

// Measurements.

void IllustrateData::connectMeasurement(MeasurementObject* measurement)
{
    if (measurement)
        connect(measurement, &MeasurementObject::distanceComputed, this, &IllustrateData::measurementUpdated);
}

// Qt adds a connection for each connect call and this call drops them all, so the measurement
// stops forwarding however often it was connected.
void IllustrateData::disconnectMeasurement(MeasurementObject* measurement)
{
    if (measurement)
        disconnect(measurement, &MeasurementObject::distanceComputed, this, &IllustrateData::measurementUpdated);
}

void IllustrateData::addMeasurementObject(MeasurementObject* measurement)
{
    // A null entry would be dereferenced by every lookup and by the stream.
    if (!measurement) {
        ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
            << "IllustrateData: a null measurement is not added";
        return;
    }
    mMeasurements.emplace_back(measurement);
    connectMeasurement(measurement);
    countEvent(kMeasureCounter, true);
    emit measurementAdded();
}

void IllustrateData::removeMeasurementObject(const MeasurementId& id)
{
    const auto found = std::find_if(mMeasurements.begin(), mMeasurements.end(),
                                    [id](const auto& measurement) { return measurement && measurement->getId() == id; });
    if (found == mMeasurements.end())
        return;
    // Held until the signal is out: the list's reference may be the last.
    const ox::oxPointer<MeasurementObject> removed = *found;
    // The measurement may live on in another view that shares it; its later results must not be
    // forwarded by this one.
    disconnectMeasurement(removed.get());
    mMeasurements.erase(found);
    countEvent(kMeasureCounter, false);
    emit measurementChanged();
}

// The first match wins. Null entries are skipped, since a list given to setMeasurements is not
// checked for them.
const MeasurementObject* IllustrateData::getMeasurementObject(const MeasurementId& id) const
{
    for (const auto& measurement : mMeasurements)
        if (measurement && measurement->getId() == id)
            return measurement.get();
    return nullptr;
}

MeasurementObject* IllustrateData::editMeasurementObject(const MeasurementId& id)
{
    // The list holds pointers to non-const objects, so the cast only takes back the const added by
    // the shared lookup.
    return const_cast<MeasurementObject*>(getMeasurementObject(id));
}

void IllustrateData::setMeasurements(const Measurements& measurements)
{
    if (&measurements == &mMeasurements)
        return;
    // Done before the list is replaced: a dropped measurement could not be reached afterwards, and
    // one present in both lists would forward each result twice.
    for (const auto& measurement : mMeasurements)
        disconnectMeasurement(measurement.get());
    mMeasurements = measurements;
    for (const auto& measurement : mMeasurements)
        connectMeasurement(measurement.get());
}

// The replacement with a signal. copyViewState calls setMeasurements instead, which keeps copying
// silent.
void IllustrateData::setMeasurementObjects(const Measurements& measurements)
{
    setMeasurements(measurements);
    emit measurementChanged();
}

// Cut planes.

void IllustrateData::addCutPlaneObject(CutPlaneObject* object)
{
    if (!object)
        return;
    mCutPlanes.emplace_back(object);
    countEvent(kCutPlaneCounter, true);
}

void IllustrateData::removeCutPlaneObject(const CutPlaneId& id)
{
    const auto found = std::find_if(mCutPlanes.begin(), mCutPlanes.end(),
                                    [id](const auto& object) { return object && object->getId() == id; });
    if (found == mCutPlanes.end())
        return;
    // This may release the last reference, so a raw pointer from editCutPlaneObject must not be
    // used afterwards unless its user holds a reference.
    mCutPlanes.erase(found);
    countEvent(kCutPlaneCounter, false);
}

void IllustrateData::setCutPlaneObjects(const CutPlanes& objects)
{
    mCutPlanes = objects;
}

CutPlaneObject* IllustrateData::editCutPlaneObject(const CutPlaneId& id)
{
    for (const auto& object : mCutPlanes)
        if (object && object->getId() == id)
            return object.get();
    return nullptr;
}

// Transformations.

int IllustrateData::addTransformation(const std::vector<oxDMInstanceId>& ids,
                                      const ox::oxGenericTransformation<float>& t, int mode)
{
    // The active index does not move: with three records and index 2 active, the new record gets
    // index 3 but takes effect only once setActiveTransformIndex(3) is called.
    mTransformations.push_back(Transformation{ids, t, mode});
    countEvent(TransformationCounter(mode), true);
    emit transformationAdded();
    return int(mTransformations.size()) - 1;
}

bool IllustrateData::removeTransformation(unsigned index)
{
    if (index >= mTransformations.size())
        return false;
    auto record = std::next(mTransformations.begin(), long(index));
    // Read before the erase, which destroys the record.
    const int mode = record->mode;
    mTransformations.erase(record);
    countEvent(TransformationCounter(mode), false);
    emit transformationChanged();
    return true;
}

// The index is not checked against the history: -1 puts no record in effect, and one past the last
// record puts them all in effect.
void IllustrateData::setActiveTransformIndex(int index)
{
    if (index == mActiveTransformation)
        return;
    mActiveTransformation = index;
    emit activeTransformIndexChanged();
}

void IllustrateData::setTransformations(const std::list<Transformation>& transformations)
{
    if (&transformations != &mTransformations)
        mTransformations = transformations;
    // An empty history gives -1. The index is reset and the signal sent even when the view is
    // handed its own list.
    mActiveTransformation = int(mTransformations.size()) - 1;
    emit transformationChanged();
}

void IllustrateData::editLastTransformationTranslate(const Wm4::Vector3<float>& delta)
{
    if (mTransformations.empty())
        return;
    ox::oxGenericTransformation<float>& last = mTransformations.back().transformation;
    // The delta adds to the translation already there, in the last record whatever its mode and
    // whatever index is active.
    last.SetTranslate(last.GetTranslate() + delta);
    emit transformationChanged();
}

bool IllustrateData::isTransformed(const oxDMInstanceId& id) const
{
    int index = 0;
    for (const Transformation& record : mTransformations) {
        // Compares the position before the increment: with index 1 active, records 0 and 1 are
        // searched and record 2 stops the loop; with -1 the first record stops it.
        if (index++ > mActiveTransformation)
            break;
        if (std::find(record.instances.begin(), record.instances.end(), id) != record.instances.end())
            return true;
    }
    return false;
}

void IllustrateData::getTransformedInstances(std::vector<oxDMInstanceId>& out) const
{
    out.clear();
    int index = 0;
    for (const Transformation& record : mTransformations) {
        if (index++ > mActiveTransformation)
            break;
        out.insert(out.end(), record.instances.begin(), record.instances.end());
    }
    // unique drops only equal neighbours, hence the sort: records {5, 2} and {2, 9} become 2, 2,
    // 5, 9 and then 2, 5, 9.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

} // namespace kyd
