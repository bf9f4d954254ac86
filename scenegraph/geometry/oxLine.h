#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/geometry/oxBaseGeometry.h"
#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4ColorRGBA.h"
#include "platform/wm4/Wm4Vector3.h"

namespace ox {

// Line segments or one line strip drawn over the model (measurements,
// handles, contours, grids). Buffers it creates itself are left alone by the
// resource controller; streams never create a line.
class OX_SCENEGRAPH_API oxLine : public oxBaseGeometry {
    OX_DECLARE_RTTI
public:
    enum DrawMethod : int32_t { DM_DEFAULT = 0 };

    oxLine(oxVertexBuffer* vertices, oxIndexBuffer* indices, bool strip);
    // A strip of count position-only vertices; the indices are not filled.
    explicit oxLine(uint32_t count);
    // A count of 0 creates no buffer.
    oxLine(int vertexCount, int indexCount, bool strip);
    ~oxLine() override;

    const Wm4::ColorRGBA& getColor() const { return mColor; }
    void setColor(const Wm4::ColorRGBA& color) { mColor = color; }
    void setColor(const Wm4::ColorRGB& color) { mColor = Wm4::ColorRGBA(color.R(), color.G(), color.B(), 1.0f); }
    float getWidth() const { return mWidth; }
    void setWidth(float width) { mWidth = width; }
    DrawMethod getDrawMethod() const { return mDrawMethod; }
    void setDrawMethod(DrawMethod method) { mDrawMethod = method; }
    bool isStrip() const { return mStrip; }

    // An index outside the buffer is ignored.
    void setIndex(uint32_t i, uint32_t value);
    void addIndex(uint32_t i, uint32_t value) { setIndex(i, value); }
    // Drops the GPU copy of the vertices so that the next draw uploads them;
    // a vertex outside the buffer is ignored.
    void setVertexPosition(uint32_t i, const Wm4::Vector3<float>& p);
    void addPoint(uint32_t i, const Wm4::Vector3<float>& p) { setVertexPosition(i, p); }

    uint32_t setDirtyDown(bool all) override;

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

protected:
    oxLine();

private:
    Wm4::ColorRGBA mColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mWidth = 1.0f;
    DrawMethod mDrawMethod = DM_DEFAULT;
    bool mStrip = false;
};

} // namespace ox
