/*
 * Answers questions about instances and components, and removes them from the database and the
 * scene together. Hierarchy questions go straight to mDatabase, while bounds, centres and pivots
 * come from tables indexed by instance id. Id 0 means "no instance", and the removal methods clear
 * an instance's table entries so that no pointer to a dropped spatial stays behind. Access to the
 * file cache here is made under mCacheMutex, which the load thread also takes.
 */
#include "kernel/model/oxDMManager.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/materials/KydMaterialVisitor.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/nodes/oxXRefNode.h"

#include <QtCore/QDataStream>

#include <iostream>

namespace kyd {

namespace {

// Id 0 is passed over in silence, as it stands for "no instance" and not for a lost one.
void reportMissing(const char* message, uint32_t id)
{
    if (id != 0)
        std::cout << message << id << std::endl;
}

} // namespace

// Climbs from spatial to the nearest ancestor, itself included, that carries an instance id.
// Unless exact is set, it climbs on until the database calls the instance reachable: a geometry of
// hidden instance 12 under reachable instance 7 gives 7. On false, out holds id 0.
bool oxDMManager::getInstanceId(const ox::oxSpatial* spatial, oxDMInstanceId& out, bool exact) const
{
    out = oxDMInstanceId();
    const ox::oxSpatial* current = spatial;
    oxDMInstanceId id;
    while (current) {
        id = getInstanceId(current);
        if (id.id != 0)
            break;
        current = current->getParent();
    }
    if (!current)
        return false;
    if (!exact) {
        while (!isReachableInstance(id)) {
            current = current->getParent();
            if (!current)
                return false;
            // This second climb goes parent by parent and gives up at the first one without an id,
            // whereas the first climb steps over such spatials.
            id = getInstanceId(current);
            if (id.id == 0)
                return false;
        }
    }
    out = id;
    return true;
}

// Geometries without an instance are left out, so out can be shorter than the input and positions
// need not match. Two geometries of one instance give its id twice.
void oxDMManager::getInstanceIds(const std::vector<ox::oxGeometry*>& geometries, std::vector<oxDMInstanceId>& out,
                                 bool exact) const
{
    out.clear();
    for (const ox::oxGeometry* geometry : geometries) {
        oxDMInstanceId id;
        if (getInstanceId(geometry, id, exact))
            out.push_back(id);
    }
}

bool oxDMManager::isReachableInstance(oxDMInstanceId id) const
{
    return mDatabase->isReachableInstance(id);
}

// Reads a signed 32-bit count followed by that many 32-bit ids. A payload too short for the count,
// or a count of zero or less, leaves out empty.
void oxDMManager::getInstanceFromMimeData(const QByteArray& payload, std::vector<oxDMInstanceId>& out)
{
    out.clear();
    QDataStream stream(payload);
    qint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok || count <= 0)
        return;
    // The count is the sender's word: the payload bounds what is reserved and read.
    const qint64 held = (payload.size() - 4) / 4;
    // The count itself takes 4 bytes and each id 4 more. A 12-byte payload holds two ids, so a
    // count of 1000 reads 2 and a count of 1 reads 1.
    const qint64 wanted = std::min<qint64>(count, held);
    out.reserve(size_t(wanted));
    for (qint64 i = 0; i < wanted; ++i) {
        quint32 id = 0;
        stream >> id;
        out.push_back(oxDMInstanceId(id));
    }
}

// Runs the visitor over the whole subtree of the instance, so geometries below it are reached too.
// An id without a spatial changes nothing.
void oxDMManager::setMaterialForInstance(oxDMInstanceId id, ox::oxMaterialState* material,
                                         ox::oxTextureState* texture)
{
    if (ox::oxSpatial* spatial = getInstanceSpatial(id)) {
        KydMaterialVisitor functor(material, texture);
        ox::oxSceneGraphVisitor(functor).apply(spatial);
    }
}

