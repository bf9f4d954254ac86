/*
 * Gives the IGES reader a C entry point: document must point to a Handle(TDocStd_Document), filled
 * on success and null after a failure.
 */
#include "platform/cadkernel/detail/CadTransfer.h"

#include <IGESCAFControl_Reader.hxx>

extern "C" __attribute__((visibility("default"))) CT_IO_ERROR cadkernelTransferIges(const char* path,
                                                                                     void* document)
{
    IGESCAFControl_Reader reader;
    return cadkernel::transferDocument(path, reader, *static_cast<Handle(TDocStd_Document)*>(document));
}
