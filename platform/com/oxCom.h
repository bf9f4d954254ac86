#pragma once

// The few pieces of the component object model that the shell's thumbnail
// providers are written against: class and interface ids, result codes,
// reference-counted interfaces, streams, and 32-bit device-independent
// bitmaps.

#include "platform/com/oxComApi.h"

#include <cstdint>

namespace ox {

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111u);
constexpr HRESULT STG_E_INVALIDFUNCTION = HRESULT(0x80030001u);
constexpr HRESULT STG_E_READFAULT = HRESULT(0x8003001Eu);

constexpr bool SUCCEEDED(HRESULT result)
{
    return result >= 0;
}
constexpr bool FAILED(HRESULT result)
{
    return result < 0;
}
// A system error number as a result code (the form of the system's own).
constexpr HRESULT HRESULT_FROM_ERRNO(int error)
{
    return error == 0 ? S_OK : HRESULT(0x80070000u | (uint32_t(error) & 0xFFFFu));
}

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;

inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b)
{
    return !(a == b);
}

constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IInitializeWithStream = {
    0xB824B49D, 0x22AC, 0x4161, {0xAC, 0x8A, 0x99, 0x16, 0xE8, 0xFA, 0x3F, 0x7F}};
constexpr IID IID_IThumbnailProvider = {0xE357FCCD, 0xA995, 0x4576, {0xB0, 0x1F, 0x23, 0x46, 0x30, 0x15, 0x4E, 0x96}};

class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    // Objects go through Release, never through delete by a client.
    virtual ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    virtual HRESULT LockServer(bool lock) = 0;
};

enum STREAM_SEEK : uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

class IStream : public IUnknown {
public:
    // Reads up to size bytes; *read (when given) the count read. A short
    // count at the end of the data is a success (S_FALSE may be returned).
    virtual HRESULT Read(void* buffer, uint32_t size, uint32_t* read) = 0;
    virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) = 0;
};

class IInitializeWithStream : public IUnknown {
public:
    virtual HRESULT Initialize(IStream* stream, uint32_t mode) = 0;
};

struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    // Positive: rows stored bottom-up.
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t DIB_RGB_COLORS = 0;

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
};

struct oxBitmap;
using HBITMAP = oxBitmap*;

// A 32-bit uncompressed bitmap of the header's size (null for any other
// form, a size of 0 or one past 16384 pixels a side); *bits gets its pixels,
// rows of width × 4 bytes, bytes 0 to 2 blue, green and red.
OX_COM_API HBITMAP CreateDIBSection(const BITMAPINFO* info, uint32_t usage, void** bits);
OX_COM_API bool DeleteObject(HBITMAP bitmap);
// The bitmap's header and pixels as made; null for a null bitmap.
OX_COM_API const BITMAPINFOHEADER* GetDIBHeader(HBITMAP bitmap);
OX_COM_API const uint8_t* GetDIBBits(HBITMAP bitmap);

enum WTS_ALPHATYPE : uint32_t { WTSAT_UNKNOWN = 0, WTSAT_RGB = 1, WTSAT_ARGB = 2 };

class IThumbnailProvider : public IUnknown {
public:
    virtual HRESULT GetThumbnail(uint32_t cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) = 0;
};

// A stream over a regular file opened for reading, holding one reference;
// *stream is null on failure (the result carries the system error, EINVAL
// for a FIFO, device or folder, which is refused without waiting on it).
OX_COM_API HRESULT CreateStreamOnFile(const char* path, IStream** stream);

using LPFNGETCLASSOBJECT = HRESULT (*)(const CLSID&, const IID&, void**);
using LPFNCANUNLOADNOW = HRESULT (*)();

} // namespace ox
