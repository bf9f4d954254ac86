#pragma once

#include "measure/oxMeasureApi.h"

#include "system/oxThread.h"

namespace ox {

class oxMeasureCache;
class oxMeasureEvent;
class oxMeasureFeatureEvent;
class oxMeasureGeometryFeatureEvent;
class oxMeasureGeometryResultEvent;
class oxMeasureMeasureEvent;
class oxMeasureMeasureResultEvent;
class oxMeasureResultEvent;

// One worker of a measure cache: takes the oldest request from the cache's
// queue, computes it without the cache's lock and posts the result for the
// GUI thread's next delivery. Objects shared with the GUI thread are only
// read here; finished requests go back to the GUI thread to be deleted.
class OX_MEASURE_API oxMeasureThread : public oxThread {
public:
    explicit oxMeasureThread(oxMeasureCache& cache);
    // Joins the thread (a request in hand is finished first).
    ~oxMeasureThread() override;

protected:
    void run() override;

private:
    // The result to post (a discarded one with id 0 included).
    oxMeasureResultEvent* processFeatureRequest(oxMeasureFeatureEvent& request);
    // Null when cancelled or when the holder has no triangle.
    oxMeasureGeometryResultEvent* processGeometryFeatureRequest(oxMeasureGeometryFeatureEvent& request);
    // Null when there is no result.
    oxMeasureMeasureResultEvent* processMeasureRequest(oxMeasureMeasureEvent& request);

    oxMeasureCache& mCache;
};

} // namespace ox
