/*
 * Declares the collector that an engine drives through its frame: startUpdateScene, then
 * startDrawFrame, then endDrawFrame, with timings added in between. Measure lines are the raw
 * input of a frame and result lines the finished overlay text, rebuilt in endDrawFrame. CSV
 * recording borrows the info level and gives it back when it stops.
 */
#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstdint>
#include <fstream>
#include <list>
#include <memory>
#include <string>

class oxHighResTimer;

namespace ox {

class ox3DViewCoreInterface;
class oxEngineInterface;
class oxSpatial;

// Measures an engine's frames and turns them into overlay lines; can record
// one semicolon-separated line per frame.
class OX_SCENEGRAPH_API oxStatisticsCollector {
public:
    // NONE produces no result lines. FULL adds the drawn triangles and the extra text of timings;
    // the two levels between give the same lines.
    enum InfoLevel : int32_t { NONE = 0, BASIC = 1, DETAILED = 2, FULL = 3 };

    oxStatisticsCollector();
    // Defined in the source file because the timers are incomplete types here and unique_ptr needs
    // the full type to delete them.
    ~oxStatisticsCollector();
    oxStatisticsCollector(const oxStatisticsCollector&) = delete;
    oxStatisticsCollector& operator=(const oxStatisticsCollector&) = delete;

    void setInfoLevel(const InfoLevel& level) { mInfoLevel = level; }
    InfoLevel getInfoLevel() const { return mInfoLevel; }
    float getLastAverageTimeBetweenFramesMs() const { return mAverageFrameTime; }
    void addRendereredTriangles(unsigned int n) { mTrianglesDrawn += n; }
    // Needed after changes inside the same scene, as the counts are otherwise refreshed just when
    // the scene pointer changes.
    void setModified() { mModified = true; }
    const std::list<std::string>& getStatsResult() const { return mResultLines; }
    const std::list<std::string>& getMeasureLines() const { return mMeasureLines; }
    size_t getPendingCsvLineCount() const { return mPendingCsvLines.size(); }
    void draw(ox3DViewCoreInterface* view);

    // Must run once per frame before timings are added, or the lines of earlier frames pile up in
    // the overlay.
    void startUpdateScene() { mMeasureLines.clear(); }
    void startDrawFrame();
    void endDrawFrame(oxEngineInterface* engine);
    void addStats(const std::string& category, const std::string& name, float timeMs, const std::string& extra);
    void addPassStats(const std::string& name, float timeMs, const std::string& extra)
    {
        addStats("RenderPass", name, timeMs, extra);
    }
    void addSceneUpdateStats(const std::string& name, float timeMs, const std::string& extra)
    {
        addStats("Controller", name, timeMs, extra);
    }

    // On: level 3 until switched off, one line per frame from the next frame.
    // Off: what is pending is written, the file closed, the level restored.
    void setCSVOutput(bool on, const std::string& fileName);

    // Time as the overlay shows it: truncated to hundredths, 3 significant
    // digits, classic locale.
    static std::string FormatTime(float timeMs);

private:
    void computeStats(oxEngineInterface* engine);
    void updateSceneStatistics(const oxSpatial* node);
    void flushPendingCsvLines();

    // Rows held in memory before they are written, which spares the disk an access in each frame.
    static constexpr size_t kCsvBatch = 25;

    std::list<std::string> mPendingCsvLines;
    std::string mCsvHeader;
    std::string mCsvLine;
    std::ofstream mCsvFile;
    bool mCsvOutputRequested = false;
    // True while idle; setCSVOutput resets it so that the next recording gathers its own column
    // names.
    bool mCsvHeaderWritten = true;
    // Follows mCsvOutputRequested with a delay, turning true at the end of the frame in which the
    // request is seen.
    bool mCsvRecording = false;
    std::unique_ptr<oxHighResTimer> mFrameTimer;
    std::unique_ptr<oxHighResTimer> mDrawTimer;
    // Not owned, and used for comparison alone, so it may outlive the scene it pointed to.
    const oxSpatial* mLastScene = nullptr;
    InfoLevel mInfoLevel = NONE;
    int32_t mFrameCounter = 0;
    // Sums over the current group of up to six frames, zeroed when the averages are taken.
    float mDrawTimeSum = 0.0f;
    float mFrameTimeSum = 0.0f;
    float mAverageFrameTime = 0.0f;
    float mAverageDrawTime = 0.0f;
    uint32_t mNodeCount = 0;
    uint32_t mGeodeCount = 0;
    uint32_t mTriangleCount = 0;
    uint32_t mVertexCount = 0;
    uint32_t mTrianglesDrawn = 0;
    InfoLevel mSavedInfoLevel = NONE;
    std::list<std::string> mResultLines;
    std::list<std::string> mMeasureLines;
    bool mModified = false;
};

} // namespace ox
