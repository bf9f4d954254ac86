/*
 * Times frames, counts the scene's contents and turns both into text lines for an overlay, with
 * optional recording to a CSV file. In a frame, startDrawFrame opens the measurements, addStats
 * collects the timings of single steps, and endDrawFrame closes the measurements and rebuilds the
 * result lines that draw shows. While recording, addStats feeds the current CSV row instead of the
 * overlay, and endDrawFrame completes that row and queues it. Queued rows reach the file in
 * batches, or when recording is switched off.
 */
#include "scenegraph/engine/oxStatisticsCollector.h"

#include "scenegraph/engine/ox3DViewCoreInterface.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/geometry/oxTriangles.h"
#include "scenegraph/nodes/oxScene.h"
#include "system/oxMathUtilsFormat.h"
#include "system/oxStringUtils.h"
#include "system/oxTimer.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace ox {

oxStatisticsCollector::oxStatisticsCollector()
    : mFrameTimer(std::make_unique<oxHighResTimer>()), mDrawTimer(std::make_unique<oxHighResTimer>())
{
}

oxStatisticsCollector::~oxStatisticsCollector() = default;

void oxStatisticsCollector::draw(ox3DViewCoreInterface* view)
{
    if (view)
        view->drawText(10, 15, mResultLines);
}

// The frame timer runs from one call of this method to the next, so its sum covers the whole loop,
// while the draw timer covers just the span up to endDrawFrame. The triangle count restarts here,
// so triangles must be added after this call to count for the frame.
void oxStatisticsCollector::startDrawFrame()
{
    mFrameTimer->stop();
    mFrameTimeSum += float(mFrameTimer->getElapsedTimeInMilliSec());
    mFrameTimer->start();
    mDrawTimer->start();
    mTrianglesDrawn = 0;
}

void oxStatisticsCollector::endDrawFrame(oxEngineInterface* engine)
{
    mDrawTimer->stop();
    mDrawTimeSum += float(mDrawTimer->getElapsedTimeInMilliSec());
    if (mCsvRecording) {
        // The header can be written once the first recorded frame has ended, because addStats
        // gathers the column names during that frame. The fps column is added last, matching its
        // place in each row.
        if (!mCsvHeaderWritten) {
            mCsvHeaderWritten = true;
            if (mCsvFile.good())
                mCsvFile << mCsvHeader << "fps\n" << std::flush;
        }
        // The average is still that of the last full group of six frames, since it is updated
        // further down. Consecutive rows therefore repeat the same fps value, and it is 0 until a
        // first group is complete.
        const float fps = mAverageFrameTime > 0.0f ? 1000.0f / mAverageFrameTime : 0.0f;
        mCsvLine += oxStringUtils::fromFloat(fps, 3) + ";";
        // A file that cannot be written keeps nothing: the lines would
        // otherwise pile up for the whole recording.
        if (mCsvFile.good())
            mPendingCsvLines.push_back(std::move(mCsvLine));
        // A moved-from string has an unspecified value, so it is cleared before the next row is
        // built in it.
        mCsvLine.clear();
        if (mPendingCsvLines.size() == kCsvBatch)
            flushPendingCsvLines();
    } else if (mCsvOutputRequested) {
        // Recording starts at the end of a frame, so that the first row holds a whole frame even
        // when the output was requested in the middle of one.
        mCsvRecording = true;
    }
    // Averages change once every six frames, which keeps the displayed figures readable. Six
    // frames that sum to 96 ms give 16 ms, shown as 62 fps after truncation.
    if (++mFrameCounter == 6) {
        mAverageFrameTime = mFrameTimeSum / 6.0f;
        mAverageDrawTime = mDrawTimeSum / 6.0f;
        mFrameTimeSum = mDrawTimeSum = 0.0f;
        mFrameCounter = 0;
    }
    // Runs last so that the lines use the averages just updated and the measure lines gathered
    // during the frame.
    computeStats(engine);
}

