#pragma once

#include "contouring/oxContouringApi.h"
#include "contouring/projection/DiscreteProjectionSpace.h"

#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Vector2.h"

namespace ctr {

// NDC (X, Y) to page millimetres (y up from the bottom edge):
// (m00 X + m01 Y + tx, m10 X + m11 Y + ty).
struct Transform2D {
    float m00 = 1.0f;
    float m01 = 0.0f;
    float m10 = 0.0f;
    float m11 = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;
};

// Places a view on a sheet of paper: the view's projection space, the page
// size in millimetres and the fitted NDC-to-page transform.
class OX_CONTOURING_API ExportParameters {
public:
    // A4 portrait, best fit.
    explicit ExportParameters(const DiscreteProjectionSpace& space);

    const Wm4::Vector2<float>& getPageSizeInMM() const { return mPageSize; }
    // Does not refit: follow it with computeBestFitTransform.
    void setPageSizeInMM(const Wm4::Vector2<float>& size) { mPageSize = size; }
    const Transform2D& getNDCToPageTransform() const { return mNdcToPage; }
    const Wm4::Matrix4<float>& getViewProjection() const { return mSpace.getViewProjection(); }
    // One scale for both axes in world terms, centred, touching two opposite page edges.
    void computeBestFitTransform();
    // The world length one millimetre of the page covers; 0 for a singular transform.
    float getWorldUnitsPerMM() const;

private:
    DiscreteProjectionSpace mSpace;
    Wm4::Vector2<float> mPageSize;
    Transform2D mNdcToPage;
};

} // namespace ctr