oxDMComponentId oxDMManager::getComponentId(oxDMInstanceId id) const
{
    return mDatabase->getComponentId(id);
}
oxDMInstanceId oxDMManager::getParentInstanceId(oxDMInstanceId id) const
{
    return mDatabase->getParentInstanceId(id);
}
const std::vector<oxDMInstanceId>& oxDMManager::getChildInstanceIds(oxDMInstanceId id) const
{
    return mDatabase->getChildInstanceIds(id);
}
void oxDMManager::getChildInstanceIds(oxDMInstanceId id, std::vector<oxDMInstanceId>& out, bool recursive) const
{
    mDatabase->getChildInstanceIds(id, out, recursive);
}
void oxDMManager::getInstanceGenealogy(oxDMInstanceId id, std::vector<oxDMInstanceId>& out) const
{
    mDatabase->getInstanceGenealogy(id, out);
}
void oxDMManager::getLeavesInstanceIds(oxDMInstanceId id, std::vector<oxDMInstanceId>& out) const
{
    mDatabase->getLeavesInstanceIds(id, out);
}
oxDMInstanceId oxDMManager::getComponentFirstInstanceId(oxDMComponentId id) const
{
    return mDatabase->getComponentFirstInstanceId(id);
}
const std::vector<oxDMInstanceId>& oxDMManager::getComponentInstanceIds(oxDMComponentId id, bool warn) const
{
    return mDatabase->getComponentInstanceIds(id, warn);
}
// Copies the list, so the caller's vector is not affected by later changes in the database. The
// overload above returns the database's own vector, which should not be held across a removal.
void oxDMManager::getComponentInstanceIds(oxDMComponentId id, std::vector<oxDMInstanceId>& out) const
{
    out = mDatabase->getComponentInstanceIds(id, true);
}
const std::vector<oxDMInstanceId>& oxDMManager::getRootInstanceIds() const
{
    return mDatabase->getRootInstanceIds();
}
void oxDMManager::getRootInstanceIds(std::vector<oxDMInstanceId>& out) const
{
    mDatabase->getRootInstanceIds(out);
}
void oxDMManager::getAllInstanceIds(std::vector<oxDMInstanceId>& out, bool withUnreachable, bool leavesOnly) const
{
    mDatabase->getAllInstanceIds(out, withUnreachable, leavesOnly);
}
bool oxDMManager::getComponentName(oxDMComponentId id, QString& name) const
{
    return mDatabase->getComponentName(id, name);
}
void oxDMManager::visitInstances(kydDMInstanceVisitor* visitor) const
{
    mDatabase->visitInstances(visitor);
}
void oxDMManager::visitComponents(kydDMComponentVisitor* visitor) const
{
    mDatabase->visitComponents(visitor);
}

void oxDMManager::setDefaultInstanceNamingPolicy(const oxDMDatabase::InstanceNamingPolicy& policy)
{
    mDatabase->setDefaultInstanceNamingPolicy(policy);
    // Sent after the policy is stored, so a slot that asks for names already gets the new ones.
    emit instanceNamingPolicyChanged();
}

uint32_t oxDMManager::getNbInstances() const
{
    return mDatabase->getNbInstances();
}

// Counts of 0 and 1 both read as empty; content starts with the second instance.
bool oxDMManager::isEmpty() const
{
    return getNbInstances() < 2;
}

uint32_t oxDMManager::getComponentInstanceCount(oxDMComponentId id) const
{
    const auto& table = mDatabase->getComponentDataMap();
    // Tested before the table is indexed. An id that is out of range or unused counts zero
    // instances.
    if (!isUsedSlot(table, id.id))
        return 0;
    return uint32_t(table[id.id].details->instanceIds.size());
}

uint32_t oxDMManager::getMaxComponentId() const
{
    const auto& table = mDatabase->getComponentDataMap();
    // The loop runs one above the slot it tests, so the unsigned counter cannot wrap and slot 0 is
    // never tested. With 6 slots and slot 5 unused, it tests 5, then 4, and returns 4. An empty
    // table gives 0.
    for (uint64_t id = table.size(); id > 1; --id)
        if (table[id - 1].used)
            return uint32_t(id - 1);
    return 0;
}

// Visible means that the slot is in use and is not marked unreachable; an unknown id is simply not
// visible.
bool oxDMManager::isComponentVisible(oxDMComponentId id) const
{
    const auto& table = mDatabase->getComponentDataMap();
    return isUsedSlot(table, id.id) && !table[id.id].unreachable;
}

// Merges the world bounds of the instances. If none of them has a usable spatial, out keeps the
// value it came with, so the caller must give it a meaningful one.
void oxDMManager::getBoundingVolume(const std::vector<oxDMInstanceId>& ids, ox::oxBoundingVolume& out) const
{
    bool first = true;
    for (const oxDMInstanceId id : ids) {
        if (id.id >= mInstanceSpatials.size()) {
            reportMissing("Could not find instance from id ", id.id);
            continue;
        }
        const ox::oxSpatial* spatial = mInstanceSpatials[id.id].spatial;
        if (!spatial)
            continue;
        // References that are not loaded are left out of the merged bound.
        if (const auto* reference = ox::oxStaticCast<const ox::oxXRefNode>(spatial); reference &&
                                                                                    !reference->isLoaded())
            continue;
        // The first bound overwrites out. Growing from the start would mix in whatever volume the
        // caller passed.
        if (first)
            out = spatial->getWorldBound();
        else
            out.growToContain(spatial->getWorldBound());
        first = false;
    }
}

