#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"
#include "platform/wm4/Wm4Vector4.h"

namespace ox {

// Small numeric helpers for clients of the scene graph. Matrices are in the
// row-vector layout of oxGenericTransformation::GetHomogeneous: a point p
// becomes the row (p, 1) times the matrix.
namespace oxMathUtils {

OX_SCENEGRAPH_API Wm4::Vector3<float> ConvertToFloat(const Wm4::Vector3<double>& v);
OX_SCENEGRAPH_API Wm4::Vector2<float> ConvertToFloat(const Wm4::Vector2<double>& v);
OX_SCENEGRAPH_API Wm4::Vector3<double> ConvertToDouble(const Wm4::Vector3<float>& v);
OX_SCENEGRAPH_API Wm4::Vector2<double> ConvertToDouble(const Wm4::Vector2<float>& v);
// Drops the fourth component (no division by it).
OX_SCENEGRAPH_API Wm4::Vector3<float> ConvertToVector3(const Wm4::Vector4<float>& v);
// Appends 1 as the fourth component.
OX_SCENEGRAPH_API Wm4::Vector4<float> ConvertToVector4(const Wm4::Vector3<float>& v);
// Componentwise product.
OX_SCENEGRAPH_API Wm4::Vector3<float> Multiply(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b);

// Normal density exp(-(x - mean)^2 / (2 sigma^2)) / (sqrt(2 pi) sigma).
OX_SCENEGRAPH_API float GaussianValue(float sigma, float x, float mean);
// Fills values[0..count) with a Gaussian kernel sampled from -range (shifted
// by -offset) in steps of range / ((count - 1) / 2), normalised to sum to 1.
OX_SCENEGRAPH_API void ComputeGaussianArray(float sigma, int count, float range, float* values, float offset);

// Pixel position of a point, y from the top edge (from the bottom with
// flipY). The position is written whenever the projected w is not 0; the
// result says whether the point lies between the near and far planes.
OX_SCENEGRAPH_API bool ProjectToScreen(const Wm4::Vector3<float>& point, const Wm4::Matrix4<float>& modelView,
                                       const Wm4::Matrix4<float>& projection, int width, int height,
                                       Wm4::Vector2<float>& pixel, bool flipY);
// Point under window position (x, y from the bottom-left corner, depth 0 at
// the near plane and 1 at the far plane). False and (0, 0, 0) when the
// combined matrix is singular or the point lies at infinity.
OX_SCENEGRAPH_API bool UnprojectFromScreen(const Wm4::Vector3<float>& window, const Wm4::Matrix4<float>& modelView,
                                           const Wm4::Matrix4<float>& projection, int width, int height,
                                           Wm4::Vector3<float>& point);

} // namespace oxMathUtils

} // namespace ox
