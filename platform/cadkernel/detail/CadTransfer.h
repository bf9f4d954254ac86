#pragma once

#include "platform/cadkernel/CT_types.h"
#include "platform/cadkernel/detail/CadReaderCode.h"

#include <IFSelect_ReturnStatus.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>

#include <string>

namespace cadkernel {

// The file through the reader into a new document; null, with the error,
// when it cannot be read or transferred.
template <class Reader>
CT_IO_ERROR transferDocument(const std::string& path, Reader& reader, Handle(TDocStd_Document) & document)
{
    Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
    application->NewDocument("MDTV-XCAF", document);
    reader.SetColorMode(true);
    reader.SetNameMode(true);
    CT_IO_ERROR error = IO_OK;
    // The file's entities and the shapes made from them are the read's
    // largest memory: the code that ran before each of them goes first.
    releaseReaderCode();
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
        error = IO_ERROR_READ;
    } else {
        releaseReaderCode();
        if (!reader.Transfer(document))
            error = IO_ERROR_TRANSFER;
    }
    if (error != IO_OK) {
        application->Close(document);
        document.Nullify();
    }
    return error;
}

// The IGES reader lives in a library of its own, beside the kernel's, opened
// at the first IGES file: mapped with the kernel, it and the Boolean
// operations it needs cost every STEP open some 4 MB of resident memory.
// The entry point takes a Handle(TDocStd_Document)* to fill.
constexpr const char* kIgesReaderFile = "liboxCadKernelIges.so";
constexpr const char* kIgesReaderEntry = "cadkernelTransferIges";
using IgesTransfer = CT_IO_ERROR (*)(const char* path, void* document);

} // namespace cadkernel
