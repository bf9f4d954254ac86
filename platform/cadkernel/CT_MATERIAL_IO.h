#pragma once

#include "platform/cadkernel/CT_types.h"

class OX_CADKERNEL_API CT_MATERIAL_IO {
public:
    // Colours as bytes; shininess 0 to 1; transparency 0 opaque to 1.
    static CT_IO_ERROR AskParameters(int material, CT_STR& name, uint8_t diffuse[3], uint8_t ambient[3],
                                     uint8_t specular[3], float& shininess, float& transparency, float& reflectivity,
                                     int& texture);
    static CT_IO_ERROR AskIndexedColor(int index, uint8_t rgb[3]);
    static CT_IO_ERROR DefineNewMaterial(CT_OBJECT_ID& material, const CT_STR& name, const uint8_t diffuse[3],
                                         const uint8_t ambient[3], const uint8_t specular[3], float shininess,
                                         float transparency, float reflectivity);
    // The same with colours from 0 to 1, as read or given: written out
    // again they keep their digits, which bytes round to 1/255.
    static CT_IO_ERROR AskParameters(int material, CT_STR& name, float diffuse[3], float ambient[3],
                                     float specular[3], float& shininess, float& transparency, float& reflectivity,
                                     int& texture);
    static CT_IO_ERROR AskIndexedColor(int index, float rgb[3]);
    static CT_IO_ERROR DefineNewMaterial(CT_OBJECT_ID& material, const CT_STR& name, const float diffuse[3],
                                         const float ambient[3], const float specular[3], float shininess,
                                         float transparency, float reflectivity);
};
