#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/textures/oxTexture.h"

#include <array>

namespace ox {

// An environment map of six face images (+X, -X, +Y, -Y, +Z, -Z, the upload
// order), normally mip-mapped. Every cube texture has its own physical id.
// From 6.00 on its record refers to its faces, so that they survive a save
// and reload; records without them (as older writers made) load with empty faces.
class OX_SCENEGRAPH_API oxCubeTexture : public oxTexture {
    OX_DECLARE_RTTI
public:
    using Faces = std::array<oxPointer<oxImage>, 6>;

    oxCubeTexture();
    oxCubeTexture(const char* name, const Faces& faces);
    ~oxCubeTexture() override;

    void SetImages(const Faces& faces) { mFaces = faces; }
    const Faces& getCubeImages() const { return mFaces; }
    // i from 0 to 5.
    const oxPointer<oxImage>& getCubeImage(int i) const { return mFaces[size_t(i)]; }
    oxPointer<oxImage>& editCubeImage(int i) { return mFaces[size_t(i)]; }

    // The faces are set with SetImages only.
    void SetImage(oxImage*) override {}
    uint64_t getPhysicalIdIndex() const override;
    // Of face 0; 0 without it.
    int getFormat() const override;
    int getDimension() const override { return 2; }
    virtual uint32_t GetGPUSize() const;

    // oxDynamicLoadingResource
    oxDynamicLoadingResourceHandler* createHandler() const override;
    uint32_t getResourceHandlerType() const override { return msCubeTextureHandlerID; }

    // oxObject
    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // The texture comparison; the faces are not compared.
    bool Equals(const oxRttiInterface* other) const override;
    // The texture part; the faces are not copied.
    bool Clone(oxRttiInterface*& target) const override;
    oxObject* GetObjectByName(const std::string& name) override;
    void GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects) override;
    oxObject* GetObjectByID(uint32_t id) override;

    static uint32_t GetResourceHandlerType() { return msCubeTextureHandlerID; }
    static bool RegisterRequests();
    static bool UnregisterRequests();

private:
    bool hasFaceLinks(const oxBaseStream& stream) const;

    static uint32_t msCubeTextureHandlerID;

    Faces mFaces;
    bool mLoadedFaceLinks = false;
};

} // namespace ox
