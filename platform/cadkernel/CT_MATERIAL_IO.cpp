/*
 * Keeps the model's materials and indexed colours and serves them either as floats or as bytes.
 * The float versions do the real work on the Store; the byte versions convert and call them, so
 * range checks and numbering exist once. Materials and colours are numbered from 1 in their own
 * lists, apart from the object ids.
 */
#include "platform/cadkernel/CT_MATERIAL_IO.h"

#include "platform/cadkernel/detail/CadStore.h"

#include <algorithm>

CT_IO_ERROR CT_MATERIAL_IO::AskParameters(int material, CT_STR& name, float diffuse[3], float ambient[3],
                                          float specular[3], float& shininess, float& transparency,
                                          float& reflectivity, int& texture)
{
    cadkernel::Store& store = cadkernel::Store::Instance();
    // The sign is tested before the cast, as a negative int would turn into a huge size_t. With 3
    // materials, 1 to 3 are valid, and 0 is refused like 4.
    if (!store.loaded || material <= 0 || std::size_t(material) > store.materials.size())
        return IO_ERROR_NOT_FOUND;
    const cadkernel::Material& m = store.materials[std::size_t(material) - 1];
    name = CT_STR(m.name);
    std::copy(m.diffuse.begin(), m.diffuse.end(), diffuse);
    std::copy(m.ambient.begin(), m.ambient.end(), ambient);
    std::copy(m.specular.begin(), m.specular.end(), specular);
    shininess = m.shininess;
    transparency = m.transparency;
    // Neither reflectivity nor a texture is held in the store, so both are reported as 0.
    reflectivity = 0;
    texture = 0;
    return IO_OK;
}

CT_IO_ERROR CT_MATERIAL_IO::AskParameters(int material, CT_STR& name, uint8_t diffuse[3], uint8_t ambient[3],
                                          uint8_t specular[3], float& shininess, float& transparency,
                                          float& reflectivity, int& texture)
{
    // Float arrays as arguments select the float overload; passing the byte arrays on would make
    // this method call itself.
    float d[3], a[3], s[3];
    const CT_IO_ERROR error = AskParameters(material, name, d, a, s, shininess, transparency, reflectivity, texture);
    // Leaving here keeps the uninitialized floats from being converted, and the caller's colours
    // stay as they were.
    if (error != IO_OK)
        return error;
    const auto copy = [](const float* from, uint8_t* to) {
        const auto bytes = cadkernel::ToBytes({from[0], from[1], from[2]});
        std::copy(bytes.begin(), bytes.end(), to);
    };
    copy(d, diffuse), copy(a, ambient), copy(s, specular);
    return IO_OK;
}

CT_IO_ERROR CT_MATERIAL_IO::AskIndexedColor(int index, float rgb[3])
{
    cadkernel::Store& store = cadkernel::Store::Instance();
    // Same numbering as for materials: index 1 is colors[0], and 0 names no colour.
    if (!store.loaded || index <= 0 || std::size_t(index) > store.colors.size())
        return IO_ERROR_NOT_FOUND;
    const auto& color = store.colors[std::size_t(index) - 1];
    std::copy(color.begin(), color.end(), rgb);
    return IO_OK;
}

CT_IO_ERROR CT_MATERIAL_IO::AskIndexedColor(int index, uint8_t rgb[3])
{
    float values[3];
    const CT_IO_ERROR error = AskIndexedColor(index, values);
    if (error != IO_OK)
        return error;
    // Reached only after a successful read, since values holds nothing before that.
    const auto bytes = cadkernel::ToBytes({values[0], values[1], values[2]});
    std::copy(bytes.begin(), bytes.end(), rgb);
    return IO_OK;
}

CT_IO_ERROR CT_MATERIAL_IO::DefineNewMaterial(CT_OBJECT_ID& material, const CT_STR& name, const float diffuse[3],
                                              const float ambient[3], const float specular[3], float shininess,
                                              float transparency, float)
{
    cadkernel::Store& store = cadkernel::Store::Instance();
    store.beginModel();
    cadkernel::Material m;
    m.name = name.str();
    std::copy(diffuse, diffuse + 3, m.diffuse.begin());
    std::copy(ambient, ambient + 3, m.ambient.begin());
    std::copy(specular, specular + 3, m.specular.begin());
    m.shininess = shininess;
    m.transparency = transparency;
    // No search for an equal material is made; defining the same one twice yields two numbers.
    store.materials.push_back(m);
    // The size after the append is the new material's number: the first one gets 1, which
    // AskParameters turns back into position 0.
    material = store.materials.size();
    return IO_OK;
}

CT_IO_ERROR CT_MATERIAL_IO::DefineNewMaterial(CT_OBJECT_ID& material, const CT_STR& name, const uint8_t diffuse[3],
                                              const uint8_t ambient[3], const uint8_t specular[3], float shininess,
                                              float transparency, float reflectivity)
{
    // The converted colours are held in local variables so that the pointers from data() stay
    // valid throughout the call below.
    const cadkernel::Colour d = cadkernel::FromBytes(diffuse), a = cadkernel::FromBytes(ambient),
                            s = cadkernel::FromBytes(specular);
    return DefineNewMaterial(material, name, d.data(), a.data(), s.data(), shininess, transparency, reflectivity);
}
