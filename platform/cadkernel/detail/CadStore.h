#pragma once

#include "platform/cadkernel/CT_types.h"

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace cadkernel {

using Field = std::variant<int, double, std::string>;

struct Attribute {
    CT_ATTRIB_TYPE type = 0;
    std::vector<Field> fields;
};

// One face's triangles as handed out, kept until cleaned.
struct FaceTessellation {
    std::vector<double> positions64;
    std::vector<float> positions32;
    std::vector<float> normals;
    std::vector<uint32_t> indices;
};

struct Object {
    CT_OBJECT_TYPE type = 0;
    std::vector<Attribute> attributes;
    // Children of a component, faces of a body.
    std::vector<CT_OBJECT_ID> children;
    // Instances: the placed component and the placement.
    CT_OBJECT_ID child = 0;
    gp_Trsf placement;
    bool hasShow = false;
    bool shown = true;
    TopoDS_Face face;
    // A face that came meshed (STL) is never meshed again.
    bool premeshed = false;
    std::unique_ptr<FaceTessellation> tessellation;
};

struct Material {
    std::string name;
    std::array<uint8_t, 3> diffuse{}, ambient{}, specular{};
    float shininess = 0;
    float transparency = 0;
};

struct TessellationParameters {
    double sag = 0.1;
    double length = 0;
    double angle = 30;
    double ratios[3] = {0, 0, 0};
    CT_LOGICAL highQuality = CT_FALSE;
    CT_TESS_DATA_TYPE normalType = CT_TESS_FLOAT;
    CT_TESS_DATA_TYPE uvType = CT_TESS_FLOAT;
    CT_TESS_DATA_TYPE positionType = CT_TESS_DOUBLE;
};

// The kernel's whole state: the loaded model as ids, exact types, attributes
// and lists, the colour and material tables, and the meshing state. Objects
// are numbered from 1 in the order the model is walked.
class Store {
public:
    static Store& Instance();

    bool initialized = false;
    std::string workFolder;
    TessellationParameters parameters;

    bool loaded = false;
    CT_OBJECT_ID mainObject = 0;
    // The unit of the last model read: it outlives the model's unloading.
    double unit = 0;
    bool hasUnit = false;
    std::vector<Object> objects; // id i at i - 1
    std::vector<std::array<uint8_t, 3>> colors; // index i at i - 1
    std::vector<Material> materials;             // index i at i - 1
    // Shapes to mesh together, and whether the current parameters meshed them.
    std::vector<TopoDS_Shape> meshable;
    bool meshed = false;

    // The attribute the last search made current.
    CT_OBJECT_ID currentObject = 0;
    int currentAttribute = -1;

    Object* find(CT_OBJECT_ID id);
    CT_OBJECT_ID add(CT_OBJECT_TYPE type);
    int addColor(const std::array<uint8_t, 3>& rgb);
    // Drops the model; the unit stays.
    void clearModel();
    // Meshes every meshable shape once per set of parameters.
    void ensureMeshed();
};

bool IsComponentType(CT_OBJECT_TYPE type);

// Reads a file into the store; an error code of CT_types.h.
CT_IO_ERROR ReadModel(Store& store, const std::string& path);
// Fills a face's triangles from its meshed shape.
CT_IO_ERROR Tessellate(Store& store, Object& face);

} // namespace cadkernel
