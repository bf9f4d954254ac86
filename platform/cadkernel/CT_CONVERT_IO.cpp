/*
 * Stores the chosen conversion and runs it on the shared store. SetConvertConfiguration has to
 * succeed before Convert, and a refused pair leaves an earlier choice in force.
 */
#include "platform/cadkernel/CT_CONVERT_IO.h"

#include "platform/cadkernel/detail/CadStore.h"

using cadkernel::Store;

CT_IO_ERROR CT_CONVERT_IO::SetConvertConfiguration(const CT_STR& configuration, const CT_STR& format)
{
    Store& store = Store::Instance();
    // Only the STEP converter exists here: no JT writer is available.
    if (configuration.str() != "Evolution" || format.str() != "Step")
        return IO_ERROR_CONFIGURATION;
    store.convertConfiguration = configuration.str();
    store.convertFormat = format.str();
    return IO_OK;
}

CT_IO_ERROR CT_CONVERT_IO::Convert(CT_OBJECT_ID root, CT_LOGICAL)
{
    Store& store = Store::Instance();
    // The format is empty until a configuration was accepted, so this catches a missing first
    // step.
    if (store.convertFormat.empty())
        return IO_ERROR_CONFIGURATION;
    return cadkernel::ConvertToDocument(store, root);
}
