/*
 * Gives handlers defaults that do nothing, so a format that is only loaded need not override
 * saving.
 */
#include "kernel/document/kydContentHandler.h"

namespace kyd {

kydContentHandler::kydContentHandler() = default;

kydContentHandler::~kydContentHandler() = default;

void kydContentHandler::onFrameUpdate()
{}

void kydContentHandler::saveScene(const QString&)
{}

bool kydContentHandler::takeReplace()
{
    return false;
}

} // namespace kyd
