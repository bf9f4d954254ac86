/*
 * Makes thumbnail handlers on request and lives by its reference count. The count starts at 0, so
 * whoever makes a factory must take the first reference, and the last Release deletes it. Living
 * factories and LockServer calls feed the global counts that DllCanUnloadNow reads.
 */
#include "thumbnail/handler/ITrelkQorHandler.h"

#include <new>

namespace ox {

ITrelkHandlerFactory::ITrelkHandlerFactory()
{
    ++gThumbnailObjectCount;
}

ITrelkHandlerFactory::~ITrelkHandlerFactory()
{
    --gThumbnailObjectCount;
}

HRESULT ITrelkHandlerFactory::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

uint32_t ITrelkHandlerFactory::AddRef()
{
    return ++mReferences;
}

uint32_t ITrelkHandlerFactory::Release()
{
    // Kept in a local because the members are gone after the delete.
    const uint32_t left = --mReferences;
    if (left == 0)
        delete this;
    return left;
}

HRESULT ITrelkHandlerFactory::CreateInstance(IUnknown* outer, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto* handler = new (std::nothrow) ITrelkHandler;
    if (!handler)
        return E_OUTOFMEMORY;
    // Held while asking, so that a refusal deletes it through Release.
    handler->AddRef();
    // On success this takes the caller's reference, so the Release below goes from 2 to 1 and the
    // handler lives on.
    const HRESULT result = handler->QueryInterface(iid, object);
    handler->Release();
    if (FAILED(result)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return result;
}

HRESULT ITrelkHandlerFactory::LockServer(bool lock)
{
    gThumbnailLockCount += lock ? 1 : -1;
    return S_OK;
}

} // namespace ox
