#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxBaseGeometry.h"
#include "platform/wm4/Wm4ColorRGB.h"

namespace ox {

class oxIndexBuffer;

// The box of a selection volume, -1 to 1 on each axis: a colour per face,
// coloured edges and two transparencies for the faces in front of and behind
// the model. Each vertex carries its face number in texture set 0 as a 32-bit
// integer. Streams never create one and save only its base-geometry part.
class OX_SCENEGRAPH_API oxSelectionCube : public oxBaseGeometry {
    OX_DECLARE_RTTI
public:
    static constexpr int kFaceCount = 6;

    oxSelectionCube();
    ~oxSelectionCube() override;

    // face from 0 to 5.
    const Wm4::ColorRGB& getFaceColor(uint32_t face) const;
    void setFaceColor(uint32_t face, const Wm4::ColorRGB& color);
    const Wm4::ColorRGB& getEdgeColor() const { return mEdgeColor; }
    void setEdgeColor(const Wm4::ColorRGB& color) { mEdgeColor = color; }
    // Twelve segments as 24 indices into the vertex buffer.
    const oxPointer<oxIndexBuffer>& getEdgeBuffer() const { return mEdgeBuffer; }
    oxPointer<oxIndexBuffer>& getEdgeBuffer() { return mEdgeBuffer; }
    float getFrontDepthFaceTransparency() const { return mFrontTransparency; }
    void setFrontDepthFaceTransparency(float value) { mFrontTransparency = value; }
    float getBackDepthFaceTransparency() const { return mBackTransparency; }
    void setBackDepthFaceTransparency(float value) { mBackTransparency = value; }

    uint32_t setDirtyDown(bool all) override;

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    Wm4::ColorRGB mFaceColors[kFaceCount];
    Wm4::ColorRGB mEdgeColor{1.0f, 1.0f, 1.0f};
    oxPointer<oxIndexBuffer> mEdgeBuffer;
    float mFrontTransparency = 0.5f;
    float mBackTransparency = 0.1f;
};

} // namespace ox
