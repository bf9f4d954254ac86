/*
 * Keeps the ordered list of views, tracks which one is active, and turns the reference frame
 * towards the one the active view asks for. Lookups go by id through findView, and removing a view
 * or clearing the list deletes the objects. Switching views disconnects and saves the old view
 * before the new one is connected and applied, so orientation and frame signals reach the manager
 * from the active view alone. A frame change stores a start and an end rotation, and timer ticks
 * then carry the turn forward with navigation off until the last step.
 */
#include "viewer/shell/PluginManager.h"

#include "viewer/illustrate/IllustrateToolType.h"
#include "viewer/illustrate/ToolBarWidget.h"
#include "viewer/shell/IllustrateWorkFlow.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/nodes/oxNode.h"

#include "platform/wm4/Wm4Math.h"

#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kyd {

namespace {

auto findView(const std::vector<IllustrateData*>& views, const IllustrateId& id)
{
    // Null entries are skipped rather than dereferenced. If two views shared an id, the first in
    // list order would win.
    return std::find_if(views.begin(), views.end(),
                        [&id](const IllustrateData* view) { return view && view->getIllustrateId() == id; });
}

Wm4::Matrix3<float> currentFrame(const oxDMManager* manager)
{
    Wm4::Vector3<float> axes[3];
    // Without a manager the axes are set to zero, as the vectors would otherwise hold
    // uninitialised values.
    if (manager)
        manager->getCurrentFrame(axes[0], axes[1], axes[2]);
    else
        axes[0] = axes[1] = axes[2] = Wm4::Vector3<float>::ZERO;
    // The last argument makes the axes the columns of the matrix. onUpdateReferenceAxeTimeOut
    // hands the frame back by GetColumn, so both places must keep the same layout.
    return Wm4::Matrix3<float>(axes[0], axes[1], axes[2], true);
}

// Exact comparison with no tolerance: onReferenceFrameChanged skips its animation only when all
// nine values match.
bool sameFloats(const Wm4::Matrix3<float>& a, const Wm4::Matrix3<float>& b)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (a[row][column] != b[row][column])
                return false;
    return true;
}

// Weights the two ends by sin((1-t)*theta) and sin(t*theta), both over sin(theta), where theta is
// the angle between them. With theta at 90 degrees and t = 0.5, each weight is about 0.707. Both
// inputs must be unit quaternions, since their dot product is read as a cosine.
Wm4::Quaternion<float> slerp(float t, const Wm4::Quaternion<float>& q0, Wm4::Quaternion<float> q1)
{
    float dot = q0.Dot(q1);
    // q1 and -q1 are the same rotation, so the sign is chosen for the shorter way round: a dot of
    // -0.8 becomes 0.8, and the angle drops from about 143 to about 37 degrees.
    if (dot < 0.0f) {
        q1 = -q1;
        dot = -dot;
    }
    // Rounding can lift the dot of two equal rotations slightly above 1, where acos gives NaN;
    // theta then stays 0.
    float theta = 0.0f;
    if (dot <= -1.0f)
        theta = Wm4::Math<float>::PI;
    else if (dot < 1.0f)
        theta = std::acos(dot);
    // For nearly equal rotations the sine below is close to zero and must not be divided by.
    if (std::fabs(theta) < Wm4::Math<float>::ZERO_TOLERANCE)
        return q0;
    const float s = std::sin(theta);
    return (q0 * std::sin((1.0f - t) * theta) + q1 * std::sin(t * theta)) / s;
}

} // namespace

void PluginManager::setIllustrateDatas(const std::vector<IllustrateData*>& datas)
{
    mIllustrateDatas = datas;
    // Raises the highest known id to cover the new views but never lowers it: with 4 stored and
    // views 2 and 7 it becomes 7, with views 1 and 2 it stays 4.
    for (const IllustrateData* view : datas)
        if (view)
            mLastIllustrateId = std::max(mLastIllustrateId, view->getIllustrateId());
    emit illustratesChanged();
}

const IllustrateData* PluginManager::getIllustrateData(const IllustrateId& id) const
{
    auto it = findView(mIllustrateDatas, id);
    return it == mIllustrateDatas.end() ? nullptr : *it;
}

IllustrateData* PluginManager::editIllustrateData(const IllustrateId& id)
{
    auto it = findView(mIllustrateDatas, id);
    return it == mIllustrateDatas.end() ? nullptr : *it;
}

void PluginManager::insertInIllustrateData(int index, IllustrateData* view)
{
    // A negative index, or one at or past the end, appends: with three views, -1 and 3 both give
    // the last place.
    if (index < 0 || size_t(index) >= mIllustrateDatas.size())
        mIllustrateDatas.push_back(view);
    else
        mIllustrateDatas.insert(mIllustrateDatas.begin() + index, view);
}

