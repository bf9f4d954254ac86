/*
 * Keeps a list of heap-allocated records and hands pairs of them to the records' own intersection
 * calls. Add and Remove keep the list free of null and duplicate pointers, so clearRecords can
 * delete each entry once. The group returns no result of its own from these passes.
 */
#include "scenegraph/bounds/oxLegacyCollisionGroup.h"

#include "scenegraph/bounds/oxCollisionRecord.h"

#include <algorithm>

namespace ox {

oxLegacyCollisionGroup::~oxLegacyCollisionGroup()
{
    clearRecords();
}

void oxLegacyCollisionGroup::clearRecords()
{
    for (oxCollisionRecord* record : mRecords)
        delete record;
    mRecords.clear();
}

bool oxLegacyCollisionGroup::Add(oxCollisionRecord* record)
{
    if (!record || std::find(mRecords.begin(), mRecords.end(), record) != mRecords.end())
        return false;
    mRecords.push_back(record);
    return true;
}

bool oxLegacyCollisionGroup::Remove(oxCollisionRecord* record)
{
    auto it = std::find(mRecords.begin(), mRecords.end(), record);
    if (it == mRecords.end())
        return false;
    mRecords.erase(it);
    // The caller's pointer dangles from here on, so it must not be used after a true return.
    delete record;
    return true;
}

void oxLegacyCollisionGroup::TestIntersection()
{
    // Starting j at i + 1 leaves out self pairs and mirrored pairs: 4 records give 6 calls.
    for (size_t i = 0; i < mRecords.size(); ++i)
        for (size_t j = i + 1; j < mRecords.size(); ++j)
            mRecords[i]->TestIntersection(*mRecords[j]);
}

void oxLegacyCollisionGroup::FindIntersection()
{
    for (size_t i = 0; i < mRecords.size(); ++i)
        for (size_t j = i + 1; j < mRecords.size(); ++j)
            mRecords[i]->FindIntersection(*mRecords[j]);
}

void oxLegacyCollisionGroup::TestIntersection(float tMax)
{
    // With 4 records of which one has a velocity, 3 of the 6 pairs are tried.
    for (size_t i = 0; i < mRecords.size(); ++i)
        for (size_t j = i + 1; j < mRecords.size(); ++j)
            if (mRecords[i]->GetVelocity() || mRecords[j]->GetVelocity())
                mRecords[i]->TestIntersection(tMax, *mRecords[j]);
}

void oxLegacyCollisionGroup::FindIntersection(float tMax)
{
    for (size_t i = 0; i < mRecords.size(); ++i)
        for (size_t j = i + 1; j < mRecords.size(); ++j)
            if (mRecords[i]->GetVelocity() || mRecords[j]->GetVelocity())
                mRecords[i]->FindIntersection(tMax, *mRecords[j]);
}

} // namespace ox
