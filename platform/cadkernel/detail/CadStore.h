#pragma once

#include "platform/cadkernel/CT_types.h"

#include <TDocStd_Document.hxx>
#include <Poly_Triangulation.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Face.hxx>
#include <NCollection_DataMap.hxx>
#include <TopTools_ShapeMapHasher.hxx>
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
    // A placement gp_Trsf cannot hold (a scale that differs per axis): the
    // whole matrix, 16 doubles with the translation in 12 to 14.
    bool generalPlacement = false;
    std::array<double, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool hasShow = false;
    bool shown = true;
    TopoDS_Face face;
    // A face that came meshed (STL, written models) is never meshed again.
    bool premeshed = false;
    // Faces read from a model: the meshable part they belong to (-1: none),
    // whether their triangles were copied out since that part was last
    // meshed, and whether that meshing left them without triangles.
    int part = -1;
    bool copied = false;
    bool uncovered = false;
    std::unique_ptr<FaceTessellation> tessellation;
    // Faces and shells: the body they belong to.
    CT_OBJECT_ID body = 0;

    // Attribute-tree nodes: the type name (a leaf type or a markup type), the
    // field under which the node hangs, a branch's children in order, a leaf's value.
    std::string typeName;
    std::string fieldName;
    std::vector<CT_OBJECT_ID> nodes;
    int leafInteger = 0;
    double leafDouble = 0;
    std::string leafString;
    std::array<double, 16> leafMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CT_OBJECT_ID leafGeometry = 0;

    // Components: their views; views: their plane and annotations;
    // annotations: the objects they refer to; planes: origin and two vectors.
    std::vector<CT_OBJECT_ID> views;
    CT_OBJECT_ID plane = 0;
    std::vector<CT_OBJECT_ID> annotations;
    std::vector<CT_OBJECT_ID> referenced;
    std::array<double, 9> planeData{0, 0, 0, 0, 0, 1, 1, 0, 0};
};

// A display colour, sRGB from 0 to 1, as read or given: a STEP file's own
// numbers come back out of a write. The interface's bytes are rounded from it.
using Colour = std::array<float, 3>;
std::array<uint8_t, 3> ToBytes(const Colour& colour);
Colour FromBytes(const uint8_t bytes[3]);

struct Material {
    std::string name;
    Colour diffuse{}, ambient{}, specular{};
    float shininess = 0;
    float transparency = 0;
};

// A part's shape with the faces read from it. Parts are meshed one at a time,
// when one of their faces is first asked for, and cleaned once every face has
// been copied out: a whole assembly's working mesh never lives at once.
struct MeshablePart {
    TopoDS_Shape shape;
    std::vector<CT_OBJECT_ID> faces;
    std::size_t copied = 0;
    bool meshed = false;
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
    std::vector<Object> objects;                // id i at i - 1
    std::vector<Colour> colors;      // index i at i - 1
    std::vector<Material> materials; // index i at i - 1
    // Parts to mesh, each with whether the current parameters meshed it.
    std::vector<MeshablePart> meshable;

    // The attribute the last search (or AddAttribute) made current.
    CT_OBJECT_ID currentObject = 0;
    int currentAttribute = -1;

    // Writing: the converter chosen and the document it built.
    std::string convertFormat;
    std::string convertConfiguration;
    Handle(TDocStd_Document) converted;

    Object* find(CT_OBJECT_ID id);
    CT_OBJECT_ID add(CT_OBJECT_TYPE type);
    // Objects created by the writing operations start a new model when none is loaded.
    CT_OBJECT_ID create(CT_OBJECT_TYPE type);
    void beginModel();
    int addColor(const Colour& rgb);
    // Drops the model; the unit stays.
    void clearModel();
    // The face's triangles, meshing its part first when the current
    // parameters have not (or its triangles were cleaned since).
    Handle(Poly_Triangulation) triangles(Object& face, TopLoc_Location& location);
    // The face's triangles were copied out: once every face of its part has
    // been, the part's mesh goes (a later request meshes it again, the same).
    void copiedOut(Object& face);
    // New parameters: every part is meshed again when next asked for.
    void forgetMeshes();
};

bool IsComponentType(CT_OBJECT_TYPE type);

// The load flag that asks for PMI.
constexpr CT_FLAGS kLoadAnnotationsFlag = 0x80000;

// Reads a file into the store; an error code of CT_types.h.
CT_IO_ERROR ReadModel(Store& store, const std::string& path, CT_FLAGS flags);
// Turns the document's GD&T into attribute trees on the components that own
// the shapes they refer to, each component with one view.
void ReadPmi(Store& store, const Handle(TDocStd_Document) & document,
             const std::map<std::string, CT_OBJECT_ID>& components,
             const NCollection_DataMap<TopoDS_Shape, CT_OBJECT_ID, TopTools_ShapeMapHasher>& shapes);
// Fills a face's triangles from its meshed shape.
CT_IO_ERROR Tessellate(Store& store, Object& face);

// A face standing for given triangles (and normals, when given).
TopoDS_Face MakeTriangleFace(const float* vertices, const float* normals, unsigned vertexCount, const unsigned* indices,
                             unsigned triangleCount);
// The store's own file form: every object, attribute, triangle and PMI tree.
CT_IO_ERROR WriteCt(const Store& store, const std::string& path);
CT_IO_ERROR ReadCt(Store& store, const std::string& path);
// The model below root as an XCAF document, for the STEP writer.
CT_IO_ERROR ConvertToDocument(Store& store, CT_OBJECT_ID root);
CT_IO_ERROR WriteStep(Store& store, const std::string& path);
// Placement matrix (16 doubles, translation in 12 to 14) to a transformation;
// false for a matrix that is no rotation with uniform scale.
bool MatrixToTrsf(const double matrix[16], gp_Trsf& trsf);
// Sets an instance's placement from a matrix: a gp_Trsf when it can hold it,
// else the general matrix; false for a matrix that places nothing (not
// finite, or flattening space).
bool SetPlacement(Object& instance, const double matrix[16]);

} // namespace cadkernel