IllustrateId PluginManager::createIllustrateData(int index, const IllustrateId& parent)
{
    const IllustrateId id = acquireNextIllustrateId();
    insertInIllustrateData(index, new IllustrateData(this, id, parent));
    editActivityReport().updateCount("authoring/view/count", 1, true);
    editActivityReport().updateCount("authoring/view/created", 1, true);
    emit illustrateCreated(id);
    return id;
}

// The caller chooses the id and must pass one that is not in the list, because nothing here checks
// it and lookups stop at the first match.
void PluginManager::createIllustrateDataWithGivenId(const IllustrateId& id, int index, const IllustrateId& parent)
{
    insertInIllustrateData(index, new IllustrateData(this, id, parent));
    editActivityReport().updateCount("authoring/view/count", 1, true);
    editActivityReport().updateCount("authoring/view/created", 1, true);
    emit illustrateCreated(id);
}

// The copy keeps the parent of its source but goes to the end of the list, not next to it. An
// unknown source returns id 0 and changes no count.
IllustrateId PluginManager::cloneIllustrateData(const IllustrateId& source)
{
    const IllustrateData* original = getIllustrateData(source);
    if (!original)
        return IllustrateId(0);
    const IllustrateId id = acquireNextIllustrateId();
    auto* copy = new IllustrateData(this, id, original->getParentIllustrateId());
    copy->cloneDataFrom(*original, nullptr);
    mIllustrateDatas.push_back(copy);
    editActivityReport().updateCount("authoring/view/count", 1, true);
    editActivityReport().updateCount("authoring/view/created", 1, true);
    editActivityReport().updateCount("authoring/view/orthographic", original->getCameraData().isPerspective() ? 0 : 1,
                                     true);
    // Sent once the data is copied and the view is in the list, so a listener can look it up by
    // id.
    emit illustrateCreated(id);
    return id;
}

bool PluginManager::removeIllustrateData(const IllustrateId& id)
{
    auto it = findView(mIllustrateDatas, id);
    if (it == mIllustrateDatas.end())
        return false;
    IllustrateData* view = *it;
    // Read before the delete, since the orthographic count below still needs it.
    const bool perspective = view->getCameraData().isPerspective();
    // The entry leaves the list before the object is destroyed, so a lookup made meanwhile cannot
    // return a dying view.
    mIllustrateDatas.erase(it);
    delete view;
    editActivityReport().updateCount("authoring/view/count", -1, true);
    editActivityReport().updateCount("authoring/view/deleted", 1, true);
    if (!perspective)
        editActivityReport().updateCount("authoring/view/orthographic", -1, true);
    emit illustrateRemoved(id);
    return true;
}

// The index is a gap in the list as it stands before the move, and the signal carries the place
// the view ends up in. In A B C D, moving A to 3 gives B C A D and reports 2.
void PluginManager::setIllustrateDataOrder(const IllustrateId& id, int index)
{
    if (id == IllustrateId(0))
        return;
    auto it = findView(mIllustrateDatas, id);
    if (it == mIllustrateDatas.end())
        return;
    const int old = int(it - mIllustrateDatas.begin());
    const int size = int(mIllustrateDatas.size());
    // A negative or too large index means the end: in a list of four, -1 becomes 4, and the moved
    // view ends at 3.
    const int target = index < 0 || index > size ? size : index;
    int final = old;
    if (target < old) {
        IllustrateData* view = *it;
        mIllustrateDatas.erase(it);
        mIllustrateDatas.insert(mIllustrateDatas.begin() + target, view);
        final = target;
    } else if (target > old) {
        // The insertion may reallocate the list and invalidate the iterator, so the old entry is
        // erased by its position. That position is still right because the insertion came after
        // it.
        IllustrateData* view = *it;
        mIllustrateDatas.insert(mIllustrateDatas.begin() + target, view);
        mIllustrateDatas.erase(mIllustrateDatas.begin() + old);
        final = target - 1;
    }
    emit illustrateOrderChanged(id, final);
}

int PluginManager::getIllustrateDataOrder(const IllustrateId& id) const
{
    auto it = findView(mIllustrateDatas, id);
    return it == mIllustrateDatas.end() ? -1 : int(it - mIllustrateDatas.begin());
}

void PluginManager::clearIllustrateData()
{
    if (IllustrateData* active = editIllustrateData(mActiveIllustrateId))
        connectActiveView(active, false);
    // The list is emptied before the views are deleted, so lookups during their destruction find
    // nothing. Listeners get one signal for the whole change instead of one for each view.
    const std::vector<IllustrateData*> views = std::move(mIllustrateDatas);
    mIllustrateDatas.clear();
    for (IllustrateData* view : views)
        delete view;
    emit illustratesChanged();
}

