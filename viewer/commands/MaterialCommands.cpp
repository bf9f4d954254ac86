/*
 * Undoable edits of view materials, all carried out by the application's material manager. Each
 * constructor only gathers what both directions need; the scene changes in redo(), which
 * QUndoStack::push() also calls for the first run, so a snapshot must be complete before the
 * command is pushed. The manager is fetched again at each step, and a step without one does
 * nothing. Materials and instances are kept by id, while the state and texture objects of a
 * changed or deleted material are held by the command itself.
 */
#include "viewer/commands/MaterialCommands.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"

namespace kyd {

namespace {

// Depth-first walk that records in out each childless instance below id with its present view
// material. An instance with children is never recorded itself, even if it has a material of its
// own.
void collectLeaves(const oxDMManager* manager, const kydMaterialManager& materials, const oxDMInstanceId& id,
                   std::map<oxDMInstanceId, MaterialId>& out)
{
    // Without a manager the children stay unknown, and id is then treated as a leaf, just like an
    // instance whose child list is empty.
    const std::vector<oxDMInstanceId>* children = manager ? &manager->getChildInstanceIds(id) : nullptr;
    if (children && !children->empty()) {
        // A copy: the walk must not hold a reference into the database.
        const std::vector<oxDMInstanceId> below = *children;
        for (const oxDMInstanceId& child : below)
            collectLeaves(manager, materials, child, out);
        return;
    }
    // A leaf with the null material is left out, so applying a material never gives one to it and
    // undo has no null id to write back.
    const MaterialId material = materials.getViewMaterialIdFromInstance(id);
    if (material != MaterialId::null)
        out.emplace(id, material);
}

} // namespace

// Groups and their own descendants may be mixed in ids: the map key is the leaf, and emplace()
// ignores a key already there. With group 1 holding leaves 2 and 3, the ids {1, 3} give two
// entries, 2 and 3. Without a material manager the result is empty and the command built on it
// changes nothing.
std::map<oxDMInstanceId, MaterialId> ApplyMaterialCommand::CollectLeaves(const oxDMIApplication* application,
                                                                         const std::vector<oxDMInstanceId>& ids)
{
    std::map<oxDMInstanceId, MaterialId> leaves;
    const kydMaterialManager* materials = application->getMaterialManager();
    if (!materials)
        return leaves;
    for (const oxDMInstanceId& id : ids)
        collectLeaves(application->getDMManager(), *materials, id, leaves);
    return leaves;
}

// The leaves are resolved here once. Instances added below a group later are not touched by a
// redo.
ApplyMaterialCommand::ApplyMaterialCommand(const QString& text, oxDMIApplication* application,
                                           const MaterialId& material, const std::vector<oxDMInstanceId>& ids)
    : QUndoCommand(text), mPrevious(CollectLeaves(application, ids)), mApplication(application), mMaterial(material)
{}

// The keys of mPrevious serve as the target list; the old material in each entry is needed by
// undo() alone.
void ApplyMaterialCommand::redo()
{
    if (kydMaterialManager* materials = mApplication->getMaterialManager())
        for (const auto& [leaf, previous] : mPrevious)
            (void)materials->_changeViewMaterialOfInstance(leaf, mMaterial);
}

void ApplyMaterialCommand::undo()
{
    if (kydMaterialManager* materials = mApplication->getMaterialManager())
        for (const auto& [leaf, previous] : mPrevious)
            (void)materials->_changeViewMaterialOfInstance(leaf, previous);
}

// Both sides of the edit come from the caller, and nothing is read from the manager or compared.
// The four objects go into oxPointer members, which must keep them for as long as the command can
// still be undone or redone.
ChangeMaterialCommand::ChangeMaterialCommand(const QString& text, oxDMIApplication* application, MaterialId material,
                                             const QString& oldName, ox::oxMaterialState* oldState,
                                             ox::oxTextureState* oldTexture, int oldType, const QString& newName,
                                             ox::oxMaterialState* newState, ox::oxTextureState* newTexture,
                                             int newType)
    : QUndoCommand(text), mApplication(application), mMaterial(material), mNewType(newType), mOldType(oldType),
      mOldState(oldState), mOldTexture(oldTexture), mNewState(newState), mNewTexture(newTexture), mOldName(oldName),
      mNewName(newName)
{}

void ChangeMaterialCommand::redo()
{
    if (kydMaterialManager* materials = mApplication->getMaterialManager())
        (void)materials->_setViewMaterialForId(mMaterial, mNewState.get(), mNewTexture.get(), mNewName, mNewType);
}

void ChangeMaterialCommand::undo()
{
    if (kydMaterialManager* materials = mApplication->getMaterialManager())
        (void)materials->_setViewMaterialForId(mMaterial, mOldState.get(), mOldTexture.get(), mOldName, mOldType);
}

// Reads all that undo() needs while the material still exists; after redo() the manager could no
// longer be asked for it.
DeleteMaterialCommand::DeleteMaterialCommand(const QString& text, oxDMIApplication* application,
                                             const MaterialId& material)
    : QUndoCommand(text), mApplication(application), mMaterial(material)
{
    const kydMaterialManager* materials = application->getMaterialManager();
    if (!materials)
        return;
    ox::oxMaterialState* state = nullptr;
    ox::oxTextureState* texture = nullptr;
    // The two pointers are taken over only when the lookup succeeds; otherwise mState and mTexture
    // stay null.
    if (materials->getViewMaterialsFromId(material, state, texture)) {
        mState = state;
        mTexture = texture;
    }
    mInstances = materials->getViewDMInstancesFromMaterial(material);
    mName = materials->getViewMaterialName(material);
    mType = materials->getViewMaterialType(material);
}

void DeleteMaterialCommand::redo()
{
    if (kydMaterialManager* materials = mApplication->getMaterialManager())
        (void)materials->_deleteViewMaterial(mMaterial);
}

// The material has to be back under its id before the instances are pointed at it, hence the
// restore ahead of the loop.
void DeleteMaterialCommand::undo()
{
    kydMaterialManager* materials = mApplication->getMaterialManager();
    if (!materials)
        return;
    (void)materials->_restoreViewMaterial(mMaterial, mState, mTexture, mName, mType);
    for (const oxDMInstanceId& instance : mInstances)
        (void)materials->_changeViewMaterialOfInstance(instance, mMaterial);
}

// Reserving the id here lets the caller read getNewId() before the duplicate exists. Without a
// manager mNew keeps its default value.
DuplicateMaterialCommand::DuplicateMaterialCommand(const QString& text, oxDMIApplication* application,
                                                   const MaterialId& source)
    : QUndoCommand(text), mApplication(application), mSource(source)
{
    if (kydMaterialManager* materials = application->getMaterialManager())
        mNew = materials->_getNextMaterialId();
}

void DuplicateMaterialCommand::redo()
{
    if (kydMaterialManager* materials = mApplication->getMaterialManager())
        (void)materials->_duplicateViewMaterial(mSource, mNew);
}

// Deletes the duplicate but keeps mNew, which the next redo() hands to the manager again.
void DuplicateMaterialCommand::undo()
{
    if (kydMaterialManager* materials = mApplication->getMaterialManager())
        (void)materials->_deleteViewMaterial(mNew);
}

} // namespace kyd
