#pragma once

#include "scenegraph/nodes/oxNode.h"
#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4Vector3.h"

#include <string>
#include <vector>

namespace ox {

class oxCameraNode;
class oxPhysicsSceneParameters;

// The group node at the root of a scene, with the scene-wide settings, the
// file it was loaded from and a cache of its camera nodes.
class oxScene : public oxNode {
    OX_DECLARE_RTTI
public:
    oxScene();
    ~oxScene() override;

    const Wm4::Vector3<float>& getColor() const { return mColor; }
    void setColor(const Wm4::Vector3<float>& color) { mColor = color; }
    const Wm4::ColorRGB& getAmbiant() const { return mAmbient; }
    void setAmbiant(const Wm4::ColorRGB& ambient) { mAmbient = ambient; }
    float getMAXUnitReference() const { return mMaxUnitReference; }
    void setMAXUnitReference(float reference) { mMaxUnitReference = reference; }
    int getMAXFramerate() const { return mMaxFramerate; }
    void setMAXFramerate(int framerate) { mMaxFramerate = framerate; }

    oxPointer<oxPhysicsSceneParameters> getPhysicsParameters() const;
    void setPhysicsParameters(const oxPointer<oxPhysicsSceneParameters>& parameters);
    const std::string& getFilePath() const { return mFilePath; }

    // With refresh, walks the scene again (skipping forced-ignored subtrees,
    // keeping hidden ones). Plain pointers: only as fresh as the last refresh.
    const std::vector<oxCameraNode*>& getCameraNodes(bool refresh);
    // Makes the scene a top-level object of the stream, once.
    void printSceneGraph(oxBaseStream& stream);

    // Splits milliseconds into minutes, seconds and milliseconds.
    static void MillisecondToMSS(double milliseconds, double& minutes, double& seconds, double& rest);

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    std::vector<oxCameraNode*> mCameraNodes;
    Wm4::Vector3<float> mColor{0.1f, 0.1f, 0.5f};
    oxPointer<oxPhysicsSceneParameters> mPhysics;
    std::string mFilePath;
    Wm4::ColorRGB mAmbient{0.0f, 0.0f, 0.0f};
    float mMaxUnitReference = 1.0f;
    int32_t mMaxFramerate = 25;
};

} // namespace ox
