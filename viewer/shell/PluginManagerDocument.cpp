/*
 * Connects the kernel's document and undo requests to the document controller, mViewerApp, which
 * is not owned and may be null. Without a controller, loads and text changes do nothing, saving
 * reports false and the configuration text is empty. Undo requests fall back to the stack set by
 * setUndoStack, so they also work in a viewer that has no controller.
 */
#include "viewer/shell/PluginManager.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/document/kydProject.h"
#include "kernel/model/oxDMManager.h"

#include "glview/widgets/oxMessageBox.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QUndoStack>

namespace kyd {

void PluginManager::checkConfirmSave(bool& save, bool& cancelled)
{
    // Both results are cleared first, so an unmodified or absent project returns with neither set
    // and no question asked: the caller may go on without saving.
    save = false;
    cancelled = false;
    if (!mProject || !mProject->isModified())
        return;
    const ox::oxMessageBox::ButtonTexts texts{
        {QMessageBox::Yes, QCoreApplication::translate("", "SAVE")},
        {QMessageBox::No, QCoreApplication::translate("", "DISCARD")},
    };
    const QMessageBox::StandardButton answer = ox::oxMessageBox::ShowMessage(
        QCoreApplication::translate("PluginManager", "Save project?"),
        QCoreApplication::translate("PluginManager",
                                    "If you don't save it, your changes will be lost.\nDo you want to save the "
                                    "changes to this document before closing it?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, mMainWidget.get(), QStringLiteral("outlinedButton"),
        false, texts, {});
    // Yes sets save, and No leaves both false, which means discard. Any other answer counts as
    // cancelled, so an unexpected result never loses changes.
    if (answer == QMessageBox::Yes)
        save = true;
    else if (answer != QMessageBox::No)
        cancelled = true;
}

bool PluginManager::saveDocument()
{
    return mViewerApp && mViewerApp->saveDocument();
}

void PluginManager::loadDocument(const QStringList& files, bool newProject)
{
    if (mViewerApp)
        mViewerApp->loadDocuments(files, newProject, oxDMComponentId());
}

void PluginManager::loadDocument(bool newProject)
{
    if (mViewerApp)
        mViewerApp->chooseAndLoadDocument(newProject, oxDMComponentId());
}

QString PluginManager::configurationLoaded()
{
    return mViewerApp ? mViewerApp->getConfigurationText() : QString();
}

void PluginManager::setConfigurationLoaded(const QString& text)
{
    if (mViewerApp)
        mViewerApp->setConfigurationText(text);
}

void PluginManager::removeDMInstances(const std::vector<oxDMInstanceId>& ids)
{
    if (mDMManager)
        mDMManager->removeInstances(ids);
}

QUndoStack* PluginManager::getUndoStack() const
{
    // The controller's stack takes precedence over mUndoStack whenever there is a controller. The
    // result can be null, so callers test it.
    return mViewerApp ? mViewerApp->getUndoStack() : mUndoStack;
}

// Each call looks the stack up anew, so the controller and the stack must not change between this
// and the matching endCommandMacro, or the macro stays open on the old stack.
void PluginManager::beginCommandMacro(const QString& text)
{
    if (QUndoStack* stack = getUndoStack())
        stack->beginMacro(text);
}

void PluginManager::endCommandMacro()
{
    if (QUndoStack* stack = getUndoStack())
        stack->endMacro();
}

// Takes ownership of command on every path. QUndoStack runs redo as part of push; with neither
// controller nor stack the command is deleted without having run, so its change is not made, and
// the caller must not use the pointer afterwards.
void PluginManager::pushCommand(QUndoCommand* command)
{
    // The controller's push also marks the project modified.
    if (mViewerApp)
        mViewerApp->pushCommand(command);
    else if (mUndoStack)
        mUndoStack->push(command);
    else
        delete command;
}

void PluginManager::setDocumentIOHandler(oxDMIDocumentIOHandler* handler)
{
    if (mViewerApp)
        mViewerApp->setDocumentIOHandler(handler);
}

} // namespace kyd
