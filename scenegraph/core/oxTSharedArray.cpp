/*
 * Defines the type records of the shared-array instantiations, each with its own stream name and
 * oxObject as base. The template itself declares TYPE without defining it, so an element type
 * missing here fails to link once its record is used.
 */
#include "scenegraph/core/oxTSharedArray.h"

namespace ox {

// The constexpr constructor gets only a literal and an address, so the records need no run-time
// construction and are ready before any dynamic initialiser runs. Type and Name must belong
// together: the factory is found by the name alone.
#define OX_SHARED_ARRAY_DEFINE(Type, Name) \
    template <>                            \
    const oxRtti oxTSharedArray<Type>::TYPE(Name, &oxObject::TYPE);

OX_SHARED_ARRAY_DEFINE(int, "oxCore.oxIntArray")
OX_SHARED_ARRAY_DEFINE(float, "oxCore.oxFloatArray")
OX_SHARED_ARRAY_DEFINE(double, "oxCore.oxDoubleArray")
OX_SHARED_ARRAY_DEFINE(Wm4::Vector2<float>, "oxCore.oxVector2fArray")
OX_SHARED_ARRAY_DEFINE(Wm4::Vector2<double>, "oxCore.oxVector2dArray")
OX_SHARED_ARRAY_DEFINE(Wm4::Vector3<float>, "oxCore.oxVector3fArray")
OX_SHARED_ARRAY_DEFINE(Wm4::Vector3<double>, "oxCore.oxVector3dArray")
OX_SHARED_ARRAY_DEFINE(Wm4::Vector4<float>, "oxCore.oxVector4fArray")
OX_SHARED_ARRAY_DEFINE(Wm4::Vector4<double>, "oxCore.oxVector4dArray")
OX_SHARED_ARRAY_DEFINE(Wm4::Quaternion<float>, "oxCore.oxQuaternionfArray")
OX_SHARED_ARRAY_DEFINE(Wm4::Quaternion<double>, "oxCore.oxQuaterniondArray")
OX_SHARED_ARRAY_DEFINE(Wm4::Plane3<float>, "oxCore.oxPlane3fArray")
OX_SHARED_ARRAY_DEFINE(Wm4::Plane3<double>, "oxCore.oxPlane3dArray")
OX_SHARED_ARRAY_DEFINE(Wm4::Matrix2<float>, "oxCore.oxMatrix2fArray")
OX_SHARED_ARRAY_DEFINE(Wm4::Matrix2<double>, "oxCore.oxMatrix2dArray")
OX_SHARED_ARRAY_DEFINE(Wm4::Matrix3<float>, "oxCore.oxMatrix3fArray")
OX_SHARED_ARRAY_DEFINE(Wm4::Matrix3<double>, "oxCore.oxMatrix3dArray")
OX_SHARED_ARRAY_DEFINE(Wm4::Matrix4<float>, "oxCore.oxMatrix4fArray")
OX_SHARED_ARRAY_DEFINE(Wm4::Matrix4<double>, "oxCore.oxMatrix4dArray")
OX_SHARED_ARRAY_DEFINE(Wm4::ColorRGB, "oxCore.oxColorRGBArray")
OX_SHARED_ARRAY_DEFINE(Wm4::ColorRGBA, "oxCore.oxColorRGBAArray")

#undef OX_SHARED_ARRAY_DEFINE

} // namespace ox