void PluginManager::connectActiveView(IllustrateData* view, bool connectSignals)
{
    if (connectSignals) {
        // The unique connection keeps a repeated call from making the slots run twice for one
        // signal.
        connect(view, &IllustrateData::rootOrientationChanged, this, &PluginManager::onRootOrientationChanged,
                Qt::UniqueConnection);
        connect(view, &IllustrateData::referenceFrameChanged, this, &PluginManager::onReferenceFrameChanged,
                Qt::UniqueConnection);
    } else {
        disconnect(view, &IllustrateData::rootOrientationChanged, this, &PluginManager::onRootOrientationChanged);
        disconnect(view, &IllustrateData::referenceFrameChanged, this, &PluginManager::onReferenceFrameChanged);
    }
}

void PluginManager::setActiveIllustrateId(const IllustrateId& id)
{
    if (id == mActiveIllustrateId)
        return;
    const IllustrateId previous = mActiveIllustrateId;
    // An id that matches no view, such as one whose view was just deleted, leaves nothing to
    // disconnect or save.
    if (IllustrateData* old = editIllustrateData(previous)) {
        connectActiveView(old, false);
        old->saveInternalData();
    }
    // Stored before the signal, so listeners that ask for the active view get the new one. An id
    // without a view is stored and announced too, which is how id 0 clears the choice.
    mActiveIllustrateId = id;
    emit activeIllustrateChanged(id, previous);

    IllustrateData* view = editIllustrateData(id);
    if (!view)
        return;
    // The view is the timer's context object: if it is deleted within the second, the call is
    // dropped.
    if (view->getThumbnail().isNull() && view->getCameraData().isSet())
        QTimer::singleShot(1000, view, &IllustrateData::takeThumbnail);
    connectActiveView(view, true);
    if (mDMManager)
        setRootOrientation(view->getRootOrientation(), false);
    onReferenceFrameChanged(view->getReferenceFrame());
    view->applyInternalData();
    if (mDMRenderer && mDMRenderer->getModelRoot())
        mDMRenderer->getModelRoot()->setDirty(0x1000000, true, false);
}

void PluginManager::onRootOrientationChanged(const Wm4::Matrix3<float>& orientation)
{
    setRootOrientation(orientation, true);
}

void PluginManager::onReferenceFrameChanged(const Wm4::Matrix3<float>& frame)
{
    if (!mDMManager)
        return;
    const Wm4::Matrix3<float> current = currentFrame(mDMManager.get());
    if (sameFloats(current, frame))
        return;
    mTargetFrame = frame;
    // The turn starts from the frame in use now, so a change in the middle of a run continues from
    // the position reached.
    mStartRotation.FromRotationMatrix(current);
    mEndRotation.FromRotationMatrix(frame);
    if (KydNavigationManager* navigation = getNavigationManager())
        navigation->setNavigationEnabled(false);
    // A change during a run keeps t: the new animation ends sooner.
    mReferenceAxeTimer.start();
}

// Each tick adds a tenth, so a run from 0 takes ten ticks: nine interpolated frames, then the
// target.
void PluginManager::onUpdateReferenceAxeTimeOut()
{
    mFrameAnimationT += 0.1f;
    Wm4::Matrix3<float> frame;
    bool final = false;
    if (mFrameAnimationT >= 1.0f) {
        mFrameAnimationT = 0.0f;
        mReferenceAxeTimer.stop();
        // The stored target is used as it is, free of the rounding a trip through quaternions
        // would add.
        frame = mTargetFrame;
        if (KydNavigationManager* navigation = getNavigationManager())
            navigation->setNavigationEnabled(true);
        if (kydAction* reset = getActionManager()->getActionByName(QStringLiteral("ResetCameraAction")))
            reset->trigger();
        final = true;
    } else {
        slerp(mFrameAnimationT, mStartRotation, mEndRotation).ToRotationMatrix(frame);
    }
    if (mDMManager)
        mDMManager->setReferenceFrame(frame.GetColumn(0), frame.GetColumn(1), frame.GetColumn(2), !final);
}

void PluginManager::setActiveTool(int tool)
{
    // Accepts values from IllustrateToolNone up to, but not including, kIllustrateToolTypeCount.
    // Without a viewer application, workflow or tool bar the call does nothing.
    if (tool < IllustrateToolNone || tool >= kIllustrateToolTypeCount)
        return;
    IllustrateWorkFlow* workflow = mViewerApp ? mViewerApp->getIllustrateWorkFlow() : nullptr;
    if (ToolBarWidget* toolBar = workflow ? workflow->getToolBar() : nullptr)
        toolBar->setActiveTool(tool);
}

} // namespace kyd
