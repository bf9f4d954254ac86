/*
 * Declares the concrete adapter that lets callers use the CAD kernel through the abstract
 * interface, and the exported C function that hands it out. Callers refer to objects by Id and get
 * results through reference parameters, with a bool or int as status. Queries that yield several
 * ids return a uint32_t handle, which is walked with nextListItem and given back with releaseList.
 * Working state sits behind a private pointer, so users of this header don't depend on its layout.
 */
#pragma once

#include "drivers/coretechno/oxCoreTechnoInterface.h"
#include "drivers/coretechnoimpl/oxCoreTechnoImplementationApi.h"

#include <memory>
#include <string>

namespace ox {

// The kernel interface over the CAD kernel layer: texts live in buffers of
// the adapter, kernel id lists become numbered handles, attribute kinds and
// data types are translated, and two pieces of PMI markup are read from the
// attribute trees directly.
class oxCoreTechnoImplementation : public oxCoreTechnoInterface {
public:
    oxCoreTechnoImplementation();
    // Defined out of line because Private is incomplete here and unique_ptr needs the full type to
    // delete it. The override also shows that the base destructor is virtual, so deleting through
    // an oxCoreTechnoInterface pointer runs this one.
    ~oxCoreTechnoImplementation() override;

    bool initializeKernel(const char* workFolderUtf8) override;
    bool shutdownKernel() override;
    int getBodyType() override { return 18; }
    int getInstanceType() override { return 33; }
    int getFaceType() override { return 50; }
    // The component codes share the low byte 0x11: 17 is 0x11, 273 is 0x111, 529 is 0x211 and 785
    // is 0x311. Comparing a type with 17 alone therefore misses the other codes.
    int getComponentType() override { return 17; }
    int getPartType() override { return 529; }
    int getAssemblyType() override { return 273; }
    // 785 contains all the bits of both 273 and 529, so a mask test for either also matches
    // unloaded components. 4881 and 8977 add 0x1000 and 0x2000 to it.
    int getUnloadedComponentType() override { return 785; }
    int getUnloadedAssemblyType() override { return 4881; }
    int getUnloadedPartType() override { return 8977; }
    unsigned getDefaultLoadFlags() override { return kDefaultLoadFlags; }
    bool isView(Id id) override;
    bool isBranch(Id id) override;
    bool isBranchObject(Id id) override;
    double getUnit() override;
    bool getKernelTessellationParameters(double& maxSag, double& maxLength, double& maxAngle, bool& highQuality,
                                         int& type1, int& type2, int& type3) override;
    bool setKernelTessellationParameters(double maxSag, double maxLength, double maxAngle, bool highQuality, int type1,
                                         int type2, int type3) override;
    int loadFile(const char* path, Id& mainObject, unsigned loadFlags, std::string& message) override;
    bool saveFile(const char* path, Id rootComponent) override;
    void unloadModel() override;
    // These setters edit the caller's own flag word in place. loadFile takes the flags by value,
    // so set them before that call.
    void setLoadMetadataFlag(unsigned& flags, bool on) override;
    void setLoadAnnotationsFlag(unsigned& flags, bool on) override;
    void setLoadExternalReferencesFlag(unsigned& flags, bool on) override;
    void setLoadHiddenObjectsFlag(unsigned& flags, bool on) override;
    bool getObjectCounts(unsigned& faces, unsigned& components, unsigned& instances) override;
    bool getObjectType(Id id, int& type) override;
    const char* getObjectName(Id id) override;
    const char* getObjectOriginalName(Id id) override;
    bool getObjectColor(Id id, uint8_t rgb[3]) override;
    bool isObjectShown(Id id) override;
    bool searchAttribute(Id id, int kind, unsigned index) override;
    bool getAttributeDefinition(int kind, uint16_t& fieldCount, const char*& name) override;
    bool getAttributeFieldDefinition(int kind, int field, int& fieldType, const char*& name) override;
    // The field getters take only a field number, so the attribute they read must have been
    // selected beforehand, with searchAttribute.
    bool getIntegerField(int field, int& value) override;
    bool getRealField(int field, double& value) override;
    bool getStringField(int field, const char*& value) override;
    uint32_t getBodyFaces(Id body) override;
    Id nextListItem(uint32_t handle) override;
    void releaseList(uint32_t handle) override;
    // An array parameter is really a pointer, so the compiler doesn't check its size; the caller
    // must supply room for 16 doubles.
    bool getInstanceRotation(Id instance, double matrix[16]) override;
    bool getInstanceTranslation(Id instance, double matrix[16]) override;
    bool getInstanceScale(Id instance, double matrix[16]) override;
    bool getInstanceTransformation(Id instance, double matrix[16]) override;
    bool getInstanceChild(Id instance, Id& child) override;
    bool cleanFaceTessellation(Id face) override;
    bool loadUnloadedComponent(Id component, const char* path, unsigned flags) override;
    bool getMaterialAndColorIds(Id id, int& materialId, unsigned& colorId) override;
    bool getMaterialParameters(int materialId, Wm4::ColorRGB& diffuse, Wm4::ColorRGB& ambient, Wm4::ColorRGB& specular,
                               float& shininess, float& alpha, float& third, int& extra) override;
    bool getIndexedColor(int colorId, Wm4::ColorRGB& rgb) override;
    bool isExternalReference(Id id, unsigned loadFlags) override;
    bool getExternalDefinition(Id component, const char*& path) override;
    bool isPart(Id id) override;
    bool isAssembly(Id id) override;
    uint32_t getComponentChildren(Id component) override;
    // The buffers come back untyped. Choose the cast from the returned type codes, and stay within
    // the returned counts when reading.
    bool getFaceTessellation(Id face, uint32_t& vertexCount, uint32_t& normalCount, uint32_t& indexCount,
                             int& vertexType, int& secondType, int& normalType, bool& flag, uint16_t& value16,
                             int& indexType, void*& vertices, void*& buffer2, void*& normals, void*& buffer4,
                             void*& buffer5, void*& indices) override;

