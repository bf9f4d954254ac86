#pragma once

#include "drivers/openctm/oxCtmData.h"
#include "drivers/openctm/oxOpenCTMApi.h"

#include "scenegraph/geometry/oxGeometry.h"

namespace ox {

// A geometry whose buffers travel through scene streams compressed by
// OpenCTM: its buffer section is a link to an oxCtmData (from 5.27; the
// payload itself before). In the scene it behaves as a plain geometry.
class OX_OPENCTM_API oxCtmGeometry : public oxGeometry {
    OX_DECLARE_RTTI
public:
    oxCtmGeometry();
    oxCtmGeometry(int32_t method, int level);
    // A clone of source (its own type decides what is copied) whose data
    // holds the clone's buffers; nothing is compressed yet.
    oxCtmGeometry(const oxGeometry& source, int32_t method, int level);
    ~oxCtmGeometry() override;

    oxPointer<oxCtmData>& editCtmData() { return mData; }
    void setCtmData(const oxPointer<oxCtmData>& data) { mData = data; }

    bool PostLink() override;
    bool Equals(const oxRttiInterface* other) const override;
    // A clone gets fresh default data: the source's method and level stay.
    bool Clone(oxRttiInterface*& target) const override;

protected:
    void oxBaseGeometryLoad(oxBaseStream& stream, oxLink* link) override;
    void oxBaseGeometryLink(oxBaseStream& stream, oxLink* link) override;
    void oxBaseGeometrySave(oxBaseStream& stream) const override;
    int64_t oxBaseGeometryGetDiskUsed(const oxBaseStream& stream) const override;
    bool oxBaseGeometryRegister(oxBaseStream& stream) const override;

private:
    // Written data and geometry share the geometry's current buffers.
    void shareBuffers() const;

    oxPointer<oxCtmData> mData;
};

} // namespace ox
