#pragma once

#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4Vector3.h"
#include "system/oxVariant.h"

#include <cstdint>
#include <string>

namespace ox {

// The only door between the CAD bridge and the CAD kernel. The bridge and the
// kernel adapter are built apart and meet only through this table of virtual
// functions: the order of the declarations below is a binary contract, and a
// slot is never moved, removed or inserted. The class is header-only so that
// neither library links the other.
//
// Conventions: kernel objects are 64-bit ids, 0 for none; lists are handles,
// 0 for failure, read with nextListItem and freed with releaseList (and all
// at once by unloadModel); returned texts belong to the implementation and
// live until the next call that shares their buffer (getObjectName,
// getObjectOriginalName and getExternalDefinition share one). Matrices are 16
// doubles, column-major, translation in elements 12 to 14. One thread at a
// time uses an interface object.
class oxCoreTechnoInterface {
public:
    using Id = uint64_t;

    // 0: the implementation frees its lists and buffers. shutdownKernel comes first.
    virtual ~oxCoreTechnoInterface() = default;

    // 1, 2
    virtual bool initializeKernel(const char* workFolderUtf8) = 0;
    virtual bool shutdownKernel() = 0;

    // 3 to 11: object type codes (18, 33, 50, 17, 529, 273, 785, 4881, 8977).
    virtual int getBodyType() = 0;
    virtual int getInstanceType() = 0;
    virtual int getFaceType() = 0;
    virtual int getComponentType() = 0;
    virtual int getPartType() = 0;
    virtual int getAssemblyType() = 0;
    virtual int getUnloadedComponentType() = 0;
    virtual int getUnloadedAssemblyType() = 0;
    virtual int getUnloadedPartType() = 0;

    // 12: 0x01000F99.
    virtual unsigned getDefaultLoadFlags() = 0;
    // 13 to 15
    virtual bool isView(Id id) = 0;
    virtual bool isBranch(Id id) = 0;
    virtual bool isBranchObject(Id id) = 0;
    // 16: the loaded model's length unit, 0 when unknown.
    virtual double getUnit() = 0;

    // 17, 18: data types are the codes below (kTypeFloat32 ...).
    virtual bool getKernelTessellationParameters(double& maxSag, double& maxLength, double& maxAngle,
                                                 bool& highQuality, int& type1, int& type2, int& type3) = 0;
    virtual bool setKernelTessellationParameters(double maxSag, double maxLength, double maxAngle, bool highQuality,
                                                 int type1, int type2, int type3) = 0;

    // 19: 0 loaded, 2 empty assembly, 1 any other failure ("CT error code N").
    virtual int loadFile(const char* path, Id& mainObject, unsigned loadFlags, std::string& message) = 0;
    // 20: true on failure.
    virtual bool saveFile(const char* path, Id rootComponent) = 0;
    // 21
    virtual void unloadModel() = 0;

    // 22 to 25: bits 0x20000, 0x80000, 0x80, 0x20.
    virtual void setLoadMetadataFlag(unsigned& flags, bool on) = 0;
    virtual void setLoadAnnotationsFlag(unsigned& flags, bool on) = 0;
    virtual void setLoadExternalReferencesFlag(unsigned& flags, bool on) = 0;
    virtual void setLoadHiddenObjectsFlag(unsigned& flags, bool on) = 0;

    // 26 to 31
    virtual bool getObjectCounts(unsigned& faces, unsigned& components, unsigned& instances) = 0;
    virtual bool getObjectType(Id id, int& type) = 0;
    // Null when the object has no such attribute.
    virtual const char* getObjectName(Id id) = 0;
    virtual const char* getObjectOriginalName(Id id) = 0;
    virtual bool getObjectColor(Id id, uint8_t rgb[3]) = 0;
    virtual bool isObjectShown(Id id) = 0;

    // 32 to 37: attributes. searchAttribute makes one attribute current; the
    // field reads read the current one. Field types: 0 integer, 1 real, 2 string, 4 none.
    virtual bool searchAttribute(Id id, int kind, unsigned index) = 0;
    virtual bool getAttributeDefinition(int kind, uint16_t& fieldCount, const char*& name) = 0;
    virtual bool getAttributeFieldDefinition(int kind, int field, int& fieldType, const char*& name) = 0;
    virtual bool getIntegerField(int field, int& value) = 0;
    virtual bool getRealField(int field, double& value) = 0;
    virtual bool getStringField(int field, const char*& value) = 0;

    // 38 to 40: lists.
    virtual uint32_t getBodyFaces(Id body) = 0;
    virtual Id nextListItem(uint32_t handle) = 0;
    virtual void releaseList(uint32_t handle) = 0;

    // 41 to 46
    virtual bool getInstanceRotation(Id instance, double matrix[16]) = 0;
    virtual bool getInstanceTranslation(Id instance, double matrix[16]) = 0;
    virtual bool getInstanceScale(Id instance, double matrix[16]) = 0;
    virtual bool getInstanceTransformation(Id instance, double matrix[16]) = 0;
    virtual bool getInstanceChild(Id instance, Id& child) = 0;
    virtual bool cleanFaceTessellation(Id face) = 0;