// Averages the centres of the instances' bounds, which is not the centre of their common box:
// centres at x = 0, 0 and 9 give 3, not 4.5. An empty list gives the centre of the whole model, or
// zero without a root.
Wm4::Vector3<float> oxDMManager::getInstancesCenter(const std::vector<oxDMInstanceId>& ids) const
{
    if (ids.empty()) {
        const ox::oxNode* root = modelRoot();
        return root ? root->getWorldBound().getCenter() : Wm4::Vector3<float>::ZERO;
    }
    Wm4::Vector3<float> sum = Wm4::Vector3<float>::ZERO;
    size_t counted = 0;
    for (const oxDMInstanceId id : ids) {
        if (id.id >= mInstanceSpatials.size()) {
            reportMissing("Could not find instance from id ", id.id);
            continue;
        }
        if (const ox::oxSpatial* spatial = mInstanceSpatials[id.id].spatial) {
            sum += spatial->getWorldBound().getCenter();
            ++counted;
        }
    }
    // When no id leads to a spatial the sum is still zero and is returned as it is, which avoids a
    // division by zero.
    return counted == 0 ? sum : sum / float(counted);
}

// Puts each entry on a new indented line. Strings are quoted, so the text "12" can be told from
// the number 12.
std::string oxDMManager::PrintMetadata(const ox::oxVariantMapImpl& map)
{
    std::string text;
    for (const auto& [key, value] : map) {
        text += "\n    " + key + ":";
        if (value.getType() == ox::oxVariant::STRING)
            text += "\"" + value.toString() + "\"";
        else
            text += value.toString();
    }
    return text;
}

std::string oxDMManager::PrintMetadata(const ox::oxSpatial* spatial)
{
    const auto* semantic = spatial ? ox::oxStaticCast<const ox::oxSemanticMetaData>(
                                         spatial->findMetadata(ox::oxSemanticMetaData::MetadataTypeId))
                                   : nullptr;
    // No semantic metadata gives an empty string without the heading, so the result can be
    // appended to other text unconditionally.
    if (!semantic)
        return std::string();
    return "\noxSemanticMetaData" + PrintMetadata(semantic->get());
}

// Stores a pivot for an instance. The table is not grown here: an id beyond its end is reported
// and ignored. No signal is sent; _emitPivotLocationChanged does that.
void oxDMManager::setPivotLocation(oxDMInstanceId id, const Wm4::Vector3<float>& location)
{
    if (id.id == 0 || id.id >= mPivotLocations.size()) {
        reportMissing("Could not find pivot from id ", id.id);
        return;
    }
    // An existing pivot is overwritten in place, so a pointer obtained from getPivotLocation stays
    // valid and sees the new value.
    if (mPivotLocations[id.id])
        *mPivotLocations[id.id] = location;
    else
        mPivotLocations[id.id] = std::make_unique<Wm4::Vector3<float>>(location);
}

// Drops the stored pivot; getPivotLocation then returns null for this id, and pointers it gave out
// earlier are dead.
void oxDMManager::resetPivotLocation(const oxDMInstanceId& id)
{
    if (id.id == 0 || id.id >= mPivotLocations.size()) {
        reportMissing("Could not find pivot from id ", id.id);
        return;
    }
    mPivotLocations[id.id].reset();
}

// Null means either a bad id or an instance without a pivot of its own. The manager owns the
// object, so the pointer must not be kept across a reset or a removal of the instance.
const Wm4::Vector3<float>* oxDMManager::getPivotLocation(const oxDMInstanceId& id) const
{
    if (id.id == 0 || id.id >= mPivotLocations.size()) {
        reportMissing("Could not find pivot from id ", id.id);
        return nullptr;
    }
    return mPivotLocations[id.id].get();
}

// Separate from the setters, so several pivots can be changed and announced once.
void oxDMManager::_emitPivotLocationChanged()
{
    emit pivotLocationChanged();
}

// Clears the table entries and leaves the scene graph untouched; callers detach the spatial
// themselves. The two tables are tested one by one, so neither size is assumed from the other.
void oxDMManager::forgetInstanceSpatial(oxDMInstanceId id)
{
    if (id.id < mInstanceSpatials.size())
        mInstanceSpatials[id.id].spatial = nullptr;
    if (id.id < mPivotLocations.size())
        mPivotLocations[id.id].reset();
}

// Removes an instance and its descendants. Just the top spatial is detached, since the others hang
// below it: removing 4 with children 5 and 6 takes 4 out of its parent, and 5 and 6 go with it.
void oxDMManager::removeInstance(oxDMInstanceId id)
{
    std::vector<oxDMInstanceId> removed;
    mDatabase->removeInstance(id, removed);
    ox::oxSpatial* top = nullptr;
    if (id.id != 0 && id.id < mInstanceSpatials.size()) {
        // Read before the entry is cleared, as it is needed again for the detaching at the end.
        top = mInstanceSpatials[id.id].spatial;
        forgetInstanceSpatial(id);
    }
    for (const oxDMInstanceId child : removed)
        if (!(child == id))
            forgetInstanceSpatial(child);
    // Detaching comes last: it may destroy the subtree, and by now the table entries of the
    // removed instances no longer point into it.
    if (top)
        if (auto* parent = ox::oxStaticCast<ox::oxNode>(top->editParent()))
            parent->removeChild(top);
}

