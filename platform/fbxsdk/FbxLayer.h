#pragma once

#include "platform/fbxsdk/FbxSdkApi.h"
#include "platform/fbxsdk/FbxTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace ox::fbx {

class FbxStream;

// The array of an element, with the accessors of the FBX arrays.
template <class T>
class FbxLayerElementArrayTemplate {
public:
    int GetCount() const { return int(mValues.size()); }
    T GetAt(int index) const { return mValues[size_t(index)]; }
    void SetAt(int index, const T& value) { mValues[size_t(index)] = value; }
    int Add(const T& value)
    {
        mValues.push_back(value);
        return int(mValues.size()) - 1;
    }
    void Resize(int count) { mValues.resize(size_t(count)); }
    void Clear() { mValues.clear(); }
    std::vector<T>& values() { return mValues; }
    const std::vector<T>& values() const { return mValues; }

private:
    std::vector<T> mValues;
};

// One channel of per-corner data and how it maps onto the mesh.
class OX_FBXSDK_API FbxLayerElement {
public:
    enum EMappingMode { eNone = 0, eByControlPoint = 1, eByPolygonVertex = 2, eByPolygon = 3, eByEdge = 4, eAllSame = 5 };
    enum EReferenceMode { eDirect = 0, eIndex = 1, eIndexToDirect = 2 };
    enum EType { eTextureDiffuse = 14 };
    // Material channel property names; entry 0 is the diffuse colour.
    static const char* const sTextureChannelNames[];

    explicit FbxLayerElement(const char* name) : mName(name ? name : "") {}
    virtual ~FbxLayerElement();

    const char* GetName() const { return mName.c_str(); }
    void SetName(const char* name) { mName = name ? name : ""; }
    EMappingMode GetMappingMode() const { return mMapping; }
    void SetMappingMode(EMappingMode mode) { mMapping = mode; }
    EReferenceMode GetReferenceMode() const { return mReference; }
    void SetReferenceMode(EReferenceMode mode) { mReference = mode; }
    FbxLayerElementArrayTemplate<int>& GetIndexArray() { return mIndices; }
    const FbxLayerElementArrayTemplate<int>& GetIndexArray() const { return mIndices; }

    // Position in the direct array of the value of one polygon corner, by
    // the mapping and reference modes; -1 when the element gives it none
    // (no mapping, by edge, index-only reference, an index outside the
    // index array). Index values are sign-extended.
    int64_t GetValueIndex(int polygon, int polygonVertex, int controlPoint) const;

    virtual bool writeTo(FbxStream& stream) const;
    virtual bool readFrom(const FbxStream& stream);

private:
    std::string mName;
    EMappingMode mMapping = eNone;
    EReferenceMode mReference = eDirect;
    FbxLayerElementArrayTemplate<int> mIndices;
};

template <class T>
class OX_FBXSDK_API FbxLayerElementTemplate : public FbxLayerElement {
public:
    using FbxLayerElement::FbxLayerElement;
    FbxLayerElementArrayTemplate<T>& GetDirectArray() { return mDirect; }
    const FbxLayerElementArrayTemplate<T>& GetDirectArray() const { return mDirect; }
    bool writeTo(FbxStream& stream) const override;
    bool readFrom(const FbxStream& stream) override;

private:
    FbxLayerElementArrayTemplate<T> mDirect;
};

extern template class OX_FBXSDK_API FbxLayerElementTemplate<FbxVector4>;
extern template class OX_FBXSDK_API FbxLayerElementTemplate<FbxVector2>;

using FbxLayerElementNormal = FbxLayerElementTemplate<FbxVector4>;
using FbxLayerElementTangent = FbxLayerElementTemplate<FbxVector4>;
using FbxLayerElementBinormal = FbxLayerElementTemplate<FbxVector4>;
using FbxLayerElementUV = FbxLayerElementTemplate<FbxVector2>;
using FbxLayerElementMaterial = FbxLayerElement;
// RGBA.
using FbxLayerElementVertexColor = FbxLayerElementTemplate<FbxVector4>;

// One layer of a mesh: at most one element of each kind, UV sets by channel.
class OX_FBXSDK_API FbxLayer {
public:
    FbxLayer();
    ~FbxLayer();
    FbxLayer(const FbxLayer&) = delete;
    FbxLayer& operator=(const FbxLayer&) = delete;

    FbxLayerElementNormal* GetNormals() const { return mNormals.get(); }
    FbxLayerElementTangent* GetTangents() const { return mTangents.get(); }
    FbxLayerElementBinormal* GetBinormals() const { return mBinormals.get(); }
    FbxLayerElementMaterial* GetMaterials() const { return mMaterials.get(); }
    FbxLayerElementVertexColor* GetVertexColors() const { return mVertexColors.get(); }
    // The layer owns what it is given.
    void SetNormals(FbxLayerElementNormal* element) { mNormals.reset(element); }
    void SetTangents(FbxLayerElementTangent* element) { mTangents.reset(element); }
    void SetBinormals(FbxLayerElementBinormal* element) { mBinormals.reset(element); }
    void SetMaterials(FbxLayerElementMaterial* element) { mMaterials.reset(element); }
    void SetVertexColors(FbxLayerElementVertexColor* element) { mVertexColors.reset(element); }
    void SetUVs(FbxLayerElementUV* element, int channel = FbxLayerElement::eTextureDiffuse);
    FbxLayerElementUV* GetUVs(int channel = FbxLayerElement::eTextureDiffuse) const;
    std::vector<const FbxLayerElementUV*> GetUVSets() const;
    std::vector<int> GetUVSetChannels() const;

    bool writeTo(FbxStream& stream) const;
    bool readFrom(const FbxStream& stream);

private:
    std::unique_ptr<FbxLayerElementNormal> mNormals;
    std::unique_ptr<FbxLayerElementTangent> mTangents;
    std::unique_ptr<FbxLayerElementBinormal> mBinormals;
    std::unique_ptr<FbxLayerElementMaterial> mMaterials;
    std::unique_ptr<FbxLayerElementVertexColor> mVertexColors;
    std::vector<std::pair<int, std::unique_ptr<FbxLayerElementUV>>> mUVs;
};

} // namespace ox::fbx
