#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/geometry/oxLine.h"
#include "platform/wm4/Wm4Vector3.h"

#include <vector>

namespace ox {

class oxCamera;

// An endless reference grid in the node's local plane x = 0 (plane
// coordinates local y and z): levels of lines whose spacing follows the
// camera's height above the plane, drawn in a window around the point under
// the camera and faded towards the window's edge. The renderers call
// refreshGeometry before drawing; the buffers are rewritten only when the
// lines changed.
class OX_SCENEGRAPH_API oxDynamic2DGrid : public oxLine {
    OX_DECLARE_RTTI
public:
    struct Level {
        float offset0 = 0.0f;
        float offset1 = 0.0f;
        float spacing = 0.0f;
        float halfExtent = 0.0f;
        float fadeRatio = 0.0f;
    };
    // Plane coordinates relative to the point under the camera.
    struct Segment {
        float start0, start1, end0, end1, startAlpha, endAlpha;
        bool operator==(const Segment&) const = default;
    };

    explicit oxDynamic2DGrid(unsigned subdivisions = 2, unsigned levels = 8);
    ~oxDynamic2DGrid() override;

    // A null camera, or one exactly in the plane, changes nothing.
    void refreshGeometry(const oxCamera* camera);

    const std::vector<Level>& getLevels() const { return mLevels; }
    const std::vector<Segment>& getSegments() const { return mSegments; }
    unsigned getSubdivisions() const { return mSubdivisions; }

    oxObject* GetObjectByName(const std::string& name) override;
    void GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects) override;
    oxObject* GetObjectByID(uint32_t id) override;

protected:
    // p: the camera's plane coordinates (x, y) and height (z).
    void computeLevelOffsets(const Wm4::Vector3<float>& p);
    // True when the segments differ from the previous ones, a shorter list included.
    bool buildLines();
    void initGeometryBuffers(const Wm4::Vector3<float>& p);

private:
    void emit(size_t& j, bool& changed, const Segment& segment);

    std::vector<Level> mLevels;
    std::vector<Segment> mSegments;
    unsigned mSubdivisions = 2;
    float mDecay = 0.1f;
};

} // namespace ox
