#pragma once

// The shell thumbnail provider of project documents: one handler object
// (stream initialisation and thumbnail) made by its class factory.

#include "platform/com/oxCom.h"

#include <atomic>
#include <cstdint>

namespace ox {

constexpr CLSID CLSID_ITrelkQorHandler = {0x5C2E8A41, 0x7D3F, 0x4B69, {0xA0, 0xE5, 0x93, 0xF1, 0xC6, 0xB8, 0xD2, 0x47}};

// Locks taken through LockServer, and factories and handlers alive; the
// library may go when both are 0.
extern int gThumbnailLockCount;
extern int gThumbnailObjectCount;

class ITrelkHandler final : public IInitializeWithStream, public IThumbnailProvider {
public:
    ITrelkHandler();

    HRESULT QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    HRESULT Initialize(IStream* stream, uint32_t mode) override;
    HRESULT GetThumbnail(uint32_t cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override;

    // What the last index read found.
    uint32_t sectionType() const { return mSectionType; }
    uint64_t sectionOffset() const { return mOffset; }
    uint64_t sectionSize() const { return mSize; }

    // The largest thumbnail section read; a document's picture is far
    // smaller, and a larger claim is a damaged or hostile file.
    static constexpr uint64_t kMaxSectionBytes = 32u << 20;

private:
    ~ITrelkHandler() override;

    HRESULT checkHeader();
    HRESULT readIndex();
    // Gives the held stream up; returns result.
    HRESULT releaseStream(HRESULT result);

    IStream* mStream = nullptr;
    std::atomic<uint32_t> mReferences{0};
    uint32_t mSectionType = 0;
    uint64_t mOffset = 0;
    uint64_t mSize = 0;
};

class ITrelkHandlerFactory final : public IClassFactory {
public:
    ITrelkHandlerFactory();

    HRESULT QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override;
    HRESULT LockServer(bool lock) override;

private:
    ~ITrelkHandlerFactory() override;

    std::atomic<uint32_t> mReferences{0};
};

// Decodes a three-component JPEG whose frame can be a document's capture
// (its pixels bounded, and by the bytes given, and for a progressive frame
// the coefficients the decoder must hold) into a new 32-bit bitmap no
// larger than cx a side (the decoded bytes in order at bytes 0 to 2 of each
// pixel, 255 at byte 3, the first decoded row at the bottom); false, with
// *bitmap null, for anything else.
bool DecodeThumbnail(const uint8_t* jpeg, uint32_t size, uint32_t cx, HBITMAP* bitmap);

} // namespace ox

extern "C" __attribute__((visibility("default"))) ox::HRESULT DllGetClassObject(const ox::CLSID& clsid,
                                                                                const ox::IID& iid, void** object);
extern "C" __attribute__((visibility("default"))) ox::HRESULT DllCanUnloadNow();
