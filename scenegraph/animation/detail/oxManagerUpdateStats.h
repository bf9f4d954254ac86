#pragma once

#include "scenegraph/core/oxObject.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "system/oxTimer.h"

#include <sstream>
#include <string>

namespace ox::detail {

// The statistics line of a manager's update, "Update N animations in T ms(a
// [Kind],b [Kind],)", timed and gathered only when the engine's collector
// asks for statistics.
class oxManagerUpdateStats {
public:
    explicit oxManagerUpdateStats(const oxStatisticsCollector* collector)
        : mEnabled(collector && collector->getInfoLevel() != oxStatisticsCollector::NONE)
    {
        if (!mEnabled)
            return;
        mTimer.start();
        mText << "(";
    }

    bool enabled() const { return mEnabled; }

    void add(const oxObject* object, const std::string& kind)
    {
        if (!mEnabled)
            return;
        mText << (object ? object->GetName() : std::string()) << " [" << kind << "],";
        ++mUpdated;
    }

    std::string finish()
    {
        mText << ")";
        mTimer.stop();
        std::ostringstream line;
        line << "Update " << mUpdated << " animations in " << float(mTimer.getElapsedTimeInMilliSec()) << "ms"
             << mText.str();
        return line.str();
    }

private:
    bool mEnabled;
    oxHighResTimer mTimer;
    std::ostringstream mText;
    int mUpdated = 0;
};

} // namespace ox::detail
