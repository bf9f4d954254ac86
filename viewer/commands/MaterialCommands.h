#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/materials/MaterialId.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"

#include <QtCore/QString>
#include <QtWidgets/QUndoCommand>

#include <map>
#include <vector>

namespace kyd {

class oxDMIApplication;

// Material edits of the current view, through the application's material
// manager. The text comes from the builder.

// Gives a material to the leaves below the instances that carry a view
// material; undo gives each leaf back its own.
class KYD_VIEWER_API ApplyMaterialCommand : public QUndoCommand {
public:
    ApplyMaterialCommand(const QString& text, oxDMIApplication* application, const MaterialId& material,
                         const std::vector<oxDMInstanceId>& ids);
    void undo() override;
    void redo() override;

    // The leaves the command changes, with the material each had.
    const std::map<oxDMInstanceId, MaterialId>& getPrevious() const { return mPrevious; }

    // The leaves below ids that carry a view material, each once, with it.
    static std::map<oxDMInstanceId, MaterialId> CollectLeaves(const oxDMIApplication* application,
                                                              const std::vector<oxDMInstanceId>& ids);

private:
    std::map<oxDMInstanceId, MaterialId> mPrevious;
    oxDMIApplication* mApplication;
    MaterialId mMaterial;
};

class KYD_VIEWER_API ChangeMaterialCommand : public QUndoCommand {
public:
    ChangeMaterialCommand(const QString& text, oxDMIApplication* application, MaterialId material,
                          const QString& oldName, ox::oxMaterialState* oldState, ox::oxTextureState* oldTexture,
                          int oldType, const QString& newName, ox::oxMaterialState* newState,
                          ox::oxTextureState* newTexture, int newType);
    void undo() override;
    void redo() override;

private:
    oxDMIApplication* mApplication;
    MaterialId mMaterial;
    int mNewType;
    int mOldType;
    ox::oxPointer<ox::oxMaterialState> mOldState;
    ox::oxPointer<ox::oxTextureState> mOldTexture;
    ox::oxPointer<ox::oxMaterialState> mNewState;
    ox::oxPointer<ox::oxTextureState> mNewTexture;
    QString mOldName;
    QString mNewName;
};

// Undo brings the material back under its id with the instances it had.
class KYD_VIEWER_API DeleteMaterialCommand : public QUndoCommand {
public:
    DeleteMaterialCommand(const QString& text, oxDMIApplication* application, const MaterialId& material);
    void undo() override;
    void redo() override;

private:
    oxDMIApplication* mApplication;
    MaterialId mMaterial;
    ox::oxPointer<ox::oxMaterialState> mState;
    ox::oxPointer<ox::oxTextureState> mTexture;
    QString mName;
    std::vector<oxDMInstanceId> mInstances;
    int mType = -1;
};

// The duplicate's id is taken once, so a redo after undo makes it again
// under the same id.
class KYD_VIEWER_API DuplicateMaterialCommand : public QUndoCommand {
public:
    DuplicateMaterialCommand(const QString& text, oxDMIApplication* application, const MaterialId& source);
    void undo() override;
    void redo() override;

    const MaterialId& getNewId() const { return mNew; }

private:
    oxDMIApplication* mApplication;
    MaterialId mSource;
    MaterialId mNew;
};

} // namespace kyd
