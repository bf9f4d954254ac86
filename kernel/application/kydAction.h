#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtGui/QIcon>
#include <QtWidgets/QAction>

namespace kyd {

// A user command with a fixed internal name, an application-wide shortcut
// and an optional state that a project document may keep.
class KYD_KERNEL_API kydAction : public QAction {
    Q_OBJECT
public:
    using StateVisualizationMap = QMap<int, QPair<QString, QIcon>>;

    kydAction(const QString& stdName, const QString& guiName);
    ~kydAction() override;

    // Back to the initial state.
    virtual void reset();
    // True when the state belongs to the project document.
    virtual bool shouldBeSavedInProject() const;
    virtual QString stateToString() const;
    virtual void setStateFromString(const QString& state);

    const QString& getActionStdName() const { return mStdName; }
    QString getActionGuiName() const { return text(); }
    void updateActionGuiName(const QString& name) { setText(name); }

    const StateVisualizationMap& getStateVisualizationMap() const { return mStateVisualization; }
    // The held map is emptied first. Refused: an empty map, and two entries
    // on a checkable action unless both keys are 0 or 1.
    bool setStateVisualizationMap(const StateVisualizationMap& map);

private:
    const QString mStdName;
    StateVisualizationMap mStateVisualization;
};

} // namespace kyd
