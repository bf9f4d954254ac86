#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/resources/oxBindable.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"

#include "platform/wm4/Wm4ColorRGBA.h"
#include "platform/wm4/Wm4Vector2.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox {

class oxImage;
class oxPhysicalTextureId;
class oxResourceIdentifier;

// How an image is applied to a surface: its role in the material, filtering,
// wrapping and coordinates. The image is not part of the record: streams bind
// it by the texture's name at link time. The GPU side is a physical id shared
// by every texture of the same base type over the same image.
class OX_SCENEGRAPH_API oxTexture : public oxObject, public oxDynamicLoadingResource {
    OX_DECLARE_RTTI
public:
    enum FilterType : int32_t {
        NEAREST,
        LINEAR,
        NEAREST_NEAREST,
        NEAREST_LINEAR,
        LINEAR_NEAREST,
        LINEAR_LINEAR,
        MAX_FILTER_TYPES
    };
    enum WrapType : int32_t { CLAMP, REPEAT, MIRRORED_REPEAT, CLAMP_BORDER, CLAMP_EDGE, MAX_WRAP_TYPES };
    // Low byte: the base type; second byte: the role of a compound texture's map.
    enum TexType : int32_t {
        DIFFUSE = 0x0001,
        SELF_ILLUM = 0x0002,
        SPECULAR = 0x0004,
        SPECULAR_LEVEL = 0x0008,
        BUMP = 0x0010,
        REFLECTION = 0x0020,
        OPACITY = 0x0040,
        LIGHT = 0x0080,
        MIX_FIRST = 0x0100,
        MIX_SECOND = 0x0200,
        MIX_CACHE = 0x0400,
        FALLOFF_FIRST = 0x0800,
        FALLOFF_SECOND = 0x1000,
    };
    enum CompoundTexture : int32_t { CT_NONE = 0, CT_MIX = 1, CT_FALLOFF = 2, CT_VOLUME = 4, CT_CUBE = 6 };
    enum TexCoordMode : int32_t { TCM_CHANNEL = 0, TCM_SPHERICAL = 1 };
    // 0 takes an opacity texture's opacity from the alpha channel.
    enum AlphaSource : int32_t { AS_ALPHA = 0, AS_DEFAULT = 2 };

    static const char* const ms_aacFilterType[MAX_FILTER_TYPES];
    static const char* const ms_aacWrapType[MAX_WRAP_TYPES];
    static const char* const ms_aaxTexType[16];

    oxTexture();
    // name null: the image's name. update: look the physical id up at once.
    oxTexture(const char* name, oxImage* image, CompoundTexture compound, bool update);
    oxTexture(const oxTexture&) = delete;
    oxTexture& operator=(const oxTexture&) = delete;
    ~oxTexture() override;

    // A new texture over the catalog image of that name; null when there is none.
    template <class Catalog>
    static oxTexture* Load(const std::string& name, const Catalog& catalog)
    {
        oxImage* image = catalog.Lookup(name);
        return image ? new oxTexture(name.c_str(), image, CT_NONE, true) : nullptr;
    }

    FilterType GetFilterType() const { return mFilterType; }
    virtual void SetFilterType(FilterType type) { mFilterType = type; }
    // axis 0 to 2.
    WrapType GetWrapType(int axis) const { return mWrapType[axis]; }
    void SetWrapType(int axis, WrapType type) { mWrapType[axis] = type; }
    int getBaseTexType() const { return mTexType & 0xFF; }
    // Keeps the sub type; reflection, opacity and volume textures never mip-map.
    void setBaseTexType(int type);
    int getSubTexType() const { return mTexType & ~0xFF; }
    void setSubTexType(int type) { mTexType = (mTexType & 0xFF) | type; }
    int getTexType() const { return mTexType; }
    CompoundTexture getCompoundType() const { return mCompound; }
    void setCompoundType(CompoundTexture compound) { mCompound = compound; }
    TexCoordMode GetTexCoordMode() const { return mTexCoordMode; }
    void SetTexCoordMode(TexCoordMode mode) { mTexCoordMode = mode; }
    AlphaSource GetAlphaSource() const { return mAlphaSource; }
    void SetAlphaSource(AlphaSource source) { mAlphaSource = source; }
    Wm4::ColorRGBA GetBorderColor() const { return mBorderColor; }
    void SetBorderColor(const Wm4::ColorRGBA& color) { mBorderColor = color; }
    float GetAnisotropyValue() const { return mAnisotropy; }
    void SetAnisotropyValue(float value) { mAnisotropy = value; }
    float GetAmount() const { return mAmount; }
    void SetAmount(float amount) { mAmount = amount; }
    int GetChannel() const { return mChannel; }
    void SetChannel(int channel) { mChannel = channel; }
    int getTiling() const { return mTiling; }
    void setTiling(int tiling) { mTiling = tiling; }
    const Wm4::Vector2<float>& GetUVOffset() const { return mUVOffset; }
    void SetUVOffset(const Wm4::Vector2<float>& offset) { mUVOffset = offset; }

