#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/application/kydFrameUpdater.h"
#include "kernel/database/oxDMInstanceId.h"
#include "kernel/materials/MaterialId.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/Qt>

#include <cstdint>
#include <memory>
#include <vector>

class QTimer;

namespace ox {
class oxGeometry;
class oxSelectionCube;
} // namespace ox

namespace kyd {

class SelectionReducer;
class SelectionSolver;
class oxDMIApplication;

// The one selection of the application: the selected instances (sorted, no
// duplicates), the selected material and how a pick becomes a selection.
// A request is applied at once (synchronous) or converted by the solver
// thread and applied on a later frame, the selection being installed as a
// frame updater of the application meanwhile. Its selected state is bit
// value 4 of the application's per-instance state words. GUI thread only.
class KYD_KERNEL_API oxDMSelection : public QObject, public kydFrameUpdater {
    Q_OBJECT
public:
    enum PickingSelectionMode : int32_t {
        PickingInstance = 0,
        // The picked instances' components' instances in the visible space.
        PickingComponent = 1,
        PickingMaterial = 2,
        // The leaf instances inside the box around the picked instances.
        PickingBoxing = 3,
        // The leaf instances no larger than the picking minimum volume.
        PickingMinVolume = 4,
        PickingComponentAttribute = 5,
        PickingInstanceAttribute = 6,
    };

    oxDMSelection();
    ~oxDMSelection() override;

    // Once; later calls change nothing. Creates the selection cube under the
    // renderer's selection root, the solver thread, the reducer and the
    // busy timer.
    void setApplication(oxDMIApplication* application);
    oxDMIApplication* getApplication() const { return mApplication; }

    const std::vector<oxDMInstanceId>& getInstances() const { return mInstances; }
    bool isEmpty() const { return mInstances.empty(); }
    // Cancels a conversion, empties the selection and clears the selected
    // state of every instance; the selected material stays.
    void clearSelection();
    // An empty list clears. Otherwise, with convert, the ids are converted by
    // the picking mode on the solver thread and combined with the selection
    // by the modifiers; without, they become the selection at once, reduced
    // to the topmost model nodes. Always true.
    bool setSelectionInstances(const std::vector<oxDMInstanceId>& ids, Qt::KeyboardModifiers modifiers,
                               bool singlePick, bool convert);
    // The instances of the geometries as setSelectionInstances; nothing
    // without an application.
    void setGeometries(const std::vector<ox::oxGeometry*>& geometries, Qt::KeyboardModifiers modifiers,
                       bool singlePick, bool convert);

    void setPickingSelectionMode(PickingSelectionMode mode);
    PickingSelectionMode getPickingSelectionMode() const { return mPickingMode; }
    void setPickingSelectionAttribute(const QString& attribute) { mPickingAttribute = attribute; }
    const QString& getPickingSelectionAttribute() const { return mPickingAttribute; }
    void setPickingSelectionBoxingOverlapped(bool overlapped);
    bool getPickingSelectionBoxingOverlapped() const { return mBoxingOverlapped; }
    void setPickingSelectionMinVolume(float volume, bool recompute);
    float getPickingSelectionMinVolume() const { return mMinVolume; }
    // Consulted by the view's pick handlers; off while a touch gesture runs.
    void setPickingEnabled(bool enabled) { mPickingEnabled = enabled; }
    bool isPickingEnabled() const { return mPickingEnabled; }
    void setSelectedMaterialId(MaterialId id);
    MaterialId getSelectedMaterialId() const { return mSelectedMaterial; }

    // Null until setApplication.
    SelectionSolver* getSolver() const { return mSolver.get(); }
    const ox::oxSelectionCube* getSelectionCube() const { return mCube; }

    void onFrameUpdate() override;
    void cancelTreatment() override;

signals:
    void changed();
    void materialChanged();
    void minVolumeChanged();

public slots:
    // The conversion outlasted the timer: the application shows it is busy.
    void onTimeout();
    // The solver's boxing volume: centre, half extents, sphere radius; a
    // negative radius hides the cube.
    void onBoxComputed(float cx, float cy, float cz, float ex, float ey, float ez, float radius);

protected:
    void startConversion(const std::vector<oxDMInstanceId>& ids, bool convert);
    // Combines a converted pick (sorted) with the selection, in place.
    void computeNewSelection(std::vector<oxDMInstanceId>& ids, Qt::KeyboardModifiers modifiers, bool singlePick);

private:
    virtual void doApply(std::vector<oxDMInstanceId>& ids);
    // Replaces the selection by the topmost model nodes among ids, in the
    // state bits too, and marks the model dirty.
    void replaceSelection(const std::vector<oxDMInstanceId>& ids);
    void updateSelectedState();
    void clearSelectedState();
    void hideCube();
    // Timer, solver cancelled, installed as frame updater: a recomputation
    // on the GUI thread is applied by the next frame.
    void beginRecomputation();

    oxDMIApplication* mApplication = nullptr;
    std::unique_ptr<SelectionSolver> mSolver;
    std::unique_ptr<SelectionReducer> mReducer;
    // Held by the scene graph once attached.
    ox::oxSelectionCube* mCube = nullptr;
    std::vector<oxDMInstanceId> mInstances;
    std::vector<oxDMInstanceId> mPendingIds;
    Qt::KeyboardModifiers mModifiers;
    bool mSinglePick = true;
    PickingSelectionMode mPickingMode = PickingInstance;
    // The first converted click may toggle like any later one.
    int32_t mPreviousPickingMode = PickingInstance;
    QString mPickingAttribute;
    bool mBoxingOverlapped = false;
    bool mPickingEnabled = true;
    float mMinVolume = 0.0f;
    std::unique_ptr<QTimer> mTimer;
    MaterialId mSelectedMaterial;
    // Installed as frame updater, waiting for the solver.
    bool mConverting = false;
};

} // namespace kyd
