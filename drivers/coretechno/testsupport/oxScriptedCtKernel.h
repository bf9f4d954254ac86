/*
 * Lets code that talks to the CAD kernel run against an object graph held in memory. A test builds
 * the graph with the add helpers and at(), sets the public answer fields, passes the object on as
 * an oxCoreTechnoInterface and then reads the public record fields. Objects live in one map and
 * refer to one another by Id, and an object's type number decides which questions about it are
 * answered with yes. Getters that return pointers need storage that outlives the call, which the
 * private buffers are there for.
 */
#pragma once

#include "drivers/coretechno/oxCoreTechnoInterface.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace ox::test {

// A kernel interface that answers from a model written by the test: objects
// with types, names, children, placements, materials, attributes and face
// tessellations in any data type. It records the calls the driver makes.
class oxScriptedCtKernel : public oxCoreTechnoInterface {
public:
    // The field getters of the interface take only a number, so the order of the entries in fields
    // has to match the order in the Definition of the same kind.
    struct Attribute {
        int kind = 0;
        std::vector<oxVariant> fields; // INTEGER, REAL or STRING
    };
    // Numbers are kept here as double and uint32_t whatever the types say. A test can therefore
    // serve one shape in several data types by changing only the type codes, and leave the vectors
    // alone.
    struct Face {
        int vertexType = kTypeFloat64;
        int normalType = kTypeFloat32;
        int indexType = kTypeUInt32;
        bool flag = false;
        std::vector<double> positions; // converted to vertexType on request
        std::vector<double> normals;   // converted to normalType
        std::vector<uint32_t> indices; // converted to indexType
        bool failQuery = false;
    };
    // One struct serves all object types, and type tells which members matter: 17, 273 and 529 for
    // components, 33 for instances, 18 for bodies, 50 for faces, 37 for views, 548 for branches
    // and 292 for leaves. Members that belong to another type just keep their defaults.
    struct Object {
        int type = 0;
        const char* name = nullptr; // null: no name attribute
        std::string nameText;
        std::string originalName;
        bool shown = true;
        std::vector<Id> children;
        Id child = 0;
        // Rotation, translation and scale are kept apart because the interface asks for them one
        // at a time. The defaults together form a placement that moves nothing.
        double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // row-major
        double translation[3] = {0, 0, 0};
        double scale[3] = {1, 1, 1};
        int materialId = 0;
        unsigned colorId = 0;
        std::vector<Attribute> attributes;
        Face face;
        // Attribute trees: a branch (548) keeps its children under field
        // names; a leaf (292) its type name and value.
        std::string typeName;
        std::vector<std::pair<std::string, Id>> fields;
        oxVariant leaf;
        // Views (37) of a component, annotations of a view, entities an
        // annotation refers to.
        std::vector<Id> views;
        std::vector<Id> annotations;
        std::vector<Id> geometry;
        Wm4::Vector3<float> origin{0, 0, 0}, normal{0, 0, 1}, axis{1, 0, 0};
        bool hasColor = false;
        uint8_t color[3] = {0, 0, 0};
        // Written models: the placement given to createComponent or createInstance.
        double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    };
    // What one createBody call passed in. The interface hands over raw pointers with counts, so
    // the record has vectors of its own that remain readable after the caller's arrays are gone.
    struct CreatedBody {
        Id component = 0;
        std::vector<float> positions, normals;
        std::vector<unsigned> indices;
        Id material = 0;
    };
    struct CreatedMaterial {
        std::string name;
        Wm4::ColorRGB diffuse, ambient, specular;
        float shininess = 0, alpha = 1;
    };
    // One record type for two calls. A kind of -1 marks an entry that was added by name, since
    // real kinds count from 0.
    struct WrittenAttribute {
        Id id = 0;
        std::string name; // addNamedAttribute
        int kind = -1;    // setAttribute
        oxVariant value;
    };
    struct MaterialParameters {
        Wm4::ColorRGB diffuse, ambient, specular;
        float shininess = 0, alpha = 1;
        bool fail = false;
    };
    // The field types use the same numbers as the kernel-backed class, which reports 4 for a field
    // that is none of the three.
    struct Definition {
        std::string name;
        std::vector<std::pair<std::string, int>> fields; // name, type 0 int 1 real 2 string
    };