    void SetBaptismName(const std::string& name) { mName = name; }
    OX_NO_CONTROLLERS()
    void SetName(const std::string& name) override { mName = name; }
    const std::string& GetName() const override { return mName; }

    oxImage* GetImage() const { return mImage.get(); }
    oxPointer<oxImage>& GetImagePtr() { return mImage; }
    // Keeps an existing physical id even when the image changes.
    virtual void SetImage(oxImage* image);
    const oxPointer<oxPhysicalTextureId>& GetPhysicalId() const { return mPhysicalId; }
    void setPhysicalId(const oxPointer<oxPhysicalTextureId>& id);
    // Shares the hardware renderer's physical id of this texture's index.
    void updatePhysicalID();

    virtual oxResourceIdentifier* getIdentifier() const;
    virtual void release();
    virtual void onLoad(oxBindable::ReleaseFunction release, oxResourceIdentifier* identifier);
    // Base type byte | image object id << 16; 0 without image.
    virtual uint64_t getPhysicalIdIndex() const;
    virtual int getFormat() const;
    virtual int getDimension() const;
    virtual int getMipNumber() const;
    // False, adding nothing: the holder lists the texture itself.
    virtual bool getResources(std::vector<oxDynamicLoadingResource*>& resources);

    // The name at that index of ms_aaxTexType, empty out of range.
    static std::string GetStringTexName(int index);
    // The ordinal of a type word in streams up to 6.08 (13 for none), and back.
    static int32_t TypeWordToOrdinal(int32_t word);
    static int32_t OrdinalToTypeWord(int32_t ordinal);

    // oxDynamicLoadingResource
    uint64_t getResourceID() const override;
    oxDynamicLoadingResourceHandler* createHandler() const override;
    uint32_t getResourceType() const override { return msTextureID; }
    uint32_t getResourceHandlerType() const override { return msTextureHandlerID; }
    // A full mip-map chain of the image.
    uint32_t getGPUSize() const override;
    bool isGPUResident() const override { return getIdentifier() != nullptr; }
    bool isGPUFreeable() const override { return GetReferences() == 1; }
    uint32_t getCPUSize() const override;
    bool isCPUResident() const override;
    bool isCPUFreeable() const override;
    std::string getTypeName() const override { return GetType().GetName(); }

    // oxObject
    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Register(oxBaseStream& stream) const override;
    bool PostLink() override { return true; }
    // Every parameter; neither the image nor the physical id.
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

    static uint32_t GetResourceType() { return msTextureID; }
    static uint32_t GetResourceHandlerType() { return msTextureHandlerID; }
    static bool RegisterRequests();
    static bool UnregisterRequests();

    static oxRequestInterfaceForDynamicResource*
    CreateTextureCPULoadRequest(uint64_t, oxResourceRequestClientInterface*, const oxDynamicLoadingResourceHandler*)
    {
        return nullptr;
    }
    static oxRequestInterfaceForDynamicResource*
    CreateTextureCPUDeleteRequest(uint64_t, oxResourceRequestClientInterface*, const oxDynamicLoadingResourceHandler*)
    {
        return nullptr;
    }
    static oxRequestInterfaceForDynamicResource* CreateTextureCPULoadRequestResource(oxDynamicLoadingResource*,
                                                                                     oxResourceRequestClientInterface*)
    {
        return nullptr;
    }
    static oxRequestInterfaceForDynamicResource*
    CreateTextureCPUDeleteRequestResource(oxDynamicLoadingResource*, oxResourceRequestClientInterface*)
    {
        return nullptr;
    }

protected:
    // The texture part of Equals and Clone, for the special textures.
    bool equalsTexturePart(const oxTexture& other) const;
    void cloneTexturePart(oxTexture& target) const;
    // The full mip-map chain of an image of that CPU size and width.
    static uint32_t mipChainSize(uint32_t cpuSize, int width);

private:
    static uint32_t msTextureID;
    static uint32_t msTextureHandlerID;

    FilterType mFilterType = LINEAR;
    int32_t mTexType = DIFFUSE;
    CompoundTexture mCompound = CT_NONE;
    TexCoordMode mTexCoordMode = TCM_CHANNEL;
    WrapType mWrapType[3] = {CLAMP_EDGE, CLAMP_EDGE, CLAMP_EDGE};
    AlphaSource mAlphaSource = AS_DEFAULT;
    Wm4::ColorRGBA mBorderColor{0, 0, 0, 1};
    float mAnisotropy = 1.0f;
    float mAmount = 1.0f;
    int32_t mChannel = 1;
    int32_t mTiling = 5;
    std::string mName;
    oxPointer<oxImage> mImage;
    Wm4::Vector2<float> mUVOffset{0.0f, 0.0f};
    oxPointer<oxPhysicalTextureId> mPhysicalId;
};

} // namespace ox
