#pragma once

#include "kernel/database/oxDMComponentId.h"

#include <QtCore/QString>

#include <list>

namespace kyd {

// One file for the GUI's loader: as requested, or an external reference met
// during a load, which the main window resolves (resolvedPath) before it is
// loaded under its component.
struct LoadTask {
    QString path;
    // Empty until the user's search found the file.
    QString resolvedPath;
    // Null for a top-level file.
    oxDMComponentId component;
    // The files whose loading met the reference.
    std::list<QString> files;
    QString componentName;
};

} // namespace kyd
