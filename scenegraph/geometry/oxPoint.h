#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/geometry/oxBaseGeometry.h"
#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4Vector3.h"

namespace ox {

// Points with one colour where visible and another where hidden (measured
// points). Streams never create one.
class OX_SCENEGRAPH_API oxPoint : public oxBaseGeometry {
    OX_DECLARE_RTTI
public:
    oxPoint(oxVertexBuffer* vertices, oxIndexBuffer* indices);
    // count points with zero normals; index i holds i.
    explicit oxPoint(int count);
    ~oxPoint() override;

    const Wm4::ColorRGB& getVisibleColor() const { return mVisibleColor; }
    void setVisibleColor(const Wm4::ColorRGB& color) { mVisibleColor = color; }
    const Wm4::ColorRGB& getHiddenColor() const { return mHiddenColor; }
    void setHiddenColor(const Wm4::ColorRGB& color) { mHiddenColor = color; }
    float getWidth() const { return mWidth; }
    void setWidth(float width) { mWidth = width; }

    // Both drop the GPU copy of the vertices; a point outside the buffer is ignored.
    void addPoint(uint32_t i, const Wm4::Vector3<float>& p);
    void addNormal(uint32_t i, const Wm4::Vector3<float>& n);

    uint32_t setDirtyDown(bool all) override;

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

protected:
    oxPoint();

private:
    void storeChannel(uint32_t i, int offset, const Wm4::Vector3<float>& v);

    Wm4::ColorRGB mVisibleColor{1.0f, 1.0f, 1.0f};
    Wm4::ColorRGB mHiddenColor{1.0f, 1.0f, 1.0f};
    float mWidth = 4.0f;
};

} // namespace ox
