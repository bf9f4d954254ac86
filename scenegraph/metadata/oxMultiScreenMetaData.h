#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/metadata/oxMetadataInterface.h"

#include <cstdint>
#include <vector>

namespace ox {

// Layout of a view spread over several screens: the screens' coordinates,
// the total size and whether this view is the master. The master flag is not
// streamed.
class OX_SCENEGRAPH_API oxMultiScreenMetaData : public oxMetadataInterface {
    OX_DECLARE_RTTI
public:
    static constexpr int MetadataTypeId = 8;

    oxMultiScreenMetaData();
    ~oxMultiScreenMetaData() override;

    OX_NO_CONTROLLERS_NO_NAME()

    void addCoordinates(int x, int y);
    void getCoordinates(std::vector<int>& xs, std::vector<int>& ys) const;
    bool hasCoordinates() const { return !mXs.empty(); }
    void setTotalSize(int width, int height);
    void getTotalSize(int& width, int& height) const;
    void setMaster(bool master) { mMaster = master; }
    bool isMaster() const { return mMaster; }
    // Empties the lists and zeroes the total size; the master flag stays.
    void clear();

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    // Appends this object's coordinate pairs to the target's and copies the
    // total size, not the master flag.
    bool Clone(oxRttiInterface*& target) const override;

private:
    std::vector<int32_t> mXs;
    std::vector<int32_t> mYs;
    int32_t mTotalWidth = 0;
    int32_t mTotalHeight = 0;
    bool mMaster = false;
};

} // namespace ox
