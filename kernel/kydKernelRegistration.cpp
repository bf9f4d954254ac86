#include "kernel/kydKernelRegistration.h"

#include "kernel/database/kydInstance.h"
#include "kernel/document/kydDMStreamedDatabase.h"
#include "kernel/illustrate/IllustrateStreamedDatabase.h"
#include "kernel/illustrate/IllustrateStreamedExportSettings.h"
#include "kernel/renderer/RendererMetaData.h"

namespace kyd {

// Adding a class: include its header above and add its row; the order of the
// rows is the order of registration and never changes. Rows commented out
// name classes that are not built yet.
#define KYD_CLASS(Class)                                           \
    ox::oxClassRegistration                                        \
    {                                                              \
#Class, &Class::RegisterFactory, &Class::UnRegisterFactory \
    }

const std::vector<ox::oxClassRegistration>& kernelClassRegistrations()
{
    static const std::vector<ox::oxClassRegistration> table = {
        KYD_CLASS(RendererMetaData),
        KYD_CLASS(kydInstance),
        KYD_CLASS(kydDMStreamedDatabase),
        KYD_CLASS(IllustrateStreamedDatabase),
        KYD_CLASS(IllustrateStreamedExportSettings),
    };
    return table;
}

#undef KYD_CLASS

void registerKernelFactories()
{
    for (const ox::oxClassRegistration& entry : kernelClassRegistrations())
        entry.registerFactory();
}

void unregisterKernelFactories()
{
    const std::vector<ox::oxClassRegistration>& table = kernelClassRegistrations();
    for (auto entry = table.rbegin(); entry != table.rend(); ++entry)
        entry->unregisterFactory();
}

} // namespace kyd
