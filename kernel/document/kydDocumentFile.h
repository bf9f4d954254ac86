#pragma once

#include "kernel/document/kydDocument.h"
#include "kernel/kydKernelApi.h"

#include "scenegraph/core/oxPointer.h"

#include <QtCore/QString>

#include <string>

namespace ox {
class oxImage;
class oxNode;
class oxProgressNotifierInterface;
} // namespace ox

namespace kyd {

class oxDMIApplication;
class oxDMManager;

// The save and load of a whole project document, in the order the GUI's
// document handler runs them: gathering and importing on the GUI thread,
// writing and reading on a work thread.
//
// A save never destroys the previous document: it writes a temporary file
// beside the target, flushes it to disk, and renames it over the target only
// once the index is final. On any failure the target is untouched and the
// temporary file is gone.
class KYD_KERNEL_API kydDocumentFile {
public:
    // GUI thread: fills the document from the application.
    static void gather(kydDocument& document, oxDMIApplication* application, const ox::oxPointer<ox::oxNode>& scene,
                       const ox::oxPointer<ox::oxImage>& screenshot);
    // Work thread: writes a 4.1 document; clears the document on failure.
    [[nodiscard]] static bool save(kydDocument& document, const QString& path,
                                   ox::oxProgressNotifierInterface* progress);

    // GUI thread, before the load: where the stored scene is kept, and the
    // ids the read ones are shifted by.
    static void prepareLoad(kydDocument& document, const oxDMManager* manager, const std::string& utf8NodeFile);
    // Work thread: reads the whole document; a type other than "OX 3dTRELK"
    // gives 2. Clears the document on failure.
    [[nodiscard]] static kydDocument::kydDocumentError load(kydDocument& document, const QString& path,
                                                            ox::oxProgressNotifierInterface* progress);
    // GUI thread: hands what was read to the application; the action states
    // only into a model that was empty. Clears the document.
    [[nodiscard]] static bool import(kydDocument& document, oxDMIApplication* application, bool modelWasEmpty);
};

} // namespace kyd
