/*
 * Applies one pivot position to a list of instances, or removes their pivots, and can restore what
 * each had. The constructor records the earlier pivots, so a command must be built before the
 * change it stands for. redo and undo each loop over the ids and then emit a single change signal.
 */
#include "kernel/tools/SetPivotCommand.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"

#include <QtCore/QCoreApplication>

namespace kyd {

SetPivotCommand::SetPivotCommand(oxDMIApplication* application, const std::vector<oxDMInstanceId>& ids,
                                 const Wm4::Vector3<float>& position, bool reset, QUndoCommand* parent)
    : QUndoCommand(QCoreApplication::translate("SetPivotCommand", "Set the pivot location"), parent),
      mApplication(application), mReset(reset), mPosition(position), mIds(ids)
{
    const oxDMManager* manager = application ? application->getDMManager() : nullptr;
    mPrevious.reserve(ids.size());
    for (const oxDMInstanceId id : ids) {
        // Stores a value, not the manager's pointer, which later pivot changes could affect. A
        // missing pivot or manager still adds an empty entry, keeping mPrevious index for index
        // with mIds.
        const Wm4::Vector3<float>* pivot = manager ? manager->getPivotLocation(id) : nullptr;
        mPrevious.push_back(pivot ? std::optional<Wm4::Vector3<float>>(*pivot) : std::nullopt);
    }
}

SetPivotCommand::~SetPivotCommand() = default;

void SetPivotCommand::redo()
{
    oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    if (!manager)
        return;
    for (const oxDMInstanceId id : mIds) {
        if (mReset)
            manager->resetPivotLocation(id);
        else
            manager->setPivotLocation(id, mPosition);
    }
    manager->_emitPivotLocationChanged();
}

void SetPivotCommand::undo()
{
    oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    if (!manager)
        return;
    for (size_t i = 0; i < mIds.size(); ++i) {
        // An empty entry means no pivot was recorded, so it is reset and not set to some default
        // position.
        if (mPrevious[i])
            manager->setPivotLocation(mIds[i], *mPrevious[i]);
        else
            manager->resetPivotLocation(mIds[i]);
    }
    manager->_emitPivotLocationChanged();
}

} // namespace kyd