    oxScriptedCtKernel();

    // Building the model.
    Id add(int type, const char* name = nullptr);
    // Throws std::out_of_range for an id that was never added. The reference stays valid while
    // further objects are added, because std::map does not move its entries.
    Object& at(Id id) { return mObjects.at(id); }
    Id addInstance(Id parent, Id child, const char* name = nullptr);
    Id addBody(Id parent, const char* name = nullptr);
    Id addFace(Id body, const Face& face);
    static Face Quad(double z); // two triangles, one normal per vertex
    // A branch under parent (0: a free one, such as an annotation); a leaf of
    // a type name ("LEAFSTRING" ...) holding value.
    Id addBranch(Id parent, const char* field, const char* typeName = "");
    Id addLeaf(Id parent, const char* field, const char* typeName, const oxVariant& value);
    Id addView(Id component, const char* name = nullptr);
    Id addAnnotation(Id view, const char* markupType, const char* name = nullptr);

    // Answers of the kernel.
    int loadResult = 0;
    int loadErrorNumber = 7;
    Id mainObject = 0;
    double unit = 0.001;
    bool countsFail = false;
    bool initializeResult = true;
    double sag = 0.5, length = 3.0, angle = 20.0;
    bool quality = true;
    int types[3] = {kTypeInt16, kTypeInt16, kTypeFloat64};
    std::map<int, MaterialParameters> materials;
    std::map<int, Wm4::ColorRGB> colors;
    std::map<int, Definition> definitions;

    // What the driver did.
    std::vector<std::string> loadedPaths;
    std::vector<unsigned> loadFlags;
    int unloads = 0;
    int initializes = 0;
    int shutdowns = 0;
    // Kept apart from the answers sag, length, angle, quality and types above, so a test can
    // compare what was asked for with what was reported. setCalled tells a call that passed zeros
    // from no call.
    bool setCalled = false;
    double setSag = 0, setLength = 0, setAngle = 0;
    bool setQuality = false;
    int setTypes[3] = {0, 0, 0};
    std::vector<Id> cleanedFaces;
    std::map<int, int> searchedKinds; // kind -> number of searchAttribute calls
    int liveLists() const;
    // Writing: what the export asked for; failOn names the one operation that fails.
    std::string failOn;
    bool saveFails = false;
    std::vector<std::pair<std::string, Id>> savedFiles;
    std::vector<Id> createdComponents, createdInstances;
    std::vector<CreatedBody> createdBodies;
    std::vector<CreatedMaterial> createdMaterials;
    std::vector<WrittenAttribute> writtenAttributes;

