#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxObject.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"

#include <cstdint>
#include <string>

namespace Wm4 {
class ColorRGBA;
}

namespace ox {

// A named array of pixels of one format with up to three bounds, streamed as
// an object and loadable on demand from the stream file it came from. The
// byte size is int(quantity x bytes per pixel) in single precision, as the
// stored files were written; every array the image allocates has 4 spare
// bytes after that size.
class OX_SCENEGRAPH_API oxImage : public oxDynamicLoadingResource, public oxObject {
    OX_DECLARE_RTTI
public:
    enum FormatMode : int32_t {
        IT_RGB888,
        IT_RGBA8888,
        IT_DXT1,
        IT_DXT1_ALPHA,
        IT_DXT5,
        IT_RGB5_A1,
        IT_DEPTH16,
        IT_DEPTH24,
        IT_DEPTH32,
        IT_CUBE_RGB888,
        IT_CUBE_RGBA8888,
        IT_RGB32F,
        IT_RGBA32F,
        IT_RGB16F,
        IT_RGBA16F,
        IT_RGB16I,
        IT_RGBA16I,
        IT_RGBA32I,
        IT_RGBA16UI,
        IT_RGBA32UI,
        IT_INTENSITY8I,
        IT_INTENSITY16I,
        IT_INTENSITY16F,
        IT_INTENSITY32F,
        IT_RED8I,
        IT_RED16I,
        IT_RED32I,
        IT_RED8UI,
        IT_RED16UI,
        IT_RED32UI,
        IT_RED8UI_NORMALIZED,
        IT_RED16UI_NORMALIZED,
        IT_RED32UI_NORMALIZED,
        IT_RED32F,
        IT_JPG,
        IT_PNG,
        IT_QUANTITY // no format yet
    };

    static const std::string ms_akFormatName[IT_QUANTITY];
    static const float ms_aiBytesPerPixel[IT_QUANTITY];

    oxImage();
    // The image owns data from now on (it may be null); name must not be null.
    oxImage(FormatMode format, int width, unsigned char* data, const char* name);
    oxImage(FormatMode format, int width, int height, unsigned char* data, const char* name);
    oxImage(FormatMode format, int width, int height, int depth, unsigned char* data, const char* name);
    oxImage(const oxImage&) = delete;
    oxImage& operator=(const oxImage&) = delete;
    ~oxImage() override;

    FormatMode GetFormat() const { return mFormat; }
    // Only the tag: the pixels are not converted.
    void SetFormat(FormatMode format) { mFormat = format; }
    // Formats outside the table (no format yet, or a damaged record) have an
    // empty name and 0 bytes per pixel, so that nothing is ever read for them.
    const std::string& GetFormatName() const;
    static std::string GetFormatName(int format);
    float GetBytesPerPixel() const { return GetBytesPerPixel(mFormat); }
    static float GetBytesPerPixel(int format);
    bool IsDepthImage() const { return mFormat >= IT_DEPTH16 && mFormat <= IT_DEPTH32; }

    int GetDimension() const { return mDimension; }
    // i from 0 to 2.
    int GetBound(int i) const;
    // Raises the dimension to at least i + 1 and recomputes the quantity from
    // the bounds (a bound below 1 counts as 1); the pixels are not touched.
    void SetBound(int i, int value);
    int GetQuantity() const { return mQuantity; }
    void SetQuantity(int quantity) { mQuantity = quantity; }
    int GetUncompressedQuantity() const { return mBound[0] * mBound[1]; }

    unsigned char* GetData() const { return mData; }
    // Installs an array the image then owns; the previous one is not freed.
    void SetData(unsigned char* data) { mData = data; }
    // No checks: i below the quantity, the pixels in memory.
    unsigned char* operator()(int i) const { return mData + int(float(i) * GetBytesPerPixel()); }
    // Allocates the byte size plus 4 spare bytes when there are no pixels yet.
    void AllocateData();
    // One colour per pixel for RGB, RGBA and depth images; nothing otherwise.
    void CopyRGBA(Wm4::ColorRGBA* colors) const;
    // Always null: callers use CopyRGBA with their own array.
    Wm4::ColorRGBA* CreateRGBA() const { return nullptr; }

    // int(quantity x bytes per pixel) in single precision; 0 for no pixels,
    // an unknown format, or a product that does not fit 32 bits (-1 from
    // ByteCount, which such images can never be allocated or read with).
    static int64_t ByteCount(int quantity, int format);
    uint32_t byteSize() const;

    char* rawData() const { return reinterpret_cast<char*>(mData); }
    void replaceRawData(char* data);

    // oxDynamicLoadingResource
    uint64_t getResourceID() const override { return GetID(); }
    oxDynamicLoadingResourceHandler* createHandler() const override;
    uint32_t getResourceType() const override { return msImageID; }
    uint32_t getResourceHandlerType() const override { return msImageHandlerID; }
    uint32_t getGPUSize() const override { return 0; }
    bool isGPUResident() const override { return false; }
    bool isGPUFreeable() const override { return false; }
    uint32_t getCPUSize() const override { return byteSize(); }
    bool isCPUResident() const override { return mData != nullptr; }
    bool isCPUFreeable() const override { return GetReferences() == 1; }
    std::string getTypeName() const override { return GetType().GetName(); }

    // oxObject
    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool PostLink() override { return true; }
    // Name, format, dimension and quantity equal, and no pixel byte differing
    // by more than 2; the bounds themselves are not compared.
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

    OX_NO_CONTROLLERS()
    void SetName(const std::string& name) override { mName = name; }
    const std::string& GetName() const override { return mName; }

    static uint32_t GetResourceType() { return msImageID; }
    static uint32_t GetResourceHandlerType() { return msImageHandlerID; }
    static bool RegisterRequests();
    static bool UnregisterRequests();

    static oxRequestInterfaceForDynamicResource*
    CreateImageCPULoadRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                              const oxDynamicLoadingResourceHandler* handler);
    static oxRequestInterfaceForDynamicResource*
    CreateImageCPUDeleteRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                const oxDynamicLoadingResourceHandler* handler);
    static oxRequestInterfaceForDynamicResource*
    CreateImageCPULoadRequestResource(oxDynamicLoadingResource* resource, oxResourceRequestClientInterface* client);
    static oxRequestInterfaceForDynamicResource*
    CreateImageCPUDeleteRequestResource(oxDynamicLoadingResource* resource, oxResourceRequestClientInterface* client);

protected:
    // The image part of Save, Load and Clone, shared with mip-mapped images.
    void loadImagePart(oxBaseStream& stream, oxLink* link);
    void saveImagePart(oxBaseStream& stream) const;
    bool cloneImagePart(oxImage& target) const;

private:
    void init(FormatMode format, int dimension, int width, int height, int depth, unsigned char* data,
              const char* name);

    static uint32_t msImageID;
    static uint32_t msImageHandlerID;

    unsigned char* mData = nullptr; // new[] of byteSize() + 4 bytes
    FormatMode mFormat = IT_QUANTITY;
    int32_t mDimension = 0;
    int32_t mBound[3] = {0, 0, 0};
    int32_t mQuantity = 0;
    std::string mName;
};

} // namespace ox