void oxDMManager::removeInstances(const std::vector<oxDMInstanceId>& ids)
{
    // An id whose ancestor came earlier in the list has a cleared entry by now, so nothing is
    // detached a second time.
    for (const oxDMInstanceId id : ids)
        removeInstance(id);
}

bool oxDMManager::removeComponent(oxDMComponentId id, std::vector<oxDMComponentId>& removedComponents,
                                  std::vector<oxDMInstanceId>& removedInstances)
{
    // A refusal by the database ends the call before the cache or the scene is touched.
    if (!mDatabase->removeComponent(id, removedInstances, removedComponents))
        return false;
    {
        std::lock_guard<std::mutex> lock(mCacheMutex);
        if (mCache)
            mCache->removeComponentItem(id);
    }
    // Keeps the detached spatials alive until the function returns. Emptying the slot of a parent
    // could otherwise destroy a child whose raw pointer is still to be read from the table later
    // in the loop.
    std::vector<ox::oxPointer<ox::oxSpatial>> held;
    for (const oxDMInstanceId instance : removedInstances) {
        if (instance.id == 0 || instance.id >= mInstanceSpatials.size())
            continue;
        if (ox::oxSpatial* spatial = mInstanceSpatials[instance.id].spatial) {
            held.emplace_back(spatial);
            // The slot is emptied and not removed, so siblings keep their index. Code that walks
            // the children has to expect null.
            if (auto* parent = ox::oxStaticCast<ox::oxNode>(spatial->editParent()))
                if (const int index = parent->getChildIndex(spatial); index >= 0)
                    parent->setChild(index, nullptr);
        }
        forgetInstanceSpatial(instance);
    }
    return true;
}

// Marks the instance unreachable in the database and leaves its spatial in place. getInstanceId
// then climbs past it to a reachable ancestor unless an exact match is asked for.
void oxDMManager::hideInstanceToDatabase(oxDMInstanceId id)
{
    mDatabase->setReachableInstance(id, false);
}

void oxDMManager::hideInstancesToDatabase(const std::vector<oxDMInstanceId>& ids)
{
    for (const oxDMInstanceId id : ids)
        hideInstanceToDatabase(id);
}

bool oxDMManager::isCacheFilled() const
{
    std::lock_guard<std::mutex> lock(mCacheMutex);
    // A cache exactly at its limit does not count as filled, and neither does a missing cache.
    return mCache && mCache->getTotalSize() > mCache->getMaxSize();
}

// Adds the names of cached files whose component has at least one instance without a parent. Names
// are appended; out is not cleared first.
void oxDMManager::getComponentsTopCacheFiles(std::vector<QString>& out) const
{
    std::lock_guard<std::mutex> lock(mCacheMutex);
    if (!mCache)
        return;
    for (const auto& [key, file] : mCache->items()) {
        // Files tied to no component are skipped. Repeats are checked against the last name added
        // alone, which drops them when entries of one name follow each other.
        if (file.componentId.id == 0 || (!out.empty() && out.back() == key.name))
            continue;
        for (const oxDMInstanceId instance : mDatabase->getComponentInstanceIds(file.componentId, true))
            if (mDatabase->getParentInstanceId(instance).id == 0) {
                out.push_back(key.name);
                // One top-level instance is enough; going on would add the same name again for the
                // next one.
                break;
            }
    }
}

void oxDMManager::clearCacheOfComponent(oxDMComponentId id)
{
    std::lock_guard<std::mutex> lock(mCacheMutex);
    if (mCache)
        mCache->removeComponentItem(id);
}

void oxDMManager::setMaxCacheSize(uint32_t megabytes)
{
    // The load thread trims the cache under the same lock.
    std::lock_guard<std::mutex> lock(mCacheMutex);
    if (!mCache)
        return;
    // Widened before the multiplication: 4096 megabytes are 4294967296 bytes, which no longer fit
    // in 32 bits and would wrap to 0.
    mCache->setMaxSize(uint64_t(megabytes) * 1048576);
    // Trimming follows the new limit, so lowering the size takes effect at once and not at the
    // next load.
    mCache->trimToMaxSize();
}

void oxDMManager::setCacheDirName(const QString& folder)
{
    std::lock_guard<std::mutex> lock(mCacheMutex);
    // A folder that cannot be used is only logged, so the caller gets no sign of it. Without a
    // cache the folder is ignored.
    if (mCache && !mCache->setFolder(folder))
        std::cout << "Could not use the cache folder " << folder.toUtf8().constData() << std::endl;
}

} // namespace kyd
