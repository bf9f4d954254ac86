/*
 * Sets up the manager with its database and attribute dictionary, maps a scene's scale to a unit,
 * and keeps two sets of axes: the frame in use and the frame being headed for. Both are set
 * through one function, which then signals the change.
 */
#include "kernel/loading/oxDMManager.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/search/AttributesDictionary.h"

#include <bit>
#include <cmath>

namespace kyd {

oxDMManager::oxDMManager(uint64_t programTimeStamp, bool simplificationEnabled)
    : mProgramTimeStamp(programTimeStamp), mDatabase(std::make_unique<oxDMDatabase>()),
      mAttributes(std::make_unique<AttributesDictionary>(this)), mSimplificationEnabled(simplificationEnabled)
{}

oxDMManager::~oxDMManager() = default;

Unit oxDMManager::GetSceneUnitsEnumFromValue(float metres)
{
    if (metres == 0.0f)
        return UnitUnknown;
    struct Candidate {
        float metres;
        Unit unit;
    };
    // The inch as 1/39.37 m, the float 0x3CD013C4.
    const Candidate candidates[] = {{0.001f, UnitMillimeter},
                                    {0.01f, UnitCentimeter},
                                    {1.0f, UnitMeter},
                                    {std::bit_cast<float>(uint32_t(0x3CD013C4)), UnitInch}};
    for (const Candidate& candidate : candidates)
        if (std::fabs(metres - candidate.metres) < 0.001f)
            return candidate.unit;
    return UnitUnknown;
}

void oxDMManager::getCurrentFrame(Wm4::Vector3<float>& axis0, Wm4::Vector3<float>& axis1,
                                  Wm4::Vector3<float>& axis2) const
{
    axis0 = mCurrentFrame[0];
    axis1 = mCurrentFrame[1];
    axis2 = mCurrentFrame[2];
}

void oxDMManager::getCurrentTargetFrame(Wm4::Vector3<float>& axis0, Wm4::Vector3<float>& axis1,
                                        Wm4::Vector3<float>& axis2) const
{
    axis0 = mCurrentTargetFrame[0];
    axis1 = mCurrentTargetFrame[1];
    axis2 = mCurrentTargetFrame[2];
}

void oxDMManager::setReferenceFrame(const Wm4::Vector3<float>& axis0, const Wm4::Vector3<float>& axis1,
                                    const Wm4::Vector3<float>& axis2, bool animating)
{
    mCurrentFrame[0] = axis0;
    mCurrentFrame[1] = axis1;
    mCurrentFrame[2] = axis2;
    // During an animation only the current frame moves, and the target keeps its axes.
    if (!animating) {
        mCurrentTargetFrame[0] = axis0;
        mCurrentTargetFrame[1] = axis1;
        mCurrentTargetFrame[2] = axis2;
    }
    // Emitted after the axes are stored, so a directly connected slot reads the new frame.
    emit upAxeChanged();
}

} // namespace kyd
