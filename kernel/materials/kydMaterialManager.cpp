#include "kernel/materials/kydMaterialManager.h"

#include "scenegraph/states/oxMaterialState.h"

namespace kyd {

namespace {

std::vector<QString>& materialTypeNames()
{
    static std::vector<QString> names;
    return names;
}

} // namespace

kydMaterialManager::kydMaterialManager(oxDMIApplication* application, bool noGpuTable, QObject* parent)
    : QObject(parent), mApplication(application), mNoGpuTable(noGpuTable)
{
    mDefaultMaterial = new ox::oxMaterialState;
    const Wm4::ColorRGB grey(0.8f, 0.8f, 0.8f);
    mDefaultMaterial->setDiffuse(grey);
    mDefaultMaterial->setSpecular(grey);
    mDefaultMaterial->setAmbient(Wm4::ColorRGB(0.1f, 0.1f, 0.1f));
    mDefaultMaterial->setSpecularLevel(0.04f);
    mDefaultMaterial->setShininess(60.0f);
}

kydMaterialManager::~kydMaterialManager() = default;

const QString& kydMaterialManager::GetUnknownMaterialType()
{
    static const QString name = QStringLiteral("3DTrelkUnknown");
    return name;
}

const std::vector<QString>& kydMaterialManager::GetMaterialTypeNames()
{
    return materialTypeNames();
}

void kydMaterialManager::SetMaterialTypeNames(const std::vector<QString>& names)
{
    materialTypeNames() = names;
}

void kydMaterialManager::ClearMaterialTypeNames()
{
    materialTypeNames().clear();
}

} // namespace kyd