// Empties the queue even when the stream has failed, so the queue cannot grow past one batch.
void oxStatisticsCollector::flushPendingCsvLines()
{
    if (mCsvFile.good())
        for (const std::string& line : mPendingCsvLines)
            mCsvFile << line << "\n";
    mCsvFile.flush();
    mPendingCsvLines.clear();
}

void oxStatisticsCollector::setCSVOutput(bool on, const std::string& fileName)
{
    if (on) {
        // Ending the running recording first restores the user's level. Otherwise FULL would be
        // saved below as the level to return to.
        if (mCsvOutputRequested)
            setCSVOutput(false, fileName);
        mSavedInfoLevel = mInfoLevel;
        mInfoLevel = FULL;
        mCsvOutputRequested = true;
        mCsvHeader.clear();
        mCsvLine.clear();
        mCsvHeaderWritten = false;
        mPendingCsvLines.clear();
        // Drops error flags left by an earlier recording, which would otherwise outlive it in the
        // reused stream object.
        mCsvFile.clear();
        mCsvFile.open(fileName, std::ios::out | std::ios::trunc);
        if (mCsvFile.is_open())
            mCsvFile << "Korvane, OxCore statistics\n";
        else
            mCsvFile.setstate(std::ios::failbit);
        return;
    }
    if (!mCsvOutputRequested)
        return;
    // Frames already recorded are not thrown away with an incomplete batch.
    flushPendingCsvLines();
    mCsvRecording = false;
    mCsvOutputRequested = false;
    mCsvFile.close();
    // The level saved at the start wins over a level set with setInfoLevel during the recording.
    mInfoLevel = mSavedInfoLevel;
}

// Walks the tree recursively and adds to the counters, which the caller must zero first. Geometry
// counts both as a node and as a geode; a spatial of neither kind adds nothing. A child reached
// through two parents is counted twice.
void oxStatisticsCollector::updateSceneStatistics(const oxSpatial* node)
{
    if (const oxTriangles* triangles = oxStaticCast<oxTriangles>(node)) {
        ++mNodeCount;
        ++mGeodeCount;
        mTriangleCount += triangles->GetTriangleQuantity();
        if (const oxVertexBuffer* vertices = triangles->getVertexBuffer())
            mVertexCount += vertices->GetVertexQuantity();
    } else if (const oxNode* group = oxStaticCast<oxNode>(node)) {
        ++mNodeCount;
        for (int i = 0; i < group->getNbChildren(); ++i)
            if (const oxSpatial* child = group->getChild(i))
                updateSceneStatistics(child);
    }
}

