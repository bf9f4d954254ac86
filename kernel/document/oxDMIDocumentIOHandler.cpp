/*
 * Supplies defaults for handlers that do not track progress: saving is enabled, nothing is
 * running, and finishing does nothing.
 */
#include "kernel/document/oxDMIDocumentIOHandler.h"

namespace kyd {

oxDMIDocumentIOHandler::~oxDMIDocumentIOHandler() = default;

bool oxDMIDocumentIOHandler::isSaveEnabled() const
{
    return true;
}

bool oxDMIDocumentIOHandler::isSaving() const
{
    return false;
}

bool oxDMIDocumentIOHandler::isLoading() const
{
    return false;
}

void oxDMIDocumentIOHandler::finish()
{}

} // namespace kyd
