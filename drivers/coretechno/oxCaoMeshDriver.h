#pragma once

#include "drivers/coretechno/oxCoreTechnoApi.h"
#include "drivers/coretechno/oxCoreTechnoInterface.h"

#include "platform/wm4/Wm4ColorRGB.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/io/oxCoreMeshDriver.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "system/oxVariant.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ox {

class oxAnnotationInterface;
class oxAnnotationMetaData;
class oxGeometry;
class oxMaterialState;
class oxMetadataInterface;
class oxNode;
class oxSpatial;

// Opens CAD files through the CAD kernel interface of the bridge and builds
// scene trees from them: components become nodes, instances placements,
// bodies one geometry per material, repeated parts instancing copies. Every
// step that creates a scene object is a virtual hook, so that an application
// can build its own node types. One load at a time per driver; no lock.
class OX_CORETECHNO_API oxCaoMeshDriver : public oxCoreMeshDriver {
public:
    using Id = oxCoreTechnoInterface::Id;
    using Objects = std::vector<oxPointer<oxObject>>;
    using Metadatas = std::vector<oxPointer<oxMetadataInterface>>;
    using Transformation = oxGenericTransformation<float>;

    // Messages of a failed load (the first number of each).
    enum ErrorKind : int64_t {
        kMissingInterface = 1,
        kLoadFailed = 2,
        kTessellationParameters = 3,
        kObjectCounts = 4,
        kParseFailed = 5,
        // Not a failure: the rest of the model loaded.
        kUncoveredFaces = 6,
    };

    oxCaoMeshDriver();
    ~oxCaoMeshDriver() override;

