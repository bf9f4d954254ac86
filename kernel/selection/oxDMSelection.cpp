/*
 * Holds the current selection as a list of instance ids and mirrors it in the application's
 * per-instance state words. New ids are sorted, then either applied at once or handed to the
 * solver; onFrameUpdate then polls the solver, merges its result with the old selection and
 * applies it through replaceSelection. The timer, the frame updater and mConverting are set
 * together when a run starts, and are cleared when onFrameUpdate finishes it or cancelTreatment
 * drops it. setApplication has to come first: the solver, reducer and timer are created there, and
 * the other methods test mApplication before using them.
 */
#include "kernel/selection/oxDMSelection.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/search/SelectionSolver.h"
#include "kernel/selection/ComputeBoxingVisitor.h"
#include "kernel/selection/SelectionReducer.h"

#include "scenegraph/geometry/oxSelectionCube.h"
#include "scenegraph/nodes/oxNode.h"

#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>

namespace kyd {

namespace {

// Instance states changed: the scene-graph analyser reads the words again.
constexpr uint32_t kInstanceStatesDirty = 0x1000000;
// A run that ends within this delay never shows the busy status.
constexpr int kBusyDelayMs = 550;
constexpr int kErrorToastMs = 2500;

const AppStatus& idleStatus()
{
    static const AppStatus idle;
    return idle;
}

// Type 3 with no text is how the selection says it is busy.
const AppStatus& busyStatus()
{
    static const AppStatus busy(AppStatusType(3), std::string());
    return busy;
}

ox::oxNode* modelRootOf(const oxDMIApplication* application)
{
    const oxDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
    return renderer ? renderer->getModelRoot() : nullptr;
}

} // namespace

oxDMSelection::oxDMSelection() = default;

oxDMSelection::~oxDMSelection()
{
    // The application may be part-destroyed (the selection is one of its
    // members): only its updater list, which outlives the selection, is
    // touched, never its status or its listeners.
    if (mSolver)
        mSolver->cancelSolver();
    // mConverting is true while this object is registered as a frame updater; staying in the list
    // would leave it a dangling pointer.
    if (mApplication && mConverting)
        mApplication->removeFrameUpdater(this);
    mTimer.reset();
    mSolver.reset();
    mReducer.reset();
}

// The first non-null application is kept for good; later calls return without effect.
void oxDMSelection::setApplication(oxDMIApplication* application)
{
    if (mApplication || !application)
        return;
    mApplication = application;

    // Without a selection root mCube stays null, which is why hideCube and onBoxComputed test it.
    if (ox::oxNode* root = application->getDMRenderer() ? application->getDMRenderer()->getSelectionRoot() : nullptr) {
        mCube = new ox::oxSelectionCube;
        mCube->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
        mCube->UpdateMS(true, false, 0);
        mCube->UpdateGS(true);
        root->attachChild(mCube);
    }

    mSolver = std::make_unique<SelectionSolver>(application);
    mSolver->start();
    // Queued, so onBoxComputed runs from this object's event loop and not inside the solver's
    // emit.
    connect(mSolver.get(), &SelectionSolver::boxComputed, this, &oxDMSelection::onBoxComputed, Qt::QueuedConnection);
    mReducer = std::make_unique<SelectionReducer>(application);
    mTimer = std::make_unique<QTimer>();
    mTimer->setInterval(kBusyDelayMs);
    mTimer->setSingleShot(true);
    connect(mTimer.get(), &QTimer::timeout, this, &oxDMSelection::onTimeout);
}

bool oxDMSelection::setSelectionInstances(const std::vector<oxDMInstanceId>& ids, Qt::KeyboardModifiers modifiers,
                                          bool singlePick, bool convert)
{
    if (ids.empty()) {
        clearSelection();
        return true;
    }
    // ids may be the pending list itself (setGeometries).
    if (&ids != &mPendingIds)
        mPendingIds = ids;
    // Stored as members because a converted selection is merged only later, in onFrameUpdate, when
    // these arguments are gone.
    mModifiers = modifiers;
    mSinglePick = singlePick;
    doApply(mPendingIds);
    startConversion(mPendingIds, convert);
    return true;
}

void oxDMSelection::setGeometries(const std::vector<ox::oxGeometry*>& geometries, Qt::KeyboardModifiers modifiers,
                                  bool singlePick, bool convert)
{
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    if (!manager)
        return;
    // Writes straight into the pending list, which setSelectionInstances recognises by its address
    // and does not copy again. If no id is found, that call clears the selection.
    manager->getInstanceIds(geometries, mPendingIds, false);
    setSelectionInstances(mPendingIds, modifiers, singlePick, convert);
}

// Brings a list into the form the rest of the class relies on, ascending and without duplicates:
// {7, 3, 7} becomes {3, 7}. Sorting comes first because std::unique drops only neighbouring
// equals.
void oxDMSelection::doApply(std::vector<oxDMInstanceId>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// With convert the ids only seed a solver run, and mInstances stays as it is until onFrameUpdate
// takes the result. Without it the ids are applied here, and an unchanged list emits nothing.
void oxDMSelection::startConversion(const std::vector<oxDMInstanceId>& ids, bool convert)
{
    if (!mApplication)
        return;
    if (convert) {
        mTimer->start();
        mSolver->cancelSolver();
        mApplication->installFrameUpdater(this);
        mConverting = true;
        hideCube();
        mSolver->startSolver(ids, mModifiers);
        return;
    }
    if (ids == mInstances)
        return;
    replaceSelection(ids);
    emit changed();
}

void oxDMSelection::replaceSelection(const std::vector<oxDMInstanceId>& ids)
{
    // Must run before the swap: it finds the bits to clear by going through the old mInstances.
    clearSelectedState();
    ox::oxNode* root = modelRootOf(mApplication);
    std::vector<oxDMInstanceId> reduced;
    mReducer->reduceSelection(root, ids, reduced);
    mInstances.swap(reduced);
    updateSelectedState();
    if (root)
        root->setDirty(kInstanceStatesDirty, true, false);
}

// Shows the busy status only over the idle one, so a status set by something else is not
// overwritten.
void oxDMSelection::onTimeout()
{
    if (!mApplication || mApplication->getApplicationStatus() != idleStatus())
        return;
    mTimer->stop();
    mApplication->setApplicationStatus(busyStatus());
}

void oxDMSelection::onFrameUpdate()
{
    if (!mApplication)
        return;
    // Until the solver reports the end of the run, the updater stays installed and the next call
    // asks again.
    if (!mSolver->checkSolving()) {
        if (kydGUIInterface* gui = mApplication->getGUI())
            gui->setProgress(-1.0f);
        return;
    }
    // Stopped before the status is restored; a timeout arriving later would show busy with no run
    // left to reset it.
    mTimer->stop();
    if (mApplication->getApplicationStatus() == busyStatus())
        mApplication->setApplicationStatus(idleStatus());

    std::vector<oxDMInstanceId> result = mSolver->getInstances();
    // A run that failed half-way leaves its ids unsorted.
    doApply(result);
    // Boxing and minimum-volume results replace the selection outright. Other modes combine them
    // with the old one according to modifier and pick kind.
    if (mPickingMode != PickingBoxing && mPickingMode != PickingMinVolume)
        computeNewSelection(result, mModifiers, mSinglePick);
    if (result != mInstances) {
        // Applied before the signals, so that listeners reading the selection already find the new
        // one.
        replaceSelection(result);
        if (mSolver->getMaterial() != mSelectedMaterial) {
            mSelectedMaterial = mSolver->getMaterial();
            emit materialChanged();
        }
        // Written so that a NaN on either side counts as a change.
        if (mPickingMode == PickingMinVolume && !(mSolver->getMinVolume() == mMinVolume)) {
            mMinVolume = mSolver->getMinVolume();
            emit minVolumeChanged();
        }
        emit changed();
    }
    if (!mSolver->getLastError().isEmpty())
        if (kydGUIInterface* gui = mApplication->getGUI())
            gui->showToastMessage(mSolver->getLastError(), QString(), nullptr, nullptr, kErrorToastMs, 0, false);
    mConverting = false;
    mApplication->removeFrameUpdater(this);
}

// Merges the solver's ids with the current selection; both lists must be ascending and free of
// duplicates. With Control, old {3, 5} and a single pick of {5, 8} in an unchanged mode give {3,
// 8}: the common 5 is toggled off. With no modifier, picking 5 again when it is the whole
// selection leaves nothing, while picking it out of {3, 5} leaves {5}.
void oxDMSelection::computeNewSelection(std::vector<oxDMInstanceId>& ids, Qt::KeyboardModifiers modifiers,
                                        bool singlePick)
{
    std::vector<oxDMInstanceId> old = mInstances;

    size_t o = 0, n = 0;
    while (n < ids.size() && o < old.size()) {
        if (old[o] < ids[n])
            ++o;
        else
            ++n;
    }
    const bool exhausted = n == ids.size();
    const bool keepCommon = (modifiers == Qt::NoModifier && exhausted && old.size() > ids.size()) || !singlePick ||
                            mPreviousPickingMode != mPickingMode;

    std::vector<oxDMInstanceId> keptOld, keptIds;
    keptOld.reserve(old.size());
    keptIds.reserve(ids.size());
    o = n = 0;
    // Walks both lists in step, splitting them into ids only in old, ids only in the new list, and
    // common ids, which survive only under keepCommon.
    while (o < old.size() || n < ids.size()) {
        if (n == ids.size() || (o < old.size() && old[o] < ids[n])) {
            keptOld.push_back(old[o++]);
        } else if (o == old.size() || ids[n] < old[o]) {
            keptIds.push_back(ids[n++]);
        } else {
            if (keepCommon)
                keptIds.push_back(ids[n]);
            ++o;
            ++n;
        }
    }
    ids.swap(keptIds);
    // The two kept lists share no id, so sorting alone restores the invariant. Without Control the
    // ids found only in the old selection are dropped.
    if (modifiers == Qt::ControlModifier) {
        ids.insert(ids.end(), keptOld.begin(), keptOld.end());
        std::sort(ids.begin(), ids.end());
    }
    mPreviousPickingMode = mPickingMode;
}

void oxDMSelection::clearSelection()
{
    // Comes first, so that no pending run can later refill the lists emptied below.
    cancelTreatment();
    hideCube();
    if (mMinVolume != 0.0f) {
        mMinVolume = 0.0f;
        emit minVolumeChanged();
    }
    mPendingIds.clear();
    mInstances.clear();
    mModifiers = Qt::NoModifier;
    mSinglePick = true;
    if (mApplication) {
        // Clears the flag for all instances at once, so it does not depend on mInstances, which is
        // already empty here.
        mApplication->clearAllInstanceState(oxDMIApplication::Selected);
        if (ox::oxNode* root = modelRootOf(mApplication))
            root->setDirty(kInstanceStatesDirty, false, false);
    }
    emit changed();
}

void oxDMSelection::cancelTreatment()
{
    if (mSolver)
        mSolver->cancelSolver();
    if (!mApplication || !mConverting)
        return;
    // Once the busy status is shown the timer has stopped; the conversion
    // is abandoned all the same, or a later frame would apply the cancelled
    // run's partial result over whatever replaced it.
    const bool timerRunning = mTimer->isActive();
    // timerRunning had to be read before this, since a stopped timer is no longer active.
    mTimer->stop();
    mConverting = false;
    mApplication->removeFrameUpdater(this);
    if (timerRunning || mApplication->getApplicationStatus() == busyStatus())
        mApplication->setApplicationStatus(idleStatus());
}

void oxDMSelection::setPickingSelectionMode(PickingSelectionMode mode)
{
    mPickingMode = mode;
    // Boxing keeps the cube and the solver's box; every other mode discards both.
    if (mode == PickingBoxing)
        return;
    hideCube();
    if (mSolver) {
        mSolver->cancelSolver();
        mSolver->resetBoxingBoundingVolume();
    }
}

// Prepares a solver run without starting it. The caller must have checked mApplication and must
// start the computation right after, because onFrameUpdate is now installed to wait for it.
void oxDMSelection::beginRecomputation()
{
    mTimer->start();
    mSolver->cancelSolver();
    mApplication->installFrameUpdater(this);
    mConverting = true;
}

void oxDMSelection::setPickingSelectionBoxingOverlapped(bool overlapped)
{
    if (overlapped == mBoxingOverlapped)
        return;
    mBoxingOverlapped = overlapped;
    if (mPickingMode != PickingBoxing || !mApplication)
        return;
    beginRecomputation();
    mSolver->computeBoxing();
}

void oxDMSelection::setPickingSelectionMinVolume(float volume, bool recompute)
{
    if (volume == mMinVolume)
        return;
    // Stored before the run, so onFrameUpdate signals the volume again only if the solver reports
    // a different one.
    mMinVolume = volume;
    if (recompute && mPickingMode == PickingMinVolume && mApplication) {
        beginRecomputation();
        mSolver->setMinVolume(volume);
        mSolver->computeMinVolume();
    }
    emit minVolumeChanged();
}

void oxDMSelection::setSelectedMaterialId(MaterialId id)
{
    if (id == mSelectedMaterial)
        return;
    mSelectedMaterial = id;
    emit materialChanged();
}

void oxDMSelection::onBoxComputed(float cx, float cy, float cz, float ex, float ey, float ez, float radius)
{
    if (!mCube)
        return;
    // A negative radius marks an empty box, so there is nothing to draw.
    if (radius < 0.0f) {
        hideCube();
        return;
    }
    mCube->setCullingMode(ox::oxSpatial::CULLING_BY_BOUND);
    mCube->editLocalTransform(false).SetTranslate(Wm4::Vector3<float>(cx, cy, cz));
    mCube->editLocalTransform(true).SetScale(Wm4::Vector3<float>(ex, ey, ez));
}

void oxDMSelection::hideCube()
{
    if (mCube)
        mCube->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
}

// Each instance has four bits, sixteen instances to a 64-bit word: id 37 lies in word 2, shifted
// by 20. The OR leaves the other flags in place.
void oxDMSelection::updateSelectedState()
{
    if (!mApplication || mInstances.empty())
        return;
    std::vector<uint64_t>& words = mApplication->editInstanceState();
    // Takes the last id as the highest, which requires mInstances to be ascending. For 37 the
    // table needs at least three words, and new ones start at zero.
    const uint32_t highest = mInstances.back().id;
    if (words.size() <= highest / 16)
        words.resize(highest / 16 + 1, 0);
    for (const oxDMInstanceId id : mInstances)
        words[id.id / 16] |= uint64_t(oxDMIApplication::Selected) << ((id.id % 16) * 4);
}

void oxDMSelection::clearSelectedState()
{
    if (!mApplication)
        return;
    std::vector<uint64_t>& words = mApplication->editInstanceState();
    // Ids beyond the table have no bit to clear and are skipped, so the table never grows here.
    // The inverted mask touches only the Selected flag of each id.
    for (const oxDMInstanceId id : mInstances)
        if (id.id / 16 < words.size())
            words[id.id / 16] &= ~(uint64_t(oxDMIApplication::Selected) << ((id.id % 16) * 4));
}

} // namespace kyd