    // oxCoreTechnoInterface
    bool initializeKernel(const char*) override;
    bool shutdownKernel() override;
    // Models have to be built with these numbers, because isPart, isAssembly, isView, isBranch and
    // isLeaf compare Object::type with the same literals. For example, an object of type 529 is a
    // part and one of type 273 an assembly.
    int getBodyType() override { return 18; }
    int getInstanceType() override { return 33; }
    int getFaceType() override { return 50; }
    int getComponentType() override { return 17; }
    int getPartType() override { return 529; }
    int getAssemblyType() override { return 273; }
    int getUnloadedComponentType() override { return 785; }
    int getUnloadedAssemblyType() override { return 4881; }
    int getUnloadedPartType() override { return 8977; }
    unsigned getDefaultLoadFlags() override { return kDefaultLoadFlags; }
    // An unknown id gives false here and in the other checks built on typeOf, and does not throw
    // as at() does.
    bool isView(Id id) override { return typeOf(id) == 37; }
    bool isBranch(Id id) override { return typeOf(id) == 548; }
    bool isBranchObject(Id id) override { return isBranch(id); }
    double getUnit() override { return unit; }
    bool getKernelTessellationParameters(double& maxSag, double& maxLength, double& maxAngle, bool& highQuality,
                                         int& type1, int& type2, int& type3) override;
    bool setKernelTessellationParameters(double maxSag, double maxLength, double maxAngle, bool highQuality, int type1,
                                         int type2, int type3) override;
    int loadFile(const char* path, Id& main, unsigned flags, std::string& message) override;
    // Mind the result: in the kernel-backed class true means that the file was not written.
    bool saveFile(const char* path, Id root) override;
    void unloadModel() override;
    void setLoadMetadataFlag(unsigned& flags, bool on) override { setBit(flags, kLoadMetadata, on); }
    void setLoadAnnotationsFlag(unsigned& flags, bool on) override { setBit(flags, kLoadAnnotations, on); }
    void setLoadExternalReferencesFlag(unsigned& flags, bool on) override
    {
        setBit(flags, kLoadExternalReferences, on);
    }
    void setLoadHiddenObjectsFlag(unsigned& flags, bool on) override { setBit(flags, kLoadHiddenObjects, on); }
    bool getObjectCounts(unsigned& faces, unsigned& components, unsigned& instances) override;
    bool getObjectType(Id id, int& type) override;
    const char* getObjectName(Id id) override;
    const char* getObjectOriginalName(Id id) override;
    bool getObjectColor(Id id, uint8_t rgb[3]) override;
    bool isObjectShown(Id id) override;
    // Chooses the attribute that the three field getters below read from, so a search has to come
    // before them.
    bool searchAttribute(Id id, int kind, unsigned index) override;
    bool getAttributeDefinition(int kind, uint16_t& fieldCount, const char*& name) override;
    bool getAttributeFieldDefinition(int kind, int field, int& fieldType, const char*& name) override;
    bool getIntegerField(int field, int& value) override;
    bool getRealField(int field, double& value) override;
    bool getStringField(int field, const char*& value) override;
    uint32_t getBodyFaces(Id body) override;
    Id nextListItem(uint32_t handle) override;
    void releaseList(uint32_t handle) override;
    bool getInstanceRotation(Id instance, double matrix[16]) override;
    bool getInstanceTranslation(Id instance, double matrix[16]) override;
    bool getInstanceScale(Id instance, double matrix[16]) override;
    // Refuses for each instance, so a placement can be had only through the separate rotation,
    // translation and scale calls.
    bool getInstanceTransformation(Id, double[16]) override { return false; }
    bool getInstanceChild(Id instance, Id& child) override;
    bool cleanFaceTessellation(Id face) override;
    // Loading on demand is refused, so a scripted model must hold the contents of its components
    // from the start.
    bool loadUnloadedComponent(Id, const char*, unsigned) override { return false; }
    bool getMaterialAndColorIds(Id id, int& materialId, unsigned& colorId) override;
    bool getMaterialParameters(int materialId, Wm4::ColorRGB& diffuse, Wm4::ColorRGB& ambient, Wm4::ColorRGB& specular,
                               float& shininess, float& alpha, float& third, int& extra) override;
    bool getIndexedColor(int colorId, Wm4::ColorRGB& rgb) override;
    // Answers false even for the unloaded types 785, 4881 and 8977.
    bool isExternalReference(Id, unsigned) override { return false; }
    bool getExternalDefinition(Id, const char*&) override { return false; }
    // The count check comes first because mObjects[id] would add an empty object for an unknown
    // id. The match is exact, so a plain component of type 17 is neither a part nor an assembly.
    bool isPart(Id id) override { return mObjects.count(id) && mObjects[id].type == 529; }
    bool isAssembly(Id id) override { return mObjects.count(id) && mObjects[id].type == 273; }
    uint32_t getComponentChildren(Id component) override;
    bool getFaceTessellation(Id face, uint32_t& vertexCount, uint32_t& normalCount, uint32_t& indexCount,
                             int& vertexType, int& secondType, int& normalType, bool& flag, uint16_t& value16,
                             int& indexType, void*& vertices, void*& buffer2, void*& normals, void*& buffer4,
                             void*& buffer5, void*& indices) override;
    uint32_t getComponentViews(Id component) override;
    void getViewPlane(Id view, Wm4::Vector3<float>& origin, Wm4::Vector3<float>& normal,
                      Wm4::Vector3<float>& axis) override;
    uint32_t getViewAnnotations(Id view) override;
    uint32_t getAnnotationGeometry(Id annotation) override;
    int getBranchChildCount(Id branch) override;
    bool getBranchChild(Id branch, unsigned index, Id& child) override;
    const char* getBranchFieldName(Id branch, unsigned index) override;
    bool isLeaf(Id id) override { return typeOf(id) == 292; }
    const char* getNodeTypeName(Id id) override;
    bool isNodeOfType(Id id, const char* typeName) override;
    const double* getMatrixLeaf(Id id) override;
    const char* getStringLeaf(Id id) override;
    double getRealLeaf(Id id) override;
    int getIntegerLeaf(Id id) override;
    char getCharLeaf(Id id) override;
    bool getBoolLeaf(Id id) override;
    Id getGeometryLeaf(Id id) override;
    // Leaves the code argument untouched, whereas the kernel-backed class sets it to 0 before it
    // looks at the node.
    bool getLeaderHeadSymbol(Id, int64_t&) override { return false; }
    const char* getDimensionFakeValue(Id) override { return nullptr; }
    bool createComponent(Id parent, Id& component, Id& instance, const double matrix[16], const char* name) override;
    bool createInstance(Id parent, Id component, Id& instance, const double matrix[16]) override;
    bool createBody(Id component, unsigned vertexCount, const float* vertices, const float* normals,
                    unsigned indexCount, const unsigned* indices, Id materialId) override;
    bool defineMaterial(Id& materialId, const char* name, const Wm4::ColorRGB& diffuse, const Wm4::ColorRGB& ambient,
                        const Wm4::ColorRGB& specular, float shininess, float alpha) override;
    bool addNamedAttribute(Id id, const std::string& name, const oxVariant& value) override;
    bool setAttribute(Id id, int kind, const oxVariant& value) override;

private:
    // Changes one bit and keeps the rest: with flags 5 and bit 4, switching off gives 1 and
    // switching on again gives 5.
    static void setBit(unsigned& flags, unsigned bit, bool on) { flags = on ? flags | bit : flags & ~bit; }
    uint32_t newList(std::vector<Id> ids);
    // Looks up with find, which adds nothing to the map, and gives 0 for an unknown id. An object
    // whose type was left at its default also gives 0.
    int typeOf(Id id) const
    {
        auto it = mObjects.find(id);
        return it == mObjects.end() ? 0 : it->second.type;
    }
    const Object* leafOf(Id id, const char* typeName) const;

    std::map<Id, Object> mObjects;
    // Starts at 1 because 0 stands for no object: it is the default of the Id members and means no
    // parent in addBranch.
    Id mNextId = 1;
    // Ids of each list with a read position, since nextListItem receives only a handle and must
    // continue where the last call stopped.
    std::vector<std::pair<std::vector<Id>, std::size_t>> mLists;
    std::vector<bool> mLive;
    // Not owned. Adding to a vector can move its elements, so search again after changing an
    // object's attributes.
    const Attribute* mCurrent = nullptr;
    // Text behind the const char* results. Having several buffers lets a caller hold, say, a
    // definition name and a field name at once, but a later call of the same sort may overwrite
    // the text, so copy what has to last.
    std::string mNameBuffer;
    std::string mDefinitionBuffer;
    std::string mFieldBuffer;
    std::string mStringBuffer;
    std::string mTypeNameBuffer;
    std::string mFieldNameBuffer;
    std::string mLeafBuffer;
    double mMatrixBuffer[16] = {};
    // Kernel-owned bytes per face: positions, normals, indices.
    std::map<Id, std::array<std::vector<unsigned char>, 3>> mTessellations;
};

} // namespace ox::test