    [[nodiscard]] bool loadMeshes(Objects& out, oxIoDevice& device, oxProgressNotifierInterface* notifier,
                                  const oxVariantMapImpl& options, oxCatalog<oxImage>& images) override;
    [[nodiscard]] bool loadMeshes(Objects& out, const std::string& fileName, oxProgressNotifierInterface* notifier,
                                  const oxVariantMapImpl& options, oxCatalog<oxImage>& images) override;
    [[nodiscard]] bool saveMeshes(const Objects& objects, oxIoDevice& device, oxProgressNotifierInterface* notifier,
                                  const oxVariantMapImpl& options, bool append) override;
    [[nodiscard]] bool saveMeshes(const Objects& objects, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;

    // Tessellation settings. One not marked as set takes the kernel's value at
    // the next load, so after a load the getters tell what the kernel used.
    void setHighTesselationQuality(bool on) { mHighQuality = on, mQualitySet = true; }
    bool isHighTesselationQuality() const { return mHighQuality; }
    void unsetQuality() { mQualitySet = false; }
    bool isQualitySet() const { return mQualitySet; }
    void setMaxFaceSag(double value) { mMaxFaceSag = value, mSagSet = true; }
    double getMaxFaceSag() const { return mMaxFaceSag; }
    void unsetMaxFaceSag() { mSagSet = false; }
    bool isMaxFaceSagSet() const { return mSagSet; }
    void setMaxFaceLength(double value) { mMaxFaceLength = value, mLengthSet = true; }
    double getMaxFaceLength() const { return mMaxFaceLength; }
    void unsetMaxFaceLength() { mLengthSet = false; }
    bool isMaxFaceLengthSet() const { return mLengthSet; }
    void setMaxFaceAngle(double value) { mMaxFaceAngle = value, mAngleSet = true; }
    double getMaxFaceAngle() const { return mMaxFaceAngle; }
    void unsetMaxFaceAngle() { mAngleSet = false; }
    bool isMaxFaceAngleSet() const { return mAngleSet; }

    // Material of geometry without one of its own, and source of the values
    // that plain CAD colours lack.
    void setDefaultMaterial(oxMaterialState* material);
    oxMaterialState* getDefaultMaterial() const;

    class Session;
    struct ParseState;

protected:
    // Forces the external-reference flag for the formats whose readers need it
    // (extension in lower case).
    virtual void updateCtFlagBeforeLoad(const std::string& extension, unsigned& flags);
    [[nodiscard]] virtual bool loadCoreTechnoFile(Objects& out, const std::string& fileName,
                                                  const oxVariantMapImpl& options, int flags,
                                                  oxProgressNotifierInterface* notifier);
    // A new material; the caller takes a reference. third is not used here.
    virtual oxMaterialState* createMaterial(const Wm4::ColorRGB& diffuse, const Wm4::ColorRGB& ambient,
                                            const Wm4::ColorRGB& specular, float shininess, float alpha, float third);
    virtual oxSpatial* addIntermediateNode(Id id, oxSpatial* parent, oxSpatial* child, int bodyIndex);
    virtual oxSpatial* addBody(Id bodyId, Id parentId, const std::string& name, const Transformation& transformation,
                               const Metadatas& metadatas, const std::vector<oxPointer<oxGeometry>>& geometries,
                               oxNode* parent, bool several, int bodyIndex);
    virtual void onComponent(Id id, Id grandParentId, const Transformation& transformation, const Metadatas& metadatas,
                             const std::string& componentName);
    virtual void onXrefComponent(Id id, Id grandParentId, const Transformation& transformation,
                                 const Metadatas& metadatas, const std::string& componentName,
                                 const std::string& externalPath);
    virtual oxSpatial* addXRefComponent(Id id, const std::string& name, const Transformation& transformation,
                                        const Metadatas& metadatas, const std::string& externalPath);
    virtual oxSpatial* addComponent(Id id, const std::string& name, const Transformation& transformation,
                                    const Metadatas& metadatas, bool hasParent, bool isPart, bool isAssembly);
    virtual oxSpatial* instanciateBody(Id parentId, oxNode* parent, const Transformation& transformation,
                                       const std::string& name, Id id, oxSpatial* existing,
                                       oxVariantMapImpl& instanceMetadata);
    virtual oxSpatial* instanciateFace(Id parentId, oxNode* parent, const Transformation& transformation,
                                       const std::string& name, Id id, oxSpatial* existing,
                                       oxVariantMapImpl& instanceMetadata);
    virtual oxGeometry* instanciateGeometry(oxGeometry* geometry);
    virtual oxSpatial* instanciateComponent(Id parentId, oxNode* parent, const Transformation& transformation,
                                            const std::string& name, Id id, oxSpatial* existing,
                                            oxVariantMapImpl& instanceMetadata);

    // Materials, names and metadata of kernel objects (valid during a load).
    bool getMaterial(Id id, oxPointer<oxMaterialState>& material);
    void readSemanticMetadata(Id id, oxVariantMapImpl& values);
    void createSpatialMetadatas(Id id, Metadatas& list, bool withAnnotations, const oxVariantMapImpl* instanceValues);

    // PMI: the component's annotation views, created in metadata when it has any.
    void readAnnotationMetadata(Id componentId, oxPointer<oxAnnotationMetaData>& metadata);
    // Appends the annotation object of one kernel annotation; originals, when
    // given, receives a copy of its attribute tree.
    void parseAnnotation(Id annotationId, std::vector<oxPointer<oxAnnotationInterface>>& annotations,
                         oxVariantListImpl* originals);
    // Numbers the groups of annotations that refer to common entities.
    static void updateAnnotationGeometryReferences(std::vector<oxPointer<oxAnnotationInterface>>& annotations);
    // Markup tag to its GD&T symbol, handed to the PMI builder.
    const std::map<std::string, std::string>& getSymbolTable() const { return mSymbols; }

    // The instancing copy: shares buffers and states, recursive over nodes.
    static oxSpatial* MakeInstanceCopy(const oxSpatial* source);

    oxCoreTechnoInterface* getInterface() const { return mInterface; }

private:
    using ParseFunction = bool (oxCaoMeshDriver::*)(ParseState&);

    void fillParseTable();
    bool setTesselationParameters();
    std::string getObjectName(Id id);
    std::string getObjectOriginalName(Id id);

    bool parseMainObject(Id id, const std::string& fileName);
    bool parseElement(ParseState& state);
    bool parseInstance(ParseState& state);
    bool parseBody(ParseState& state);
    bool parseFace(ParseState& state);
    bool parsePart(ParseState& state);
    bool parseAssembly(ParseState& state);
    bool parseComponent(ParseState& state);
    bool parseUnloadedPart(ParseState& state);
    bool parseUnloadedAssembly(ParseState& state);
    bool parseUnloadedComponent(ParseState& state);
    bool parseChild(ParseState& state, int type);

    bool buildFace(Id faceId, oxPointer<oxGeometry>& geometry, uint32_t& vertexOffset, uint32_t& indexOffset,
                   int recordIndex);
    bool buildGeometry(oxPointer<oxGeometry>& geometry, Id faceId, const std::string& name, int faceIndex);
    // One geometry over the faces' triangles, none when they have none; an
    // empty geometry when geometry is not loaded.
    bool buildGroupGeometry(const std::vector<Id>& faces, oxPointer<oxGeometry>& geometry);
    bool buildGeometries(std::vector<oxPointer<oxGeometry>>& geometries, Id bodyId, const std::string& name,
                         int bodyIndex, oxPointer<oxMaterialState>& inheritedMaterial);

    void readSingleValues(Id id, int kind, oxVariantMapImpl& values);
    void readRecords(Id id, int kind, oxVariantMapImpl& values);
    void readNameValuePairs(Id id, int kind, oxVariantMapImpl& values);
    bool readField(int field, int type, oxVariant& value);

    // Export.
    struct CTSaveCtx;
    bool buildCtSaveModelRecurse(const oxSpatial* spatial, Id& componentId, Id parentId, CTSaveCtx& ctx);
    bool writeSemanticMetadata(Id id, const oxVariantMapImpl& values);

    oxPointer<oxMaterialState> mDefaultMaterial;
    std::map<std::string, std::string> mSymbols;
    std::map<int, ParseFunction> mParseTable;
    std::unique_ptr<Session> mSession;
    // Faces of the last load that the kernel gave no triangles.
    unsigned mUncoveredFaces = 0;
    oxCoreTechnoInterface* mInterface = nullptr;
    double mMaxFaceSag = 0;
    double mMaxFaceLength = 0;
    double mMaxFaceAngle = 0;
    bool mHighQuality = false;
    bool mQualitySet = false;
    bool mSagSet = false;
    bool mLengthSet = false;
    bool mAngleSet = false;
    bool mLoadGeometry = true;
    bool mAddOriginalFileName = true;
};

} // namespace ox
