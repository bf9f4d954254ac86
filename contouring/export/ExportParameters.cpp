/*
 * Fits a view onto a page and measures how much of the world one page millimetre covers. The
 * constructor copies the projection space and fits at once, so a transform is there from the
 * start. The scale query inverts that fitted transform, so it answers for the last fit and not for
 * a page size set since.
 */
#include "contouring/export/ExportParameters.h"

#include "platform/wm4/Wm4Math.h"

#include <cmath>

namespace ctr {

namespace {

Wm4::Vector3<float> unproject(const Wm4::Matrix4<float>& inverse, float x, float y, float z)
{
    const Wm4::Vector4<float> h = Wm4::Vector4<float>(x, y, z, 1.0f) * inverse;
    // A w of 0 has no finite image, so the largest float stands in and the division is avoided.
    if (h[3] == 0.0f) {
        const float big = Wm4::Math<float>::MAX_REAL;
        return Wm4::Vector3<float>(big, big, big);
    }
    return Wm4::Vector3<float>(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
}

} // namespace

ExportParameters::ExportParameters(const DiscreteProjectionSpace& space) : mSpace(space), mPageSize(210.0f, 297.0f)
{
    computeBestFitTransform();
}

void ExportParameters::computeBestFitTransform()
{
    const Wm4::Vector2<float> frustum = mSpace.computeFrustumSizeXY();
    const float w = mPageSize[0], h = mPageSize[1];
    const float fx = frustum[0], fy = frustum[1];
    Transform2D t;
    // Compares millimetres per world unit on each axis and lets the smaller decide. A 4 by 2
    // frustum on 210 by 297 gives 52.5 against 148.5, so the width decides: m00 is 105 and m11 is
    // 52.5.
    if (h / fy >= w / fx) {
        t.m00 = w / 2.0f;
        t.m11 = (fy / fx) * w / 2.0f;
    } else {
        t.m00 = (fx / fy) * h / 2.0f;
        t.m11 = h / 2.0f;
    }
    t.m01 = 0.0f;
    t.m10 = 0.0f;
    t.tx = w / 2.0f;
    t.ty = h / 2.0f;
    mNdcToPage = t;
}

float ExportParameters::getWorldUnitsPerMM() const
{
    const Transform2D& t = mNdcToPage;
    const float det = t.m00 * t.m11 - t.m01 * t.m10;
    float i00 = 0.0f, i01 = 0.0f, i10 = 0.0f, i11 = 0.0f;
    if (std::fabs(det) > Wm4::Math<float>::ZERO_TOLERANCE) {
        i00 = t.m11 / det;
        i01 = -t.m01 / det;
        i10 = -t.m10 / det;
        i11 = t.m00 / det;
    }
    const float w = mPageSize[0];
    // A step of one page width, so the translation drops out: 210 mm with m00 at 105 is 2 in X.
    const float dX = i00 * w + i01 * 0.0f;
    const float dY = i10 * w + i11 * 0.0f;
    const Wm4::Matrix4<float>& inverse = mSpace.getViewProjectionInverse();
    const Wm4::Vector3<float> a = unproject(inverse, 0.0f, 0.0f, -1.0f);
    const Wm4::Vector3<float> b = unproject(inverse, dX, dY, -1.0f);
    return (b - a).Length() / w;
}

} // namespace ctr
