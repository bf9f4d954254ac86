/*
 * Holds the library's entry points and the counts they depend on. DllGetClassObject makes a new
 * factory for each accepted request, and DllCanUnloadNow answers S_OK only when no lock, factory
 * or handler remains.
 */
#include "thumbnail/handler/ITrelkQorHandler.h"

#include "platform/imageresize/oxImageResize.h"

#include <new>

namespace ox {

int gThumbnailLockCount = 0;
int gThumbnailObjectCount = 0;

namespace {

// Runs while the library is being loaded, so ippInit is done before a caller can reach
// DllGetClassObject.
__attribute__((constructor)) void startImageLibrary()
{
    ippInit();
}

} // namespace

} // namespace ox

extern "C" ox::HRESULT DllGetClassObject(const ox::CLSID& clsid, const ox::IID& iid, void** object)
{
    if (!object)
        return ox::E_POINTER;
    *object = nullptr;
    if (clsid != ox::CLSID_ITrelkQorHandler)
        return ox::CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) ox::ITrelkHandlerFactory;
    if (!factory)
        return ox::E_OUTOFMEMORY;
    if (iid == ox::IID_IUnknown || iid == ox::IID_IClassFactory) {
        *object = static_cast<ox::IClassFactory*>(factory);
        factory->AddRef();
        return ox::S_OK;
    }
    // Never referenced: the first Release would not come.
    factory->AddRef();
    factory->Release();
    return ox::E_NOINTERFACE;
}

extern "C" ox::HRESULT DllCanUnloadNow()
{
    return ox::gThumbnailLockCount != 0 || ox::gThumbnailObjectCount != 0 ? ox::S_FALSE : ox::S_OK;
}