    uint32_t getComponentViews(Id component) override;
    void getViewPlane(Id view, Wm4::Vector3<float>& origin, Wm4::Vector3<float>& normal,
                      Wm4::Vector3<float>& axis) override;
    uint32_t getViewAnnotations(Id view) override;
    uint32_t getAnnotationGeometry(Id annotation) override;
    // The count is signed but getBranchChild takes an unsigned index. Check for a negative count
    // before converting, since -1 would become a huge limit.
    int getBranchChildCount(Id branch) override;
    bool getBranchChild(Id branch, unsigned index, Id& child) override;
    const char* getBranchFieldName(Id branch, unsigned index) override;
    bool isLeaf(Id id) override;
    const char* getNodeTypeName(Id id) override;
    bool isNodeOfType(Id id, const char* typeName) override;
    const double* getMatrixLeaf(Id id) override;
    const char* getStringLeaf(Id id) override;
    // Leaf getters have no status result, so a returned zero doesn't tell a real value from a
    // failure; check the node's type first.
    double getRealLeaf(Id id) override;
    int getIntegerLeaf(Id id) override;
    char getCharLeaf(Id id) override;
    bool getBoolLeaf(Id id) override;
    Id getGeometryLeaf(Id id) override;
    bool getLeaderHeadSymbol(Id leaderNode, int64_t& code) override;
    const char* getDimensionFakeValue(Id dimensionNode) override;
    // Yields both the new component and its first instance; pass the component to createInstance
    // to place it again.
    bool createComponent(Id parent, Id& component, Id& instance, const double matrix[16], const char* name) override;
    bool createInstance(Id parent, Id component, Id& instance, const double matrix[16]) override;
    // Normals have no count of their own; vertexCount and indexCount are the only sizes passed.
    bool createBody(Id component, unsigned vertexCount, const float* vertices, const float* normals,
                    unsigned indexCount, const unsigned* indices, Id materialId) override;
    bool defineMaterial(Id& materialId, const char* name, const Wm4::ColorRGB& diffuse, const Wm4::ColorRGB& ambient,
                        const Wm4::ColorRGB& specular, float shininess, float alpha) override;
    bool addNamedAttribute(Id id, const std::string& name, const oxVariant& value) override;
    bool setAttribute(Id id, int kind, const oxVariant& value) override;

    using Version = oxCoreTechnoVersionRecord;

private:
    struct Private;
    // Sole owner of the hidden state, which also makes the adapter non-copyable.
    std::unique_ptr<Private> mPrivate;
    // Starts as all zeros, which is not an identity transform.
    double mMatrix[16] = {};
};

} // namespace ox

// The adapter's one entry point, looked up by name: a new interface owned by the caller.
extern "C" OX_CORETECHNOIMPL_API ox::oxCoreTechnoInterface* getCoreTechnoImplementation();
