/*
 * Finds the JPEG thumbnail inside a project document and has it decoded to a bitmap. A caller sets
 * the stream with Initialize, then GetThumbnail checks the header, walks the section index, reads
 * the section found and passes its bytes to DecodeThumbnail. The steps share the stream's
 * position, so their order matters. S_FALSE stands for a document that gives no thumbnail, while
 * errors from the stream are passed on as they are.
 */
#include "thumbnail/handler/ITrelkQorHandler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace ox {

namespace {

constexpr uint32_t kHeaderBytes = 32;
// A larger count is refused before any entry is read, which bounds the loop in readIndex.
constexpr uint32_t kMaxEntries = 1000;
constexpr uint32_t kThumbnailSection = 2;
constexpr const char* kDocumentType = "OX 3dTRELK";

// Reads exactly size bytes: S_OK, the stream's error, or S_FALSE when fewer came.
HRESULT readWhole(IStream* stream, void* buffer, uint32_t size)
{
    uint32_t read = 0;
    const HRESULT result = stream->Read(buffer, size, &read);
    if (FAILED(result))
        return result;
    return read == size ? S_OK : S_FALSE;
}

uint32_t littleEndian32(const uint8_t* bytes)
{
    // Putting the value together by shifts makes it independent of the machine's byte order and of
    // alignment: 02 00 00 00 gives 2.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint64_t littleEndian64(const uint8_t* bytes)
{
    return uint64_t(littleEndian32(bytes)) | uint64_t(littleEndian32(bytes + 4)) << 32;
}

} // namespace

ITrelkHandler::ITrelkHandler()
{
    ++gThumbnailObjectCount;
}

ITrelkHandler::~ITrelkHandler()
{
    if (mStream)
        mStream->Release();
    --gThumbnailObjectCount;
}

HRESULT ITrelkHandler::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    // Both bases lead to IUnknown, so one must be chosen for good: COM compares IUnknown pointers
    // to tell whether two interfaces belong to the same object.
    if (iid == IID_IUnknown || iid == IID_IInitializeWithStream) {
        *object = static_cast<IInitializeWithStream*>(this);
    } else if (iid == IID_IThumbnailProvider) {
        *object = static_cast<IThumbnailProvider*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

uint32_t ITrelkHandler::AddRef()
{
    return ++mReferences;
}

uint32_t ITrelkHandler::Release()
{
    const uint32_t left = --mReferences;
    if (left == 0)
        delete this;
    return left;
}

// Nothing is read or rewound here: the header is later read from wherever the stream then stands.
// A null stream is accepted, and GetThumbnail answers it with S_FALSE.
HRESULT ITrelkHandler::Initialize(IStream* stream, uint32_t)
{
    if (mStream)
        mStream->Release();
    mStream = stream;
    if (mStream)
        mStream->AddRef();
    return S_OK;
}

HRESULT ITrelkHandler::releaseStream(HRESULT result)
{
    if (mStream) {
        mStream->Release();
        mStream = nullptr;
    }
    return result;
}

HRESULT ITrelkHandler::checkHeader()
{
    if (!mStream)
        return S_FALSE;
    char header[kHeaderBytes + 1] = {};
    const HRESULT result = readWhole(mStream, header, kHeaderBytes);
    if (result != S_OK)
        return result;
    const std::string text(header, strnlen(header, kHeaderBytes));
    if (text.empty())
        return S_FALSE;
    // In \"OX 3dTRELK V4.1\" the last blank is at index 10: the type is the 10 characters before
    // it, and the version starts at 12, past the V, as \"4.1\".
    const size_t blank = text.find_last_of(' ');
    std::string type, version;
    if (blank == std::string::npos) {
        type = text;
        version = text.substr(1);
    } else {
        if (blank + 1 >= text.size())
            return S_FALSE;
        type = text.substr(0, blank);
        version = text.substr(blank + 2);
    }
    int major = 0, minor = 0;
    if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) != 2)
        return S_FALSE;
    // The parts are compared as whole numbers: 2.4, 2.10 and 3.0 pass, 2.3 does not.
    const bool recentEnough = major > 2 || (major == 2 && minor >= 4);
    return recentEnough && type == kDocumentType ? S_OK : S_FALSE;
}

HRESULT ITrelkHandler::readIndex()
{
    uint8_t bytes[16];
    HRESULT result = readWhole(mStream, bytes, 4);
    if (result != S_OK)
        return result;
    const uint32_t count = littleEndian32(bytes);
    if (count > kMaxEntries)
        return S_FALSE;
    // Cleared so that a handler used again does not keep the section of the document before.
    mSectionType = 0;
    mOffset = 0;
    mSize = 0;
    for (uint32_t i = 0; i < count; ++i) {
        result = readWhole(mStream, bytes, 4);
        if (result != S_OK)
            return result;
        const uint32_t type = littleEndian32(bytes);
        if (type == kThumbnailSection) {
            result = readWhole(mStream, bytes, 16);
            if (result != S_OK)
                return result;
            mSectionType = type;
            mOffset = littleEndian64(bytes);
            mSize = littleEndian64(bytes + 8);
            break;
        }
        // An entry takes 20 bytes, a 4-byte type and 16 bytes of offset and size. Skipping the 16
        // lands on the next type; the first thumbnail entry ends the search.
        result = mStream->Seek(16, STREAM_SEEK_CUR, nullptr);
        if (FAILED(result))
            return result;
    }
    return mOffset != 0 && mSize != 0 ? S_OK : S_FALSE;
}

// Each return gives the stream up, so a second call needs a new Initialize first.
HRESULT ITrelkHandler::GetThumbnail(uint32_t cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha)
{
    HRESULT result = checkHeader();
    if (result == S_OK)
        result = readIndex();
    if (result != S_OK)
        return releaseStream(result);
    if (!bitmap || !alpha)
        return releaseStream(S_FALSE);
    *bitmap = nullptr;
    *alpha = WTSAT_RGB;

    // File managers hand any file over: a section must lie inside the
    // stream and be of a thumbnail's size before anything is allocated.
    uint64_t end = 0;
    result = mStream->Seek(0, STREAM_SEEK_END, &end);
    if (FAILED(result))
        return releaseStream(result);
    // Subtracting avoids the wrap that mOffset + mSize could suffer, and the offset test before it
    // keeps end - mOffset from wrapping. With end 1000 and offset 900, size 100 passes and 101
    // fails. The size bound also makes the later casts to 32 bits exact.
    if (mSize > kMaxSectionBytes || mOffset > end || mSize > end - mOffset)
        return releaseStream(S_FALSE);
    uint64_t position = 0;
    result = mStream->Seek(int64_t(mOffset), STREAM_SEEK_SET, &position);
    if (FAILED(result))
        return releaseStream(result);
    if (position != mOffset)
        return releaseStream(S_FALSE);

    auto* jpeg = static_cast<uint8_t*>(std::malloc(size_t(mSize)));
    if (!jpeg)
        return releaseStream(E_OUTOFMEMORY);
    uint32_t read = 0;
    result = mStream->Read(jpeg, uint32_t(mSize), &read);
    if (FAILED(result) || read != mSize) {
        // A short read leaves bytes that were never written: never decoded.
        std::free(jpeg);
        return releaseStream(FAILED(result) ? result : S_FALSE);
    }
    const bool made = DecodeThumbnail(jpeg, uint32_t(mSize), cx, bitmap);
    std::free(jpeg);
    return releaseStream(made ? S_OK : S_FALSE);
}

} // namespace ox
