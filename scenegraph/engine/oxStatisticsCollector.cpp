#include "scenegraph/engine/oxStatisticsCollector.h"

#include "scenegraph/engine/ox3DViewCoreInterface.h"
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

void oxStatisticsCollector::startDrawFrame()
{
    mFrameTimer->stop();
    mFrameTimeSum += float(mFrameTimer->getElapsedTimeInMilliSec());
    mFrameTimer->start();
    mDrawTimer->start();
    mTrianglesDrawn = 0;
}

void oxStatisticsCollector::endDrawFrame(oxEngineInterface*)
{
    // Averaging and the overlay lines of a closed frame come with the frame
    // closing; until then a frame only stops its draw timer.
    mDrawTimer->stop();
    mDrawTimeSum += float(mDrawTimer->getElapsedTimeInMilliSec());
    ++mFrameCounter;
}

std::string oxStatisticsCollector::FormatTime(float timeMs)
{
    const double truncated = std::trunc(double(timeMs) * 100.0) / 100.0;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setprecision(3) << truncated;
    return out.str();
}

void oxStatisticsCollector::addStats(const std::string& category, const std::string& name, float timeMs,
                                     const std::string& extra)
{
    if (mCsvRecording) {
        if (!mCsvHeaderWritten)
            mCsvHeader += name + ";";
        mCsvLine += oxStringUtils::fromFloat(timeMs, 3) + ";";
        return;
    }
    std::string line;
    if (!category.empty()) {
        line = " #" + category + ": ";
        if (name.size() < 37)
            line.append(37 - name.size(), ' ');
        line += name;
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
