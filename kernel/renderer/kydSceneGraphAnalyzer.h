#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QObject>

#include <cstdint>

namespace kyd {

class oxDMIApplication;

// The statistics of the last analysis of the model tree: how many leaf
// instances and triangles there are, are shown and are selected. The
// analysis publishes each new set, and the GUI listens to the change signal.
class KYD_KERNEL_API kydSceneGraphAnalyzer : public QObject {
    Q_OBJECT
public:
    struct Statistics {
        uint64_t leafInstanceCount = 0;
        uint64_t triangleCount = 0;
        uint64_t selectedInstanceCount = 0;
        uint64_t displayedInstanceCount = 0;
        uint64_t displayedTriangleCount = 0;
        uint64_t displayedSimplifiedTriangleCount = 0;
        uint64_t simplifiedInstanceCount = 0;
        uint64_t selectedTriangleCount = 0;
    };

    explicit kydSceneGraphAnalyzer(oxDMIApplication* application) : mApplication(application) {}

    // leaf instances; shown instances (with a simplified level when
    // simplified); selected instances; all triangles; shown triangles (of
    // the simplified level when simplified); selected triangles.
    void getSceneStats(uint64_t& leafInstances, uint64_t& shownInstances, uint64_t& selectedInstances,
                       uint64_t& triangles, uint64_t& shownTriangles, uint64_t& selectedTriangles,
                       bool simplified) const;
    const Statistics& getStatistics() const { return mStatistics; }
    // Takes the counts of a finished analysis and tells the listeners.
    void publishStatistics(const Statistics& statistics);

    oxDMIApplication* getApplication() const { return mApplication; }

signals:
    void sceneStatsChanged();

private:
    oxDMIApplication* mApplication;
    Statistics mStatistics;
};

} // namespace kyd