    // 47 to 56
    virtual bool loadUnloadedComponent(Id component, const char* path, unsigned flags) = 0;
    virtual bool getMaterialAndColorIds(Id id, int& materialId, unsigned& colorId) = 0;
    // Colours 0 to 1, shininess 0 to 128, alpha 1 for opaque.
    virtual bool getMaterialParameters(int materialId, Wm4::ColorRGB& diffuse, Wm4::ColorRGB& ambient,
                                       Wm4::ColorRGB& specular, float& shininess, float& alpha, float& third,
                                       int& extra) = 0;
    virtual bool getIndexedColor(int colorId, Wm4::ColorRGB& rgb) = 0;
    virtual bool isExternalReference(Id id, unsigned loadFlags) = 0;
    virtual bool getExternalDefinition(Id component, const char*& path) = 0;
    virtual bool isPart(Id id) = 0;
    virtual bool isAssembly(Id id) = 0;
    virtual uint32_t getComponentChildren(Id component) = 0;
    // The buffers belong to the kernel until cleanFaceTessellation or unloadModel.
    virtual bool getFaceTessellation(Id face, uint32_t& vertexCount, uint32_t& normalCount, uint32_t& indexCount,
                                     int& vertexType, int& secondType, int& normalType, bool& flag,
                                     uint16_t& value16, int& indexType, void*& vertices, void*& buffer2,
                                     void*& normals, void*& buffer4, void*& buffer5, void*& indices) = 0;

    // 57 to 75: views and attribute trees.
    virtual uint32_t getComponentViews(Id component) = 0;
    virtual void getViewPlane(Id view, Wm4::Vector3<float>& origin, Wm4::Vector3<float>& normal,
                              Wm4::Vector3<float>& axis) = 0;
    virtual uint32_t getViewAnnotations(Id view) = 0;
    virtual uint32_t getAnnotationGeometry(Id annotation) = 0;
    virtual int getBranchChildCount(Id branch) = 0;
    virtual bool getBranchChild(Id branch, unsigned index, Id& child) = 0;
    virtual const char* getBranchFieldName(Id branch, unsigned index) = 0;
    virtual bool isLeaf(Id id) = 0;
    virtual const char* getNodeTypeName(Id id) = 0;
    virtual bool isNodeOfType(Id id, const char* typeName) = 0;
    virtual const double* getMatrixLeaf(Id id) = 0;
    virtual const char* getStringLeaf(Id id) = 0;
    virtual double getRealLeaf(Id id) = 0;
    virtual int getIntegerLeaf(Id id) = 0;
    virtual char getCharLeaf(Id id) = 0;
    virtual bool getBoolLeaf(Id id) = 0;
    virtual Id getGeometryLeaf(Id id) = 0;
    virtual bool getLeaderHeadSymbol(Id leaderNode, int64_t& code) = 0;
    virtual const char* getDimensionFakeValue(Id dimensionNode) = 0;

    // 76 to 81: writing a model.
    virtual bool createComponent(Id parent, Id& component, Id& instance, const double matrix[16],
                                 const char* name) = 0;
    virtual bool createInstance(Id parent, Id component, Id& instance, const double matrix[16]) = 0;
    virtual bool createBody(Id component, unsigned vertexCount, const float* vertices, const float* normals,
                            unsigned indexCount, const unsigned* indices, Id materialId) = 0;
    virtual bool defineMaterial(Id& materialId, const char* name, const Wm4::ColorRGB& diffuse,
                                const Wm4::ColorRGB& ambient, const Wm4::ColorRGB& specular, float shininess,
                                float alpha) = 0;
    virtual bool addNamedAttribute(Id id, const std::string& name, const oxVariant& value) = 0;
    virtual bool setAttribute(Id id, int kind, const oxVariant& value) = 0;

    // Tessellation data types of slots 17, 18 and 56.
    static constexpr int kTypeNone = 0;
    static constexpr int kTypeUInt8 = 1;
    static constexpr int kTypeInt8 = 2;
    static constexpr int kTypeUInt16 = 3;
    static constexpr int kTypeInt16 = 4;
    static constexpr int kTypeUInt32 = 5;
    static constexpr int kTypeFloat32 = 9;
    static constexpr int kTypeFloat64 = 10;

    // Load-flag bits.
    static constexpr unsigned kLoadHiddenObjects = 0x20;
    static constexpr unsigned kUnloadedPartsAreNotExternal = 0x40;
    static constexpr unsigned kLoadExternalReferences = 0x80;
    static constexpr unsigned kLoadMetadata = 0x20000;
    static constexpr unsigned kLoadAnnotations = 0x80000;
    static constexpr unsigned kDefaultLoadFlags = 0x01000F99;

protected:
    oxCoreTechnoInterface() = default;
    oxCoreTechnoInterface(const oxCoreTechnoInterface&) = default;
    oxCoreTechnoInterface& operator=(const oxCoreTechnoInterface&) = default;
};

// The version record both libraries report: they are released together.
struct oxCoreTechnoVersionRecord {
    static unsigned int GetMajor() { return 3; }
    static unsigned int GetMinor() { return 0; }
    static unsigned int GetRelease() { return 0; }
    static unsigned int GetRevision() { return 9799; }
    static unsigned short GetYear() { return 2020; }
    static unsigned char GetMonth() { return 3; }
    static std::string GetDescStringMajorMinor(bool = false) { return "3.0"; }
    static std::string GetDescStringMajorMinorRelease(bool = false) { return "3.0.0"; }
    static std::string GetDescStringMajorMinorReleaseRevision(bool = false) { return "3.0.0.9799"; }
    static std::string GetDescStringMajorMinorReleaseRevisionDate() { return "3.0.0.9799 2020-3"; }
};

} // namespace ox
