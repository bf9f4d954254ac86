#pragma once

// The library a desktop registers for project thumbnails: it installs the
// thumbnailer entry and the project MIME type for the user, and forwards the
// class requests to the provider library lying beside it.

#include "platform/com/oxCom.h"

#define OX_THUMBNAIL_PROXY_API __attribute__((visibility("default")))

// Writes "thumbnailers/3dtrelk.thumbnailer" and "mime/packages/3dtrelk.xml"
// under $XDG_DATA_HOME (else ~/.local/share), then rebuilds that MIME
// database. The first failure is returned (a system error as
// HRESULT_FROM_ERRNO); S_FALSE when the library cannot find itself.
extern "C" OX_THUMBNAIL_PROXY_API ox::HRESULT DllRegisterServer();
// Removes both files (a missing one counts as removed) and rebuilds the
// MIME database when its folder exists.
extern "C" OX_THUMBNAIL_PROXY_API ox::HRESULT DllUnregisterServer();
extern "C" OX_THUMBNAIL_PROXY_API ox::HRESULT DllGetClassObject(const ox::CLSID& clsid, const ox::IID& iid,
                                                                void** object);
extern "C" OX_THUMBNAIL_PROXY_API ox::HRESULT DllCanUnloadNow();
