/*
 * Records material edits and removals as labelled undo steps, and offers direct variants that
 * change things at once. The undoable methods build a translated label and hand a command to
 * pushLabelledCommand, while the NoUndo methods go straight to mMaterialManager. That manager and
 * mDMManager may be null, and the methods that use them test for it. removeComponent works on the
 * model directly and then announces what has gone.
 */
#include "viewer/shell/PluginManager.h"

#include "viewer/commands/MaterialCommands.h"

#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"

#include <QtCore/QCoreApplication>

namespace kyd {

namespace {

// The English text is the lookup key, so callers fill in %1 after the translation; filled in
// before, the text would no longer match its entry.
QString undoLabel(const char* text)
{
    return QCoreApplication::translate("Undo_Redo", text);
}

QString hiddenText(const char* text)
{
    return QCoreApplication::translate("Hidden", text);
}

} // namespace

void PluginManager::pushLabelledCommand(const QString& label, QUndoCommand* command)
{
    beginCommandMacro(label);
    // A null command still opens and closes the macro, with nothing pushed in between.
    if (command)
        pushCommand(command);
    endCommandMacro();
}

bool PluginManager::actionApplyMaterial(MaterialId material, const std::vector<oxDMInstanceId>& instances)
{
    // Sizes 0 and 1 take the singular text, so one instance gives "Change material for 1 instance"
    // and three give "Change material for 3 instances".
    const QString label = instances.size() < 2 ? undoLabel("Change material for %1 instance")
                                               : undoLabel("Change material for %1 instances");
    pushLabelledCommand(label.arg(qulonglong(instances.size())),
                        new ApplyMaterialCommand(hiddenText("Change material"), this, material, instances));
    return true;
}

bool PluginManager::actionApplyMaterialOnSelection(MaterialId material)
{
    // A local copy, so the list handed on does not follow later changes of the selection. An empty
    // selection is not filtered out here.
    const std::vector<oxDMInstanceId> selected = getSelection().getInstances();
    return actionApplyMaterial(material, selected);
}

bool PluginManager::actionApplyMaterialNoUndo(MaterialId material, const std::vector<oxDMInstanceId>& instances)
{
    if (!mMaterialManager)
        return true;
    // CollectLeaves pairs each leaf with its previous material; the previous one goes unused,
    // since nothing here will restore it.
    for (const auto& [leaf, previous] : ApplyMaterialCommand::CollectLeaves(this, instances))
        (void)mMaterialManager->_changeViewMaterialOfInstance(leaf, material);
    return true;
}

namespace {

bool sameDescription(const QString& oldName, const ox::oxMaterialState* oldMaterial,
                     const ox::oxTextureState* oldTexture, int oldType, const QString& newName,
                     const ox::oxMaterialState* newMaterial, const ox::oxTextureState* newTexture, int newType)
{
    // The cheap comparisons come first and spare the material comparison when they differ. A new
    // name alone is a change, even with equal colours and textures.
    return oldName == newName && oldType == newType &&
           kydMaterialManager::AreMaterialEquivalent(oldMaterial, oldTexture, newMaterial, newTexture);
}

} // namespace

bool PluginManager::actionChangeMaterial(MaterialId id, const QString& oldName, ox::oxMaterialState* oldMaterial,
                                         ox::oxTextureState* oldTexture, int oldType, const QString& newName,
                                         ox::oxMaterialState* newMaterial, ox::oxTextureState* newTexture,
                                         int newType)
{
    // Equal descriptions count as success but leave no undo step behind.
    if (sameDescription(oldName, oldMaterial, oldTexture, oldType, newName, newMaterial, newTexture, newType))
        return true;
    // The label takes the name the manager holds for the id, not oldName or newName, and reads it
    // before the command is pushed. Without a manager the name is empty.
    const QString name = mMaterialManager ? mMaterialManager->getViewMaterialName(id) : QString();
    pushLabelledCommand(undoLabel("Change material of \"%1\"").arg(name),
                        new ChangeMaterialCommand(hiddenText("Change material"), this, id, oldName, oldMaterial,
                                                  oldTexture, oldType, newName, newMaterial, newTexture, newType));
    return true;
}

bool PluginManager::actionChangeMaterialNoUndo(MaterialId id, const QString& oldName,
                                               ox::oxMaterialState* oldMaterial, ox::oxTextureState* oldTexture,
                                               int oldType, const QString& newName, ox::oxMaterialState* newMaterial,
                                               ox::oxTextureState* newTexture, int newType)
{
    // The old values serve just this test; what gets written below is the new description.
    if (sameDescription(oldName, oldMaterial, oldTexture, oldType, newName, newMaterial, newTexture, newType))
        return true;
    if (mMaterialManager)
        (void)mMaterialManager->_setViewMaterialForId(id, newMaterial, newTexture, newName, newType);
    return true;
}

bool PluginManager::actionDuplicateMaterial(MaterialId source)
{
    const QString name = mMaterialManager ? mMaterialManager->getViewMaterialName(source) : QString();
    pushLabelledCommand(undoLabel("Duplicate material of \"%1\"").arg(name),
                        new DuplicateMaterialCommand(hiddenText("Change material"), this, source));
    return true;
}

bool PluginManager::actionDeleteMaterial(MaterialId material)
{
    // Read before the push, while the material can still be asked for its name.
    const QString name = mMaterialManager ? mMaterialManager->getViewMaterialName(material) : QString();
    pushLabelledCommand(undoLabel("Delete material \"%1\"").arg(name),
                        new DeleteMaterialCommand(hiddenText("Delete material"), this, material));
    return true;
}

bool PluginManager::removeComponent(oxDMComponentId component)
{
    // Cleared before the removal, so that the selection does not keep instances that are about to
    // go.
    editSelection().clearSelection();
    std::vector<oxDMComponentId> components;
    std::vector<oxDMInstanceId> instances;
    // The call fills both lists for the notification below; without a model manager they stay
    // empty and the notification still goes out.
    if (mDMManager)
        (void)mDMManager->removeComponent(component, components, instances);
    notifyInstancesRemoved(components, instances);
    return true;
}

bool PluginManager::actionRemoveComponent(oxDMComponentId component)
{
    QString name;
    if (!mDMManager || !mDMManager->getComponentName(component, name))
        return false;
    pushLabelledCommand(undoLabel("Remove Component \"%1\"").arg(name), nullptr);
    return true;
}

bool PluginManager::actionRemoveInstance(oxDMInstanceId instance)
{
    if (!mDMManager)
        return false;
    const oxDMComponentId component = mDMManager->getComponentId(instance);
    QString name;
    // The label shows the name of the instance's component. An instance without a component, or a
    // component without a name, ends here before any macro is opened.
    if (component == oxDMComponentId::null || !mDMManager->getComponentName(component, name))
        return false;
    pushLabelledCommand(undoLabel("Remove Instance \"%1\"").arg(name), nullptr);
    return true;
}

} // namespace kyd
