#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/database/oxDMInstanceId.h"

#include "platform/wm4/Wm4Vector3.h"

#include <QtWidgets/QUndoCommand>

#include <optional>
#include <vector>

namespace kyd {

class oxDMIApplication;

// Sets (or with reset, removes) the pivot location of instances, undoably:
// undo gives back each instance's previous pivot, or none.
class KYD_KERNEL_API SetPivotCommand : public QUndoCommand {
public:
    SetPivotCommand(oxDMIApplication* application, const std::vector<oxDMInstanceId>& ids,
                    const Wm4::Vector3<float>& position, bool reset, QUndoCommand* parent = nullptr);
    ~SetPivotCommand() override;

    void redo() override;
    void undo() override;

private:
    oxDMIApplication* mApplication;
    bool mReset;
    Wm4::Vector3<float> mPosition;
    std::vector<std::optional<Wm4::Vector3<float>>> mPrevious;
    std::vector<oxDMInstanceId> mIds;
};

} // namespace kyd
