/*
 * Declares two abstract interfaces: a byte stream with open state, position and error state, and a
 * store that unloads and reloads the content of single objects. Neither holds data here;
 * implementations supply the behaviour, and a document refers to its FbxPeripheral by a pointer it
 * doesn't own.
 */
#pragma once

#include "platform/fbxsdk/FbxSdkApi.h"
#include "platform/fbxsdk/FbxTypes.h"

#include <cstddef>

namespace ox::fbx {

class FbxObject;

// A byte stream the content of objects is written to and read from.
class OX_FBXSDK_API FbxStream {
public:
    enum EState { eClosed = 0, eOpen = 1, eEmpty = 2 };
    enum ESeekPos { eBegin, eCurrent, eEnd };

    virtual ~FbxStream();
    virtual EState GetState() = 0;
    virtual bool Open(void* streamData) = 0;
    virtual bool Close() = 0;
    virtual bool Flush() = 0;
    virtual size_t Write(const void* data, FbxUInt64 size) = 0;
    // Const, unlike Write, so an implementation that tracks its read position in a member has to
    // make that member mutable.
    virtual size_t Read(void* data, FbxUInt64 size) const = 0;
    virtual int GetReaderID() const = 0;
    virtual int GetWriterID() const = 0;
    virtual void Seek(const int64_t& offset, const ESeekPos& seekPos) = 0;
    virtual int64_t GetPosition() const = 0;
    virtual void SetPosition(int64_t position) = 0;
    virtual int GetError() const = 0;
    virtual void ClearError() = 0;
};

// Keeps the content of objects elsewhere while they are unloaded.
class OX_FBXSDK_API FbxPeripheral {
public:
    // Virtual, so an implementation can be deleted through a base pointer.
    virtual ~FbxPeripheral();
    virtual void Reset() = 0;
    virtual bool UnloadContentOf(FbxObject* object) = 0;
    virtual bool LoadContentOf(FbxObject* object) = 0;
    virtual bool CanUnloadContentOf(FbxObject* object) = 0;
    virtual bool CanLoadContentOf(FbxObject* object) = 0;
    virtual void InitializeConnectionsOf(FbxObject* object) = 0;
    virtual void UninitializeConnectionsOf(FbxObject* object) = 0;
};

} // namespace ox::fbx
