#include "kernel/renderer/kydSceneGraphAnalyzer.h"

namespace kyd {

void kydSceneGraphAnalyzer::getSceneStats(uint64_t& leafInstances, uint64_t& shownInstances,
                                          uint64_t& selectedInstances, uint64_t& triangles,
                                          uint64_t& shownTriangles, uint64_t& selectedTriangles,
                                          bool simplified) const
{
    leafInstances = mStatistics.leafInstanceCount;
    shownInstances = simplified ? mStatistics.simplifiedInstanceCount : mStatistics.displayedInstanceCount;
    selectedInstances = mStatistics.selectedInstanceCount;
    triangles = mStatistics.triangleCount;
    shownTriangles = simplified ? mStatistics.displayedSimplifiedTriangleCount : mStatistics.displayedTriangleCount;
    selectedTriangles = mStatistics.selectedTriangleCount;
}

void kydSceneGraphAnalyzer::publishStatistics(const Statistics& statistics)
{
    mStatistics = statistics;
    emit sceneStatsChanged();
}

} // namespace kyd