namespace {

std::string fixed(float value, int decimals)
{
    std::ostringstream out;
    // The classic locale keeps the decimal point and avoids digit grouping, whatever the global
    // locale is.
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

std::string vector(const Wm4::Vector3<float>& v, int decimals)
{
    return fixed(v[0], decimals) + " " + fixed(v[1], decimals) + " " + fixed(v[2], decimals);
}

} // namespace

// Rebuilds the result lines from scratch. At level NONE it returns before looking at the scene, so
// a pending modification stays flagged and the recount happens once the overlay is shown again.
void oxStatisticsCollector::computeStats(oxEngineInterface* engine)
{
    mResultLines.clear();
    if (mInfoLevel == NONE)
        return;
    const oxSpatial* scene = engine ? engine->getScene() : nullptr;
    // Walking the scene is costly, so the counts are kept until another scene pointer is seen or
    // setModified was called. Without a scene they fall to zero.
    if (scene != mLastScene || mModified) {
        mNodeCount = mGeodeCount = mTriangleCount = mVertexCount = 0;
        if (scene)
            updateSceneStatistics(scene);
        mLastScene = scene;
        mModified = false;
    }
    const std::string plural = mNodeCount >= 2 ? "s" : "";
    mResultLines.push_back("oxEngine Version 3.0.0.9799 2020-3");
    mResultLines.push_back("Loaded scene " + oxMathUtils::FormatIntegerSeparator(mTriangleCount) + " tris, " +
                           oxMathUtils::FormatIntegerSeparator(mVertexCount) + " vertices in " +
                           std::to_string(mNodeCount) + " node" + plural + " (" + std::to_string(mGeodeCount) +
                           " geode" + plural + ")");
    const int fps = mAverageFrameTime > 0.0f ? int(1000.0f / mAverageFrameTime) : 0;
    mResultLines.push_back("Elapsed time between two frames : " + oxStringUtils::fromFloat(mAverageFrameTime, 3) +
                           "ms ( " + std::to_string(fps) + " fps)");
    mResultLines.push_back("Rendered scene in " + oxStringUtils::fromFloat(mAverageDrawTime, 3) + "ms ");
    mResultLines.insert(mResultLines.end(), mMeasureLines.begin(), mMeasureLines.end());
    if (mInfoLevel == FULL && mTrianglesDrawn > 0) {
        std::string drawn = oxMathUtils::FormatIntegerSeparator(mTrianglesDrawn);
        // Short counts are padded on the left to five characters, so 42 becomes three spaces and
        // 42, and the line does not shift as the number changes.
        if (drawn.size() < 5)
            drawn.insert(0, 5 - drawn.size(), ' ');
        mResultLines.push_back("Triangles : " + drawn + " tris");
    }
    if (const oxCamera* camera = engine ? engine->getCamera() : nullptr) {
        mResultLines.push_back("Camera:\t L: " + vector(camera->GetLocation(), 1) + " | " +
                               (camera->isPerspective() ? "Perspective" : "Orthographic") + "\n\t D: " +
                               vector(camera->GetDVector(), 3) + "\n\t U: " + vector(camera->GetUVector(), 3) +
                               "\n\t R: " + vector(camera->GetRVector(), 3) + "\n\t N: " +
                               fixed(camera->GetDMin(), 1) + " -> F: " + fixed(camera->GetDMax(), 1) + " (" +
                               fixed(camera->GetDMax() - camera->GetDMin(), 1) + ") | U [" +
                               fixed(camera->GetUMin(), 1) + ", " + fixed(camera->GetUMax(), 1) + "] | R [" +
                               fixed(camera->GetRMin(), 1) + ", " + fixed(camera->GetRMax(), 1) + "]");
    }
}

std::string oxStatisticsCollector::FormatTime(float timeMs)
{
    // Truncating before formatting keeps 1.999 at 1.99 instead of rounding it to 2. The stream
    // then applies three significant digits, not three decimals: 12.349 is cut to 12.34 and
    // printed as 12.3.
    const double truncated = std::trunc(double(timeMs) * 100.0) / 100.0;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setprecision(3) << truncated;
    return out.str();
}

void oxStatisticsCollector::addStats(const std::string& category, const std::string& name, float timeMs,
                                     const std::string& extra)
{
    // Rows carry values without names, so a step must be reported in the same order in each frame
    // to stay under its column. Names are collected during the first recorded frame alone.
    // Returning here keeps these timings out of the overlay.
    if (mCsvRecording) {
        if (!mCsvHeaderWritten)
            mCsvHeader += name + ";";
        mCsvLine += oxStringUtils::fromFloat(timeMs, 3) + ";";
        return;
    }
    std::string line;
    if (!category.empty()) {
        line = " #" + category + ": ";
        // Padding goes before the name, so names of up to 37 characters end in the same column and
        // the times line up when the category is the same.
        if (name.size() < 37)
            line.append(37 - name.size(), ' ');
        line += name;
        // With a category, a negative time marks a step that did not run.
        if (timeMs >= 0.0f) {
            line += " -> " + FormatTime(timeMs) + " ms";
            if (!extra.empty() && mInfoLevel == FULL)
                line += "\n" + extra;
        } else {
            line += " -> disabled";
        }
    } else {
        line = name + " run in " + FormatTime(timeMs) + " ms";
    }
    mMeasureLines.push_back(std::move(line));
}

} // namespace ox
